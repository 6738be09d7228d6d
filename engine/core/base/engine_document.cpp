#include "core/base/engine_document.h"

namespace qv::core {

qv::toolkit::Document* handleDocument(const PdfDocHandle* handle)
{
    EngineDocument* engineDocument = documentOf(handle);
    if (!engineDocument)
        return nullptr;
    return engineDocument->document ? &engineDocument->document : nullptr;
}

EngineDocument* documentOf(const PdfDocHandle* handle)
{
    EngineDocument* d = handle ? documentObject(handle->document) : nullptr;
    if (d)
        ++*d->changes;
    return d;
}

EngineDocument* documentObject(void* document) { return static_cast<EngineDocument*>(document); }

} // namespace qv::core
