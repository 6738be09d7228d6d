// The image export of the edit engine: extraction by object number.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "edit/image_extraction.h"
#include "quorvel/edit.h"

namespace tk = qv::toolkit;

QV_API int32_t PdfImageExtractBySDFObjNum(PdfDocHandle* handle, int32_t objNum, PdfEditImageExtraction* record) noexcept
{
    // Object number 0 counts as a missing argument, while a negative one passes here and is
    // answered below as not an image.
    if (!handle || objNum == 0 || !record)
        return PDF_IMAGE_NULL_ARGUMENT;
    return qv::core::withDocument(
        handle, PDF_IMAGE_NOT_AN_IMAGE, PDF_IMAGE_NOT_AN_IMAGE, [&](qv::core::EngineDocument& d) -> int32_t {
            const tk::Document& doc = d.document;
            // The count is an exclusive bound: with 10 objects, 9 is the last number looked up.
            if (objNum < 0 || objNum >= doc.objectCount())
                return PDF_IMAGE_NOT_AN_IMAGE;
            // Streams are known by their references.
            const tk::Obj object = doc.reference(objNum);
            // Returns up to this point leave the record untouched, so its valid field may be stale
            // and only the status code tells.
            if (!object.isStream() || !object.get("Subtype").isName("Image"))
                return PDF_IMAGE_NOT_AN_IMAGE;
            // From here failure sets valid to 0; a mask that cannot be decoded still counts as
            // extracted.
            return qv::edit::PdfImageExtractFromImage(tk::Image(object), record, 0) ? PDF_IMAGE_EXTRACTED
                                                                                    : PDF_IMAGE_NOT_DECODED;
        });
}
