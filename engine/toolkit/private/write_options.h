// Toolkit only: the MuPDF write options for the engine's save flags
// (document_save.h).
#pragma once

#include <mupdf/pdf.h>

namespace qv::toolkit {

// The options before the incremental fallback, which depends on the document.
pdf_write_options writeOptionsForFlags(int flags);

} // namespace qv::toolkit
