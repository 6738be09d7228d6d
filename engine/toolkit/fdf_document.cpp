/*
 * Builds, reads and writes form data files by treating them as PDF documents with a different
 * header and a catalogue that holds an "FDF" dictionary. extractFdf() starts from createFdf(),
 * walks the form's field tree and then the pages' annotations, and copies what it keeps through
 * one ObjectImporter, since objects of one document have to be imported into the other. Opening
 * and saving only exchange header bytes of equal length, which keeps the byte offsets stored in
 * the file valid.
 */
#include "toolkit/fdf_document.h"

#include "toolkit/document_save.h"
#include "toolkit/object_import.h"
#include "toolkit/text_encoding.h"
#include "toolkit/toolkit_error.h"

#include "platform/file_replace.h"

#include <fstream>
#include <iterator>
#include <set>

namespace qv::toolkit {
namespace {

constexpr std::string_view kPdfHeader = "%PDF-";
constexpr std::string_view kFdfHeader = "%FDF-1.2";
constexpr int kFieldDepthLimit = 64;

// Fields of the tree below `field` for the FDF: "T", and "Kids" of the kids
// that are fields (they have a "T"), else the field's value.
Obj extractField(const Obj& field, ObjectImporter& importer, const Document& fdf, int depth, std::set<int>& seen)
{
    Obj out = fdf.newDict(3);
    out.put("T", Obj::string(field.get("T").asBytes()));
    Obj kids = field.get("Kids");
    Obj fieldKids = fdf.newArray(4);
    // Top-level fields have depth 0. A field at depth 64 is still written, but its kids are not
    // followed and it is treated as a leaf with a value.
    if (kids.isArray() && depth < kFieldDepthLimit) {
        for (int i = 0, n = kids.size(); i < n; ++i) {
            Obj kid = kids.at(i);
            if (!kid.isDict() || !kid.get("T").isString())
                continue;
            // `seen` is shared by the whole walk, so an indirect field is written once and a loop
            // ends: if field 12 has the kids 15 and 12, 15 is written and the second 12 is
            // skipped. Direct objects have number 0 and are not tracked.
            if (kid.num() && !seen.insert(kid.num()).second)
                continue;
            fieldKids.push(extractField(kid, importer, fdf, depth + 1, seen));
        }
    }
    if (fieldKids.size() > 0) {
        out.put("Kids", fieldKids);
    } else {
        // Reached also when the kids are all without "T": those are the field's widgets, and the
        // value belongs to the field itself.
        Obj value = field.get("V");
        if (!value.empty() && !value.isNull()) {
            Obj copy = importer.import(value);
            if (!copy.empty())
                out.put("V", copy);
        }
    }
    return out;
}

} // namespace

bool annotationLeftOutOfFdf(std::string_view subtype)
{
    for (std::string_view kind : {"Widget", "Link", "3D", "Movie", "PrinterMark", "Screen", "TrapNet", "Watermark"})
        if (subtype == kind)
            return true;
    return false;
}

Document createFdf()
{
    Document fdf = Document::create();
    Obj catalog = fdf.newDict(1);
    catalog.put("FDF", fdf.newDict(4));
    // Replaces the trailer's root, so the catalogue of the new document has "FDF" as its one
    // entry.
    fdf.trailer().put("Root", fdf.addObject(catalog));
    return fdf;
}

Document openFdf(std::u16string_view path)
{
    bool ok = true;
    std::string utf8 = utf8FromUtf16(path, &ok);
    if (!ok || utf8.empty())
        throw ToolkitError(ErrorKind::Generic, "the path is not valid UTF-16");
    std::ifstream in(utf8, std::ios::binary);
    if (!in)
        throw ToolkitError(ErrorKind::Generic, "the FDF file cannot be opened");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ToolkitError(ErrorKind::Generic, "the FDF file cannot be read");
    // The same syntax behind another header: read as the PDF it is written as.
    if (bytes.compare(0, 5, "%FDF-") == 0)
        bytes.replace(0, 5, kPdfHeader);
    // Only a header at byte 0 was exchanged above; other content is passed on unchanged and parsed
    // as it is.
    return Document::openMemory(bytes);
}

Obj fdfRoot(const Document& fdf)
{
    Obj root = fdf.catalog().get("FDF");
    return root.isDict() ? root : Obj();
}

std::string fdfBytes(const Document& fdf)
{
    std::string bytes = saveToMemory(fdf, SaveFlag::removeUnused);
    // "%PDF-1.7" and "%FDF-1.2" are of one length: offsets stay valid.
    if (bytes.compare(0, kPdfHeader.size(), kPdfHeader) != 0 || bytes.size() < kFdfHeader.size())
        throw ToolkitError(ErrorKind::Generic, "unexpected file header");
    // Overwrites the version digits too. The size check above matters because replacing more bytes
    // than exist would lengthen the string and shift the rest.
    bytes.replace(0, kFdfHeader.size(), kFdfHeader);
    return bytes;
}

void saveFdf(const Document& fdf, std::u16string_view path)
{
    bool ok = true;
    std::string utf8 = utf8FromUtf16(path, &ok);
    if (!ok || utf8.empty())
        throw ToolkitError(ErrorKind::Generic, "the path is not valid UTF-16");
    // The bytes are complete before the replacement starts, so an exception from fdfBytes() leaves
    // the file at `path` untouched.
    if (!platform::ReplaceFileContents(utf8, fdfBytes(fdf)))
        throw ToolkitError(ErrorKind::Generic, "the FDF file cannot be written");
}

Document extractFdf(const Document& pdf)
{
    Document fdf = createFdf();
    // A handle to the dictionary inside `fdf`: the put() calls below change the document that is
    // returned.
    Obj root = fdfRoot(fdf);
    ObjectImporter importer(pdf, fdf);

    Obj fields = pdf.catalog().get("AcroForm").get("Fields");
    if (fields.isArray()) {
        Obj out = fdf.newArray(fields.size());
        std::set<int> seen;
        for (int i = 0, n = fields.size(); i < n; ++i) {
            Obj field = fields.at(i);
            if (!field.isDict() || !field.get("T").isString())
                continue;
            if (field.num() && !seen.insert(field.num()).second)
                continue;
            out.push(extractField(field, importer, fdf, 0, seen));
        }
        root.put("Fields", out);
    }

    Obj annots = fdf.newArray(8);
    for (int n = 1, count = pdf.pageCount(); n <= count; ++n) {
        Obj pageAnnots = pdf.pageObject(n).get("Annots");
        for (int i = 0, m = pageAnnots.isArray() ? pageAnnots.size() : 0; i < m; ++i) {
            Obj annot = pageAnnots.at(i);
            Obj subtype = annot.get("Subtype");
            if (!annot.isDict() || !subtype.isName() || annotationLeftOutOfFdf(subtype.asName()))
                continue;
            Obj copy = importer.import(annot);
            if (!copy.isDict())
                continue;
            // pageObject() counts from 1 and "Page" from 0, so an annotation of the third page
            // gets 2.
            copy.put("Page", Obj::integer(n - 1));
            annots.push(copy);
        }
    }
    if (annots.size() > 0)
        root.put("Annots", annots);
    return fdf;
}

} // namespace qv::toolkit
