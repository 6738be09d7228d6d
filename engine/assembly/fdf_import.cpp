// FDF import: field attributes, values and annotations of an FDF file
// written into the open document.
#include "assembly/fdf_annots.h"
#include "assembly/fdf_fields.h"
#include "core/engine_document.h"
#include "core/export_guard.h"
#include "core/tolerated_failure.h"
#include "quorvel/assembly.h"
#include "toolkit/fdf_document.h"
#include "toolkit/object_import.h"
#include "toolkit/text_encoding.h"

namespace {
constexpr int32_t kImported = 1;
constexpr int32_t kNoDocument = -2;
constexpr int32_t kFailed = -3;
} // namespace

extern "C" {

QV_API int32_t PdfDocImportFDF(PdfDocHandle* handle, const char16_t* fdfPath, int32_t importFields,
                               int32_t importAnnots, int32_t trackChanges) noexcept
{
    return qv::core::withDocument(handle, kNoDocument, kFailed, [&](qv::core::EngineDocument& d) {
        if (!fdfPath || !*fdfPath)
            return kFailed;
        qv::toolkit::Document fdf = qv::toolkit::openFdf(qv::toolkit::utf16View(fdfPath));
        qv::toolkit::ObjectImporter importer(fdf, d.document);
        if (importFields)
            qv::assembly::importFields(handle, d.document, fdf, importer, trackChanges != 0);
        if (importAnnots) {
            // A failure of the annotation step ends only that step.
            qv::core::tolerate([&] { qv::assembly::importAnnotations(d.document, fdf, importer); });
        }
        return kImported;
    });
}

} // extern "C"
