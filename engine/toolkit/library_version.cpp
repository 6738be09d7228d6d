#include "toolkit/library_version.h"

#include <mupdf/fitz/version.h>

namespace qv::toolkit {

std::string toolkitVersionText() { return FZ_VERSION; }

} // namespace qv::toolkit
