// The image export of the edit engine: extraction by object number.
#include "core/engine_document.h"
#include "core/export_guard.h"
#include "edit/image_extraction.h"
#include "quorvel/edit.h"

namespace tk = qv::toolkit;
using qv::core::guarded;

QV_API int32_t PdfImageExtractBySDFObjNum(PdfDocHandle* handle, int32_t objNum, PdfEditImageExtraction* record) noexcept
{
    return guarded<int32_t>(-3, [&]() -> int32_t {
        if (!handle || objNum == 0 || !record)
            return 0;
        tk::Document* doc = qv::core::handleDocument(handle);
        if (!doc || objNum < 0 || objNum >= doc->objectCount())
            return -3;
        // Streams are known by their references.
        const tk::Obj object = doc->reference(objNum);
        if (!object.isStream() || !object.get("Subtype").isName("Image"))
            return -3;
        return qv::edit::PdfImageExtractFromImage(tk::Image(object), record, 0) ? 1 : -2;
    });
}
