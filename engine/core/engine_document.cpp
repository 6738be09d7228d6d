#include "core/engine_document.h"

namespace qv::core {

qv::toolkit::Document* handleDocument(const PdfDocHandle* handle)
{
    if (!handle || !handle->document)
        return nullptr;
    auto* engineDocument = static_cast<EngineDocument*>(handle->document);
    return engineDocument->document ? &engineDocument->document : nullptr;
}

} // namespace qv::core
