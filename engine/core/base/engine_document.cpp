/*
 * Resolves a public handle step by step to the toolkit document behind it, with a null check at
 * each step. The toolkit document's own truth test turns a closed one into null.
 */
#include "core/base/engine_document.h"

namespace qv::core {

qv::toolkit::Document* handleDocument(const PdfDocHandle* handle)
{
    EngineDocument* engineDocument = documentOf(handle);
    if (!engineDocument)
        return nullptr;
    return engineDocument->document ? &engineDocument->document : nullptr;
}

EngineDocument* documentOf(const PdfDocHandle* handle) { return handle ? documentObject(handle->document) : nullptr; }

EngineDocument* documentObject(void* document) { return static_cast<EngineDocument*>(document); }

} // namespace qv::core
