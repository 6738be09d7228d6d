// The engine's document object: what PdfDocHandle.document points to.
//
// It holds the toolkit document of one open. The document life cycle creates
// and destroys it; every other part of the engine reaches the document of a
// handle through handleDocument().
#pragma once

#include "quorvel/handle.h"
#include "toolkit/document.h"

namespace qv::core {

struct EngineDocument {
    qv::toolkit::Document document;
};

// The toolkit document of `handle`; null for a null handle, a handle without
// a document, or a document that is closed.
qv::toolkit::Document* handleDocument(const PdfDocHandle* handle);

} // namespace qv::core
