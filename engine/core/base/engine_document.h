// The engine's document object: what PdfDocHandle.document points to (and
// what PdfToBmpBufferInit is given).
//
// It holds the toolkit document of one open and what the open learnt about
// its passwords. The document life cycle creates and destroys it; every
// other part of the engine reaches the document of a handle through
// handleDocument() (or the object through documentOf()). Looking a document
// up changes nothing; an export that changes the document marks it so
// (markChanged).
#pragma once

#include "quorvel/handle.h"
#include "toolkit/document.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv::core {

struct EngineDocument {
    qv::toolkit::Document document;
    // Set by the open: the owner password was given (MuPDF granted owner
    // rights), and a user password had to be given to open the document.
    bool ownerAuthenticated = false;
    bool userPasswordRequired = false;
    // Raised by every export that changes the document (markChanged): the
    // kept rasteriser contexts draw from a recording of their page only
    // while this stays as it was. Shared with them, so that a context may
    // outlive the handle.
    std::shared_ptr<std::atomic<std::uint64_t>> changes = std::make_shared<std::atomic<std::uint64_t>>(0);

    // Marks a change of the document: what was drawn from it before is drawn anew.
    void markChanged() { ++*changes; }
};

// The toolkit document of `handle`; null for a null handle, a handle without
// a document, or a document that is closed.
qv::toolkit::Document* handleDocument(const PdfDocHandle* handle);

// The handle's document object; null for a null handle or an empty one.
EngineDocument* documentOf(const PdfDocHandle* handle);
// The document object behind a handle's first word, as callers pass it on.
EngineDocument* documentObject(void* document);

} // namespace qv::core
