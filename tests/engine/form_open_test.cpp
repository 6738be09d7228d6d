// The form step of the open: PdfDocInit prepares the form defaults and builds
// the field list, PdfDocFree releases them, and values set through the
// exports survive a save and a new open.
#include "form_test_helpers.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/render.h"
#include "support/fixture_pdf.h"
#include "support/form_fixture.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::TempFolder;

namespace {

class FormOpen : public kestrova::test::EngineTest {};

// Walks the list through next; nodes with no full name are skipped, and the first match wins.
PdfFieldNode* named(PdfDocHandle* h, const std::u16string& name)
{
    for (PdfFieldNode* n = PdfGetFirstField(h); n; n = n->next)
        if (n->fullName && name == n->fullName)
            return n;
    return nullptr;
}

// Red pixels of the 400 x 400 page drawn with its widgets, in the rectangle
// x0..x1, y0..y1 of user space.
int redPixels(PdfDocHandle* h, int x0, int y0, int x1, int y1)
{
    constexpr int W = 400, H = 400;
    // Prefilled with 255, so a pixel the render leaves alone is white and is not taken for red.
    std::vector<uint8_t> bitmap(W * H * 4, 255);
    // A render that does not finish gives -1, so it cannot pass for a page with no red pixels.
    if (Pdf2BMP(h, 1, bitmap.data(), W, H, W, H, W * 4, 0, 0, 0, 1.0, 1, 1, 1, 0, 0, 0, nullptr) != PDF_RENDER_DONE)
        return -1;
    int count = 0;
    // Row 0 of the bitmap is the top, while y in user space grows upwards: y 300..330 becomes rows
    // 70 to 99.
    for (int y = H - y1; y < H - y0; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* px = &bitmap[(y * W + x) * 4]; // blue, green, red, alpha
            // The margins let in red pixels blended a little at a glyph's edge; white fails, as
            // its green and blue are 255.
            if (px[2] > 200 && px[1] < 80 && px[0] < 80)
                ++count;
        }
    return count;
}

} // namespace

TEST_F(FormOpen, TheDrawnPageShowsTheValue)
{
    kestrova::test::FormPdf form;
    form.helvetica();
    // The default appearance paints with 1 0 0 rg, pure red, which is the colour redPixels counts.
    // The widget's box is the rectangle measured below.
    form.addField("/FT /Tx /T (f) /DA (/Helv 14 Tf 1 0 0 rg) " + form.widget(50, 300, 250, 330));
    TempFolder dir;
    const std::string path = dir.file("form.pdf");
    kestrova::test::writeFile(path, form.bytes());
    const std::u16string path16 = tk::utf16FromUtf8(path);
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path16.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    PdfFieldNode* field = PdfGetFirstField(&h);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(redPixels(&h, 0, 0, 400, 400), 0);
    ASSERT_EQ(PdfSetTextField(&h, field, "WWWW", 0), PDF_FIELD_SET);
    const int inWidget = redPixels(&h, 50, 300, 250, 330);
    // The bound also rules out the -1 of a failed render, which the equality on the next line
    // would accept if both renders failed.
    EXPECT_GT(inWidget, 100);
    EXPECT_EQ(redPixels(&h, 0, 0, 400, 400), inWidget); // nowhere else
    ASSERT_EQ(PdfSetTextField(&h, field, "", 0), PDF_FIELD_SET);
    EXPECT_EQ(redPixels(&h, 0, 0, 400, 400), 0);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
}

