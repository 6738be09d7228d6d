// Taking a form's drawings out of a page keeps everything else the page
// draws: other forms, inline images, text and paths.
#include "support/mupdf_fixtures.h"
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/form_removal.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::pixel;
using kestrova::test::RawPdf;
using kestrova::test::Rgb;
using kestrova::test::RgbImage;

namespace {

class ToolkitFormRemoval : public kestrova::test::ToolkitTest {};

} // namespace

TEST_F(ToolkitFormRemoval, OnlyThatFormsDrawingsGo)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    // Each form fills its whole 10 by 10 BBox with one plain colour, so a single pixel tells
    // whether that form was drawn at a place.
    int red = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "1 0 0 rg 0 0 10 10 re f");
    int green = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 1 0 rg 0 0 10 10 re f");
    // Red twice, green once, a blue path, an inline image of one dark grey pixel.
    std::string content = "q 2 0 0 2 0 0 cm /R Do Q q 1 0 0 1 60 0 cm /R Do Q q 1 0 0 1 30 0 cm /G Do Q "
                          "0 0 1 rg 0 40 10 10 re f "
                          "q 10 0 0 10 30 40 cm BI /W 1 /H 1 /BPC 8 /CS /G ID 0 EI Q";
    int stream = pdf.addStream("<< >>", content);
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 100 100] /Contents " +
                       RawPdf::ref(stream) + " /Resources << /XObject << /R " + RawPdf::ref(red) + " /G " +
                       RawPdf::ref(green) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    tk::Document doc = tk::Document::openMemory(pdf.bytes(catalog));

    // At 72 dpi one page unit is one pixel, and rows count down from the top, so height y lies at
    // row 100 - y. Row 95 crosses the forms at the bottom edge; row 55 crosses the path and the
    // inline image, which span heights 40 to 50.
    RgbImage before = kestrova::test::renderPageRgb(doc, 0, 72);
    ASSERT_EQ(pixel(before, 5, 95), (Rgb{255, 0, 0}));
    ASSERT_EQ(pixel(before, 65, 95), (Rgb{255, 0, 0}));

    // The result counts drawings, not forms: both uses of /R go, although one is scaled and the
    // other only shifted.
    EXPECT_EQ(tk::removeFormDrawings(doc, doc.pageObject(1), red), 2);
    RgbImage after = kestrova::test::renderPageRgb(doc, 0, 72);
    EXPECT_EQ(pixel(after, 5, 95), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(after, 65, 95), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(after, 35, 95), (Rgb{0, 255, 0})) << "the other form";
    EXPECT_EQ(pixel(after, 5, 55), (Rgb{0, 0, 255})) << "the path";
    // The image's single sample is the character 0, byte 48, so grey 48 appears in all three
    // channels.
    EXPECT_EQ(pixel(before, 35, 55), (Rgb{48, 48, 48}));
    EXPECT_EQ(pixel(after, 35, 55), (Rgb{48, 48, 48})) << "the inline image";
    // Only the page's use of the form is dropped; the object keeps its number and its stream.
    EXPECT_TRUE(doc.reference(red).isStream()) << "the form stays in the document";

    // A second pass finds no drawing of the form left, returns 0 and must leave the other form
    // alone.
    EXPECT_EQ(tk::removeFormDrawings(doc, doc.pageObject(1), red), 0);
    EXPECT_EQ(pixel(kestrova::test::renderPageRgb(doc, 0, 72), 35, 95), (Rgb{0, 255, 0}));
}
