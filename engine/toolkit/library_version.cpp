/*
 * Returns MuPDF's version macros, which are fixed when this code is compiled.
 */
#include "toolkit/library_version.h"

#include <mupdf/fitz/version.h>

namespace qv::toolkit {

std::string toolkitVersionText() { return FZ_VERSION; }

ToolkitVersion toolkitVersion() { return {FZ_VERSION_MAJOR, FZ_VERSION_MINOR, FZ_VERSION_PATCH}; }

} // namespace qv::toolkit