TEST_F(FormOpen, OpenSetSaveAndOpenAgain)
{
    TempFolder dir;
    const std::string path = dir.file("form.pdf");
    kestrova::test::writeFile(path, kestrova::test::everyFieldTypePdf());
    const std::u16string path16 = tk::utf16FromUtf8(path);
    const std::u16string saved16 = tk::utf16FromUtf8(dir.file("saved.pdf"));

    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, path16.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_NE(h.acroForm, nullptr);
    EXPECT_STREQ(h.daText, "/Helv 0 Tf 0 g");
    ASSERT_EQ(PdfGetFieldCount(&h), 15);
    PdfFieldNode* name = named(&h, u"name");
    // Fetched by index here and again after the reopen, so the test also relies on the save
    // keeping the order of the fields.
    PdfFieldNode* size = PdfGetFieldPointerByIndex(&h, 7);
    PdfFieldNode* fruits = named(&h, u"fruits");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(fruits, nullptr);
    EXPECT_EQ(PdfSetTextField(&h, name, "Ωμέγα и Юг", 0), PDF_FIELD_SET);
    EXPECT_EQ(PdfSetButtonField(&h, size, PDF_BUTTON_OFF, nullptr, 0), PDF_FIELD_SET);
    // One flag per option, with only the second selected. After the reopen options[0] reads 0,
    // options[1] reads 1 and topIndex reads 1.
    const int32_t only[] = {0, 1, 0};
    EXPECT_EQ(PdfSetChoiceField(&h, fruits, 1, only, nullptr, 0), PDF_FIELD_SET);
    // Saved to a second path while the handle is open. The handle opened next reads that file, so
    // its values come from the disk and not from the nodes of h.
    ASSERT_EQ(PdfDocSaveToFile(&h, saved16.c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    // The free has to null these pointers, so that a handle kept after closing does not point at
    // released form data.
    EXPECT_EQ(h.fieldList, nullptr);
    EXPECT_EQ(h.acroForm, nullptr);
    EXPECT_EQ(h.daText, nullptr);

    PdfDocHandle again{};
    ASSERT_EQ(PdfDocInit(&again, saved16.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    ASSERT_EQ(PdfGetFieldCount(&again), 15);
    // The value mixes Greek and Cyrillic, which Latin-1 cannot hold, so it also tests the text
    // encoding both ways. The cast of typeInfo is not checked at run time and must match the kind
    // of the field.
    EXPECT_STREQ(static_cast<PdfTextFieldInfo*>(named(&again, u"name")->typeInfo)->value, "Ωμέγα и Юг");
    EXPECT_EQ(static_cast<PdfButtonFieldInfo*>(PdfGetFieldPointerByIndex(&again, 7)->typeInfo)->isOn, 0);
    auto* list = static_cast<PdfChoiceFieldInfo*>(named(&again, u"fruits")->typeInfo);
    EXPECT_EQ(list->options[0].selected, 0);
    EXPECT_EQ(list->options[1].selected, 1);
    EXPECT_EQ(list->topIndex, 1);
    EXPECT_EQ(PdfDocFree(&again), PDF_DOC_DONE);
}

TEST_F(FormOpen, ADocumentWithoutAFormHasNoFields)
{
    TempFolder dir;
    const std::string path = dir.file("plain.pdf");
    const std::string bytes = kestrova::test::numberedPagesPdf(2);
    kestrova::test::writeFile(path, bytes);
    const std::u16string path16 = tk::utf16FromUtf8(path);
    PdfDocHandle h{};
    // A document with no AcroForm still opens with success: the form pointers stay null and the
    // count is 0, not an error.
    ASSERT_EQ(PdfDocInit(&h, path16.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    EXPECT_EQ(h.fieldList, nullptr);
    EXPECT_EQ(h.acroForm, nullptr);
    EXPECT_EQ(h.daText, nullptr);
    EXPECT_EQ(PdfGetFieldCount(&h), 0);
    // Saved incrementally, nothing is appended: the open changed nothing.
    const std::u16string out16 = tk::utf16FromUtf8(dir.file("out.pdf"));
    ASSERT_EQ(PdfDocSaveToFile(&h, out16.c_str(), PDF_SAVE_INCREMENTAL), PDF_DOC_DONE);
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    EXPECT_EQ(kestrova::test::readFile(dir.file("out.pdf")), bytes);
}
