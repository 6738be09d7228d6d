// FDF documents: the header, a file MuPDF reads as written, and an
// extraction that carries fields and annotations but nothing of the pages.
#include "fdf_fixtures.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/fdf_document.h"
#include "toolkit/private/mupdf_call.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::AnnotatedPdf;
using kestrova::test::RawPdf;
using kestrova::test::TempFolder;

namespace {

class ToolkitFdf : public kestrova::test::ToolkitTest {
protected:
    TempFolder dir;
};

} // namespace

TEST_F(ToolkitFdf, AWrittenFdfIsReadAsWrittenAlsoByMuPdfAlone)
{
    tk::Document fdf = tk::createFdf();
    tk::fdfRoot(fdf).put("F", tk::Obj::textString("form.pdf"));
    std::string path = dir.file("form.fdf");
    tk::saveFdf(fdf, tk::utf16FromUtf8(path));
    std::string bytes = kestrova::test::readFile(path);
    EXPECT_EQ(bytes.substr(0, 8), "%FDF-1.2");
    EXPECT_EQ(bytes.find("/Pages"), std::string::npos) << "the unused page tree is dropped";

    // MuPDF opens the file on its own, as a plain document (it does not know
    // the header and reads the file by repairing it).
    const char* p = path.c_str();
    pdf_document* raw = tk::call([&](fz_context* c) { return pdf_open_document(c, p); });
    tk::Document opened = tk::Document::adopt(raw);
    EXPECT_EQ(opened.catalog().get("FDF").get("F").asText(), "form.pdf");

    // Read as an FDF file, it is read as written.
    tk::Document again = tk::openFdf(tk::utf16FromUtf8(path));
    pdf_document* read = again.raw();
    EXPECT_FALSE(tk::call([&](fz_context* c) { return pdf_was_repaired(c, read); }));
    EXPECT_EQ(tk::fdfRoot(again).get("F").asText(), "form.pdf");
    EXPECT_THROW(tk::openFdf(tk::utf16FromUtf8(dir.file("missing.fdf"))), tk::ToolkitError);
}

TEST_F(ToolkitFdf, ExtractionCarriesFieldsAndCommentsButNoPages)
{
    AnnotatedPdf pdf(2);
    int group = pdf.field("/T (person)", false);
    int first = pdf.kid(group, "/FT /Tx /T (first) /V (Ann) /Rect [10 10 90 30]", true);
    int last = pdf.kid(group, "/FT /Tx /T (last) /Rect [10 40 90 60]", true);
    pdf.set(group, "<< /T (person) /Kids [" + RawPdf::ref(first) + " " + RawPdf::ref(last) + "] >>");
    // A radio group: its kids are widgets without names, its value is the group's.
    int radio = pdf.field("/FT /Btn /Ff 49152 /T (size) /V /M", false);
    int widget = pdf.kid(radio, "/AS /M /Rect [100 10 110 20]", true);
    pdf.set(radio, "<< /FT /Btn /Ff 49152 /T (size) /V /M /Kids [" + RawPdf::ref(widget) + "] >>");
    int note = pdf.annotation(1, "/Subtype /Text /Rect [10 10 30 30] /Contents (hello)");
    pdf.annotation(1, "/Subtype /Link /Rect [0 0 5 5] /Dest [" + RawPdf::ref(pdf.page(0)) + " /Fit]");
    pdf.annotation(1, "/Subtype /Popup /Rect [40 40 90 90] /Parent " + RawPdf::ref(note));

    tk::Document doc = tk::Document::openMemory(pdf.bytes());
    tk::Document fdf = tk::extractFdf(doc);
    tk::Obj root = tk::fdfRoot(fdf);
    tk::Obj fields = root.get("Fields");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at(0).get("T").asText(), "person");
    ASSERT_EQ(fields.at(0).get("Kids").size(), 2);
    EXPECT_EQ(fields.at(0).get("Kids").at(0).get("V").asText(), "Ann");
    EXPECT_FALSE(fields.at(0).get("Kids").at(1).has("V"));
    EXPECT_FALSE(fields.at(1).has("Kids"));
    EXPECT_TRUE(fields.at(1).get("V").isName("M"));

    tk::Obj annots = root.get("Annots");
    ASSERT_EQ(annots.size(), 2) << "the note and its popup; widgets and links stay behind";
    EXPECT_EQ(annots.at(0).get("Contents").asText(), "hello");
    EXPECT_EQ(annots.at(0).get("Page").asInt(), 1);
    EXPECT_FALSE(annots.at(0).has("P"));
    EXPECT_TRUE(annots.at(1).get("Parent").sameObject(annots.at(0)));

    // Written, the FDF holds no page, page tree or page contents.
    tk::Document written = tk::Document::openMemory(tk::fdfBytes(fdf).replace(0, 5, "%PDF-"));
    for (int num = 1; num < written.objectCount(); ++num) {
        tk::Obj object = written.fetch(num);
        EXPECT_FALSE(object.get("Type").isName("Page") || object.get("Type").isName("Pages")) << num;
        EXPECT_FALSE(object.isStream()) << num;
    }
}
