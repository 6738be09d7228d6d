// FDF import: field attributes, values and annotations of an FDF file
// written into the open document.
#include "assembly/fdf_annots.h"
#include "assembly/fdf_fields.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"
#include "quorvel/assembly.h"
#include "toolkit/fdf_document.h"
#include "toolkit/object_import.h"
#include "toolkit/text_encoding.h"

extern "C" {

QV_API int32_t PdfDocImportFDF(PdfDocHandle* handle, const char16_t* fdfPath, int32_t importFields,
                               int32_t importAnnots, int32_t trackChanges) noexcept
{
    return qv::core::withChangedDocument(
        handle, PDF_FDF_NO_DOCUMENT, PDF_FDF_FIELDS_FAILED, [&](qv::core::EngineDocument& d) {
            if (!fdfPath || !*fdfPath)
                return PDF_FDF_FIELDS_FAILED;
            qv::toolkit::Document fdf = qv::toolkit::openFdf(qv::toolkit::utf16View(fdfPath));
            qv::toolkit::ObjectImporter importer(fdf, d.document);
            if (importFields)
                qv::assembly::importFields(handle, d.document, fdf, importer, trackChanges != 0);
            if (importAnnots) {
                // A failure of the annotation step ends only that step.
                qv::core::tolerate([&] { qv::assembly::importAnnotations(d.document, fdf, importer); });
            }
            return PDF_FDF_DONE;
        });
}

} // extern "C"
