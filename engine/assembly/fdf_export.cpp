// FDF export: the document's form data and annotations written as an FDF
// file, shaped by the caller's choices.
#include "assembly/fdf_annots.h"
#include "assembly/fdf_fields.h"
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "quorvel/assembly.h"
#include "toolkit/fdf_document.h"
#include "toolkit/object_import.h"
#include "toolkit/text_encoding.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::assembly {
namespace {

using toolkit::Document;
using toolkit::Obj;

// Names one after another, each zero-terminated, ended by an empty one.
std::vector<std::u16string> nameList(const char16_t* names)
{
    std::vector<std::u16string> out;
    // A null pointer gives an empty list, the same as a list that starts with its terminator.
    for (const char16_t* at = names; at && *at;) {
        std::u16string_view name = toolkit::utf16View(at);
        out.emplace_back(name);
        // Steps over the name and its terminator: 3 units for a name of 2.
        at += name.size() + 1;
    }
    return out;
}

std::string readWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("the file to embed cannot be opened");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("the file to embed cannot be read");
    return bytes;
}

// The caller's options for one export. The two paths are borrowed pointers, valid only while the
// caller's strings live; the field names and the author are copies.
struct Choices {
    const char* pdfFileName;
    const char* embedPath;
    std::vector<std::u16string> fieldNames;
    bool exportFields;
    bool exportAnnots;
    AnnotationExport annotations;
    bool keepEmptyValues;
    bool excludeListed;
    bool omitFileName;
    bool continueOnError;
};

// Runs one step; a failure ends the export with `code`, or is passed over
// when the caller asked to go on.
template <class F>
void step(const Choices& c, int32_t code, F&& body)
{
    if (!c.continueOnError) {
        core::failingWith(code, std::forward<F>(body));
        return;
    }
    try {
        // Nothing is rolled back on failure: what the step had already put into the FDF stays
        // there and is saved with the rest.
        body();
    } catch (const std::runtime_error&) {
        // The toolkit's failure or the embedded file's: the export goes on
        // without this step's part. Running out of memory ends it.
        if (core::handlingOutOfMemory())
            throw;
    } catch (const core::ExportFailure&) {
        // A failure the step names: likewise.
    }
}

// Adjusts the field tree that the extraction left in the FDF. Without a field list, FDF fields or
// field names there is nothing to adjust, and it returns without a change.
void fieldStep(const PdfDocHandle* handle, const Document& pdf, const Document& fdf, const Choices& c)
{
    Obj root = toolkit::fdfRoot(fdf);
    Obj fields = root.get("Fields");
    if (!handle->fieldList || root.empty() || !fields.isArray() || fields.size() < 1)
        return;
    std::vector<std::u16string> names = documentFieldNames(handle);
    if (names.empty())
        return;
    // Marking comes first, while the field array is still whole; pruning then takes entries out of
    // it.
    markPushButtons(handle, pdf, fields, names);
    // Without listed names there is no pruning at all, so excludeListed and keepEmptyValues have
    // no effect here.
    if (!c.fieldNames.empty())
        pruneFields(fields, PruneRule{names, c.fieldNames, c.excludeListed, c.keepEmptyValues});
}

// Builds the chain that holds the embedded file: the root's "F" refers to a file specification,
// whose "EF" dictionary refers through its own "F" to the compressed stream.
void embedStep(const Document& fdf, const Choices& c)
{
    std::string bytes = readWholeFile(c.embedPath);
    Obj streamDict = fdf.newDict(2);
    streamDict.put("Subtype", Obj::name("application/pdf"));
    Obj ef = fdf.newDict(1);
    ef.put("F", fdf.addCompressedStream(bytes, streamDict));
    Obj spec = fdf.newDict(3);
    spec.put("F", Obj::string(c.pdfFileName));
    spec.put("Type", Obj::name("Filespec"));
    spec.put("EF", ef);
    // Replaces a plain file name stored under the same key, which is why this step has to follow
    // the one that sets it.
    toolkit::fdfRoot(fdf).put("F", fdf.addObject(spec));
}

// Extracts the FDF, lets each chosen step alter it in memory, and saves it last. Only the parts
// run through step() can be passed over with continueOnError; a failure in extracting, setting the
// file name or saving ends the export regardless.
int32_t exportFdf(const PdfDocHandle* handle, const Document& pdf, const char16_t* fdfPath, const Choices& c)
{
    if (!fdfPath || !*fdfPath)
        core::failWith(PDF_FDF_FAILED, "no FDF path");
    Document fdf = core::failingWith(PDF_FDF_FAILED, [&] { return toolkit::extractFdf(pdf); });
    if (c.exportFields)
        step(c, PDF_FDF_FIELDS_FAILED, [&] { fieldStep(handle, pdf, fdf, c); });

    // A null or empty name counts as none, and then no file is embedded either, since the
    // specification needs the name.
    bool named = c.pdfFileName && *c.pdfFileName;
    core::failingWith(PDF_FDF_FAILED, [&] {
        Obj root = toolkit::fdfRoot(fdf);
        if (!c.omitFileName && named)
            root.put("F", Obj::textString(std::string_view(c.pdfFileName)));
        else
            root.remove("F");
    });
    // Does not depend on omitFileName: with a name and a path given, "F" is set here even if it
    // was just removed.
    if (named && c.embedPath && *c.embedPath)
        step(c, PDF_FDF_EMBED_OR_ANNOTS_FAILED, [&] { embedStep(fdf, c); });
    if (c.exportAnnots) {
        step(c, PDF_FDF_EMBED_OR_ANNOTS_FAILED, [&] {
            // One importer serves all pages, as popups are matched with their owners by the object
            // numbers of their copies in this FDF.
            toolkit::ObjectImporter importer(pdf, fdf);
            exportAnnotations(pdf, fdf, importer, c.annotations);
        });
    }
    core::failingWith(PDF_FDF_FAILED, [&] { toolkit::saveFdf(fdf, toolkit::utf16View(fdfPath)); });
    return PDF_FDF_DONE;
}

} // namespace
} // namespace qv::assembly

extern "C" {

// The unnamed parameter after omitFileName is ignored but holds its place in the argument order.
QV_API int32_t PdfDocExportFDF(PdfDocHandle* handle, const char16_t* fdfPath, const char* pdfFileName,
                               const char* embedPath, const char16_t* fieldNames, int32_t exportFields,
                               int32_t exportAnnots, int32_t filterByAuthor, const char16_t* author,
                               int32_t keepEmptyValues, int32_t excludeListed, int32_t omitFileName, int32_t,
                               int32_t addAnnotNames, int32_t continueOnError) noexcept
{
    using namespace qv::assembly;
    return qv::core::withDocument(handle, PDF_FDF_NO_DOCUMENT, PDF_FDF_FAILED, [&](qv::core::EngineDocument& d) {
        // Filled by position: the values must stay in the order in which Choices and
        // AnnotationExport declare their members. Several neighbours are plain flags, so the
        // compiler would not notice a swap.
        Choices c{
            pdfFileName,
            embedPath,
            nameList(fieldNames),
            exportFields != 0,
            exportAnnots != 0,
            AnnotationExport{addAnnotNames != 0, filterByAuthor != 0, std::u16string(qv::toolkit::utf16View(author))},
            keepEmptyValues != 0,
            excludeListed != 0,
            omitFileName != 0,
            continueOnError != 0};
        return exportFdf(handle, d.document, fdfPath, c);
    });
}

} // extern "C"
