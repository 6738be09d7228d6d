// The page conversion exports: range and step codes, page records with their
// boxes, crop rectangles and rotation, annotation records with their actions
// and form fields, and the measuring of pages.
#include "conversion_test_support.h"

#include "quorvel/annots.h"
#include "quorvel/fields.h"
#include "support/mupdf_fixtures.h"
#include "support/packed_field.h"
#include "support/raw_pdf.h"
#include "toolkit/document.h"
#include "toolkit/page_boxes.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrova::test::fieldValue;
using kestrova::test::RawPdf;

// Three pages: page 1 has its media box at (100, 100) and text at (150, 250);
// page 2 has no crop box; page 3 a crop box of no width and /Rotate 90.
// `annots` go onto page 1 as objects of their own, `directAnnots` written
// straight into its "Annots" after them; in them {pageN} stands for a
// reference to page N.
struct ThreePages {
    // Declared first because the initialisers of the members below call pdf.reserve() and
    // pdf.add(). Members are initialised in the order they are declared, so moving this down would
    // use it before it exists.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    // Reserved up front so that annotations can refer to any page, and pages to their parent,
    // before the page dictionaries are written in bytes().
    int page[3] = {pdf.reserve(), pdf.reserve(), pdf.reserve()};
    int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Pasted as it stands into the catalog dictionary after the page tree. bytes() does not expand
    // {pageN} in it, so a test that needs page references here has to call substituted() itself.
    std::string catalogExtra;
    std::vector<int> annots;
    std::string directAnnots;

    // Works on its own copy of the text. For each of the three keys it searches and replaces until
    // none is left, which ends because a reference holds no such key. A key such as {page4} is
    // left as written.
    std::string substituted(std::string body) const
    {
        for (int n = 0; n < 3; ++n) {
            const std::string key = "{page" + std::to_string(n + 1) + "}";
            for (size_t at; (at = body.find(key)) != std::string::npos;)
                body.replace(at, key.size(), RawPdf::ref(page[n]));
        }
        return body;
    }
    // Returns the object number, which the tests later use to find the record made from the
    // annotation. The order of the calls is the order of the references in page 1's "Annots".
    int annot(const std::string& body)
    {
        annots.push_back(pdf.add(substituted(body)));
        return annots.back();
    }

    // Writes the page dictionaries, the page tree and the catalog from what has been collected so
    // far, so annot(), directAnnots and catalogExtra have to be filled before it is called.
    // Anything added afterwards is not in the returned bytes.
    std::string bytes(const std::string& page3Content = "BT /F1 10 Tf 20 20 Td (three) Tj ET")
    {
        const std::string resources = " /Resources << /Font << /F1 " + RawPdf::ref(font) + " >> >>";
        std::string list;
        for (int a : annots)
            list += RawPdf::ref(a) + " ";
        list += substituted(directAnnots);
        pdf.set(page[0], "<< /Type /Page /Parent " + RawPdf::ref(pages) +
                             " /MediaBox [100 100 712 892] /CropBox [110 120 700 880] /ArtBox [120 130 600 800]"
                             " /Contents " +
                             RawPdf::ref(pdf.addStream("<< >>", "BT /F1 12 Tf 150 250 Td (one) Tj ET")) + resources +
                             " /Annots [" + list + "] >>");
        // With neither a crop box nor any other inner box, this page shows what the conversion
        // puts in their place.
        pdf.set(page[1], "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 300 400] /Contents " +
                             RawPdf::ref(pdf.addStream("<< >>", "BT /F1 10 Tf 20 20 Td (two) Tj ET")) + resources +
                             " >>");
        // This page has no media box of its own and takes [0 0 500 600] from the page tree node.
        // Its crop box runs from x 10 to x 10, so it is 0 wide and 290 high.
        pdf.set(page[2], "<< /Type /Page /Parent " + RawPdf::ref(pages) + " /CropBox [10 10 10 300] /Contents " +
                             RawPdf::ref(pdf.addStream("<< >>", page3Content)) + resources + " >>");
        // The rotation stands on the parent node, so all three pages inherit it, as page 3 also
        // does the media box. Pages 1 and 2 override the media box with their own.
        pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page[0]) + " " + RawPdf::ref(page[1]) + " " +
                           RawPdf::ref(page[2]) + "] /Count 3 /MediaBox [0 0 500 600] /Rotate 90 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + catalogExtra + " >>");
        return pdf.bytes(catalog);
    }
};

// Adds nothing to the shared fixture but gives these tests a suite name of their own and a base
// for the parameterised fixture further down.
class PageConversion : public kestrova::test::ConversionTest {};

// Uses separate non-fatal checks, so one failing run reports each coordinate that is off. Wrap
// calls in a SCOPED_TRACE when they run in a loop, since a failure is reported at these lines and
// not at the caller's.
void expectRect(const PdfRect& r, double x1, double y1, double x2, double y2)
{
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST_F(PageConversion, ArgumentsAndRangeAreCheckedBeforeAnythingChanges)
{
    ThreePages doc;
    open(doc.bytes());
    // Zero-initialised and not set up any further, so it lacks the mark that tells a prepared
    // model. That gives -3, while a null model gives -2.
    PowerDoc untagged{};
    PdfDocHandle empty{};
    struct Case {
        const char* name;
        PdfDocHandle* handle;
        PowerDoc* model;
        uint32_t first, last;
        int32_t result;
    };
    // Each row fixes which code wins. With first and last both 4 in a three-page document, the
    // answer is -6 for the first page and not -7 for the last. The range 2 to 1 has both ends
    // inside the document and is still refused as a bad last page.
    const Case cases[] = {
        {"null handle", nullptr, &model, 1, 1, -1},       {"no document", &empty, &model, 1, 1, -1},
        {"null model", &handle, nullptr, 1, 1, -2},       {"untagged model", &handle, &untagged, 1, 1, -3},
        {"first page 0", &handle, &model, 0, 1, -6},      {"first page beyond", &handle, &model, 4, 4, -6},
        {"last page 0", &handle, &model, 1, 0, -7},       {"last page beyond", &handle, &model, 1, 4, -7},
        {"last before first", &handle, &model, 2, 1, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            Pdf2PowerDocPageRange(c.handle, c.model, c.first, c.last, 1, 1, nullptr, nullptr, nullptr, 0, -1, 1, 1),
            c.result);
        // The model holds no records at this point, so the same codes here show that the arguments
        // are checked before the lookup of the record to replace.
        EXPECT_EQ(
            Pdf2PowerDocRePageRange(c.handle, c.model, c.first, c.last, 1, 1, nullptr, nullptr, nullptr, 0, -1, 1, 1),
            c.result);
        // Looks at the fixture's model after each row, also after those that passed another model,
        // so a record slipped in by one case is reported under that case's name.
        EXPECT_EQ(model.pageCount, 0);
    }
}

TEST_F(PageConversion, PagesGetTheirBoxesSizesAndCropRectangles)
{
    ThreePages doc;
    open(doc.bytes());
    // The scales 2 and 3 differ so that a swap of the horizontal and vertical factor shows up in
    // the results below. 77 and 88 are marker values that have to come back in the page record,
    // and the last two zeros switch off annotations and form fields.
    ASSERT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 3, 2, 3, nullptr, nullptr, nullptr, 77, 88, 0, 0),
              PDF_CONVERT_DONE);
    ASSERT_EQ(model.pageCount, 3);
    EXPECT_EQ(model.currentPage, 3);

    const PowerDocPage& p1 = page(0);
    expectRect(p1.mediaBox, 100, 100, 712, 892);
    expectRect(p1.pageRect, 100, 100, 712, 892);
    expectRect(p1.cropBox, 110, 120, 700, 880);
    expectRect(p1.artBox, 120, 130, 600, 800);
    expectRect(p1.bleedBox, 110, 120, 700, 880); // the crop box stands in
    // Taken from the media box: 712 - 100 = 612 and 892 - 100 = 792. The rotation of 90 degrees
    // does not swap the two.
    EXPECT_EQ(p1.width, 612);
    EXPECT_EQ(p1.height, 792);
    // 612 * 2 = 1224 across and 792 * 3 = 2376 down.
    EXPECT_EQ(p1.scaledWidth, 1224);
    EXPECT_EQ(p1.scaledHeight, 2376);
    EXPECT_EQ(p1.cropX1, 110);
    EXPECT_EQ(p1.cropY2, 880);
    // 700 - 110 = 590, and below it 880 - 120 = 760.
    EXPECT_EQ(p1.cropWidth, 590);
    EXPECT_EQ(p1.cropHeight, 760);
    // The crop edges are scaled without taking off the media box origin: 110 * 2 = 220, not (110 -
    // 100) * 2 = 20. The height is 760 * 3 = 2280.
    EXPECT_EQ(p1.scaledCropX1, 220);
    EXPECT_EQ(p1.scaledCropHeight, 2280);
    EXPECT_EQ(p1.rotation, 1); // inherited
    EXPECT_EQ(p1.pageNumber, 1);
    // The two caller values arrive in reverse order: the later argument, 88, is userValue and the
    // earlier one, 77, is userValue2.
    EXPECT_EQ(p1.userValue, 88);
    EXPECT_EQ(p1.userValue2, 77);
    EXPECT_EQ(p1.converting, 0);
    // Raw coordinates: the media box origin is not subtracted. (Scales
    // that differ leave the text without positions: its box tells.)
    const PowerDocTextRun& one = run(p1, u"one");
    // 2 * 150 = 300; with the origin taken off it would be 100. Vertically the device axis points
    // down, so the baseline lies at 3 * (792 - 250) = 1626, with the top of the run at a smaller
    // value and the bottom at a larger one.
    EXPECT_EQ(one.left, 2 * 150);
    EXPECT_LT(one.top, 3 * (792 - 250));
    EXPECT_GT(one.bottom, 3 * (792 - 250));
    EXPECT_EQ(one.charX, nullptr);

    const PowerDocPage& p2 = page(1);
    // A missing crop box becomes the media box, and the missing trim box then follows the crop
    // box.
    expectRect(p2.cropBox, 0, 0, 300, 400);
    expectRect(p2.trimBox, 0, 0, 300, 400);
    EXPECT_EQ(p2.cropX2, 300);
    EXPECT_EQ(p2.cropWidth, 300);
    EXPECT_EQ(p2.pageNumber, 2);

    // No width: the crop rectangle is the whole page.
    const PowerDocPage& p3 = page(2);
    expectRect(p3.mediaBox, 0, 0, 500, 600);
    // The box itself is kept as the file has it, although it has no width. Just the crop measures
    // below fall back to the whole page.
    expectRect(p3.cropBox, 10, 10, 10, 300);
    EXPECT_EQ(p3.cropX1, 0);
    EXPECT_EQ(p3.cropY1, 0);
    EXPECT_EQ(p3.cropX2, 500);
    EXPECT_EQ(p3.cropY2, 600);
    EXPECT_EQ(p3.cropWidth, 500);
    EXPECT_EQ(p3.scaledCropHeight, 1800);
}

TEST_F(PageConversion, PageWithoutUsableMediaBoxMeasuresLetter)
{
    // Three ways to have no usable box: no entry at all, a box without area, and a string where an
    // array belongs.
    for (const char* box : {"", "/MediaBox [0 0 0 0]", "/MediaBox (none)"}) {
        SCOPED_TRACE(box);
        RawPdf pdf;
        int catalog = pdf.reserve();
        int pages = pdf.reserve();
        int p = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " " + box + " >>");
        pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(p) + "] /Count 1 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
        open(pdf.bytes(catalog));
        // The model outlives each round of the loop, so it is emptied first. Otherwise page(0)
        // would still be the record of the first round.
        ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
        // The conversion itself succeeds and the page gets a record. The missing box is reported
        // through the page's own result code.
        ASSERT_EQ(convert(1, 1), 1);
        EXPECT_EQ(results[0], POWERDOC_CONVERT_NO_MEDIA_BOX);
        EXPECT_EQ(page(0).width, 612);
        EXPECT_EQ(page(0).height, 792);
        expectRect(page(0).pageRect, 0, 0, 612, 792);
        EXPECT_EQ(page(0).cropWidth, 612);
    }
}

// Malformed boxes and rotations: the page model, the edit engine's reading
// and the drawing see one page. A page the drawing shows landscape is laid
// out landscape.
namespace {

struct MalformedBox {
    const char* name;
    // Spliced straight into the page dictionary, so it holds complete PDF entries with their keys.
    const char* entries;
    int32_t rotation; // quarter turns
    int32_t width, height;
};

// The expected turns fit this rule: bring the angle into 0 to 359, then go to the nearest quarter,
// halves upwards. So -135 becomes 225, which is halfway between 180 and 270 and gives 270, or 3
// turns. -45 becomes 315, which goes up to 360 and so to 0. The last two rows have a media box
// without width, which measures as 612 by 792 while the rotation still counts.
const MalformedBox kMalformedBoxes[] = {
    {"RotateMinus135", "/MediaBox [0 0 300 500] /Rotate -135", 3, 300, 500},
    {"RotateMinus45", "/MediaBox [0 0 300 500] /Rotate -45", 0, 300, 500},
    {"Rotate135", "/MediaBox [0 0 300 500] /Rotate 135", 2, 300, 500},
    {"RotateMinus225", "/MediaBox [0 0 300 500] /Rotate -225", 2, 300, 500},
    {"RotateAReal", "/MediaBox [0 0 300 500] /Rotate 90.9", 1, 300, 500},
    {"AMediaBoxWithoutWidth", "/MediaBox [0 0 0 500]", 0, 612, 792},
    {"AnEmptyMediaBoxTurned", "/MediaBox [40 0 40 500] /Rotate 90", 1, 612, 792},
};

// PageConversion brings the document handle and open(), and the parameter interface brings
// GetParam().
class PageConversionMalformedBox : public PageConversion, public ::testing::WithParamInterface<MalformedBox> {};

} // namespace

TEST_P(PageConversionMalformedBox, MeasuresAsItIsDrawn)
{
    const MalformedBox& c = GetParam();
    SCOPED_TRACE(c.entries);
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int p = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " " + c.entries + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(p) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    const std::string bytes = pdf.bytes(catalog);
    open(bytes);
    // Left uninitialised, so the fatal check on the return value has to come before any field is
    // read.
    PowerDocPageInfo info;
    ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&handle, 1, 1, 1, 1, &info), 1);
    EXPECT_EQ(info.rotation, c.rotation);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);

    // Opened a second time from the same bytes, independently of the handle, so that the readings
    // can be compared. Pages count from 1 in pageObject() but from 0 in renderPageRgb().
    const qv::toolkit::Document doc = qv::toolkit::Document::openMemory(bytes);
    const qv::toolkit::PageBoxes read = qv::toolkit::readPageBoxes(doc.pageObject(1));
    // This reader gives degrees, where the page info gives quarter turns: 3 turns are 270 degrees.
    EXPECT_EQ(read.rotation, 90 * c.rotation) << "the edit engine's reading";
    EXPECT_EQ(read.media.normalized().width(), c.width);

    // At 72 dots per inch one pixel is one point, so the drawn size can be compared with the box
    // size directly.
    const kestrova::test::RgbImage drawn = kestrova::test::renderPageRgb(doc, 0, 72);
    const bool quarter = c.rotation % 2 == 1;
    // Only the drawing swaps the sides. With 3 turns a page of 300 by 500 is drawn 500 by 300,
    // while the info keeps 300 by 500 and leaves the turn to its rotation field.
    EXPECT_EQ(drawn.width, quarter ? c.height : c.width) << "as drawn";
    EXPECT_EQ(drawn.height, quarter ? c.width : c.height) << "as drawn";
}

// The last argument makes the names of the instances. Test names must be unique within the suite
// and free of spaces and punctuation, which the names in the table keep to.
INSTANTIATE_TEST_SUITE_P(Boxes, PageConversionMalformedBox, ::testing::ValuesIn(kMalformedBoxes),
                         kestrova::test::RowName());

// A crop box reaching beyond the media box measures as the area of it the
// drawing shows; one beside the media box as the whole page.
TEST_F(PageConversion, CropBoxIsCutToTheMediaBox)
{
    // The page is 300 by 500. Cutting [-50 -50 200 600] to it leaves [0 0 200 500]. The second row
    // is the same box with its corners swapped and has to give the same result. The third lies
    // wholly outside and counts as the whole page.
    struct Case {
        const char* cropBox;
        int32_t x1, y1, x2, y2;
    } cases[] = {
        {"[-50 -50 200 600]", 0, 0, 200, 500},
        {"[200 600 -50 -50]", 0, 0, 200, 500},
        {"[400 600 500 700]", 0, 0, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cropBox);
        const std::string bytes = kestrova::test::pagesPdf({{300, 500, 0, c.cropBox, ""}});
        open(bytes);
        PowerDocPageInfo info{};
        ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&handle, 1, 1, 1, 1, &info), 1);
        // Here the reported box is the cut one, not the one in the file. Measuring and converting
        // have to agree on it, so both are checked against the same numbers.
        expectRect(info.cropBox, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(info.cropX1, c.x1);
        EXPECT_EQ(info.cropY2, c.y2);
        EXPECT_EQ(info.cropWidth, c.x2 - c.x1);
        EXPECT_EQ(info.cropHeight, c.y2 - c.y1);
        ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
        ASSERT_EQ(convert(1, 1), 1);
        expectRect(page(0).cropBox, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(page(0).cropWidth, c.x2 - c.x1);
        EXPECT_EQ(page(0).cropHeight, c.y2 - c.y1);
    }
    // As the drawing shows the first: 200 x 500.
    const kestrova::test::RgbImage drawn = kestrova::test::renderPageRgb(
        qv::toolkit::Document::openMemory(kestrova::test::pagesPdf({{300, 500, 0, cases[0].cropBox, ""}})), 0, 72);
    EXPECT_EQ(drawn.width, 200);
    EXPECT_EQ(drawn.height, 500);
}

TEST_F(PageConversion, SkippedPagesMakeNoRecordAndDoNotCount)
{
    ThreePages doc;
    open(doc.bytes());
    // One flag for each page of the range, the first flag for the first page. Zero skips the page.
    const uint8_t select[3] = {0, 1, 1};
    // -5 is a value the conversion is not expected to write, so a slot that is left alone fails
    // the checks below.
    int32_t res[3] = {-5, -5, -5};
    int32_t times[3] = {-5, -5, -5};
    ASSERT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 3, 1, 1, select, res, times, 0, -1, 1, 1), PDF_CONVERT_DONE);
    ASSERT_EQ(model.pageCount, 2);
    // Records are packed without gaps. With page 1 skipped, record 0 belongs to page 2, so a
    // record's index does not tell its page number; pageNumber does.
    EXPECT_EQ(page(0).pageNumber, 2);
    EXPECT_EQ(page(1).pageNumber, 3);
    // The skipped page has its slots written too: result 0 here and a time that is not negative
    // below.
    EXPECT_EQ(res[0], 0);
    for (int32_t t : times)
        EXPECT_GE(t, 0);

    // The last page alone.
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(convert(3, 3), 1);
    ASSERT_EQ(model.pageCount, 1);
    EXPECT_EQ(page(0).pageNumber, 3);
    EXPECT_EQ(texts(page(0)), std::vector<std::u16string>{u"three"});
}

// A document whose page count says two pages while the tree holds one.
std::string missingSecondPage()
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int p = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 100 100] >>");
    // An integer object where the tree expects a page dictionary. The count can still say two, but
    // loading page 2 fails.
    int broken = pdf.add("42");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(p) + " " + RawPdf::ref(broken) + "] /Count 2 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return pdf.bytes(catalog);
}

TEST_F(PageConversion, FailureGivesTheStepCodeOfThePagesDone)
{
    open(missingSecondPage());
    // The codes below need the broken page to be counted. If opening has corrected the count to
    // one, page 2 would be refused as out of range instead.
    if (PdfDocGetPageCount(&handle) != 2)
        GTEST_SKIP() << "the page tree was repaired on opening";
    // With page 1 skipped, no page is done when page 2 fails, which gives PDF_CONVERT_FAILED. In
    // the second call page 1 has been converted by then, and the code is a different one.
    const uint8_t skipFirst[2] = {0, 1};
    EXPECT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 2, 1, 1, skipFirst, nullptr, nullptr, 0, -1, 1, 1),
              PDF_CONVERT_FAILED);
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    EXPECT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 2, 1, 1, nullptr, nullptr, nullptr, 0, -1, 1, 1),
              PDF_CONVERT_NO_RECORD);
    EXPECT_EQ(model.pageCount, 1); // the first page's record stays
    PowerDocPageInfo infos[2] = {};
    // Measuring shows its progress in the same manner: one page was measured before the failure,
    // so the code is one below PDF_MEASURE_FAILED. The info already written for page 1 stays
    // valid.
    EXPECT_EQ(Pdf2PowerDocPageRangeInfo(&handle, 1, 2, 1, 1, infos), PDF_MEASURE_FAILED - 1);
    EXPECT_EQ(infos[0].width, 100);
}

TEST_F(PageConversion, ReconversionReplacesTheRecordOfThePage)
{
    ThreePages doc;
    open(doc.bytes());
    ASSERT_EQ(convert(1, 1), 1);
    // Fewer records than the page number.
    EXPECT_EQ(Pdf2PowerDocRePageRange(&handle, &model, 2, 2, 1, 1, nullptr, nullptr, nullptr, 0, -1, 1, 1),
              PDF_CONVERT_NO_RECORD);
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    // Converting from page 1 without skips puts page N in record N - 1, the place where
    // reconversion looks for it.
    ASSERT_EQ(convert(1, 3), 1);
    // Copied by value, since the record at this index is about to be replaced.
    const int32_t id = page(1).pageId;
    // The new scale of 2 tells the new record from the old one. The page count must stay at 3,
    // while the current page moves to the one just converted.
    ASSERT_EQ(Pdf2PowerDocRePageRange(&handle, &model, 2, 2, 2, 2, nullptr, nullptr, nullptr, 0, -1, 1, 1),
              PDF_CONVERT_DONE);
    EXPECT_EQ(model.pageCount, 3);
    EXPECT_EQ(model.currentPage, 2);
    EXPECT_EQ(page(1).scaleX, 2);
    EXPECT_EQ(page(1).pageNumber, 2);
    EXPECT_NE(page(1).pageId, id);
    EXPECT_EQ(texts(page(1)), std::vector<std::u16string>{u"two"});
}

TEST_F(PageConversion, ANoteWrittenStraightIntoTheAnnotsHasItsTextAuthorAndDate)
{
    ThreePages doc;
    doc.annot("<< /Type /Annot /Subtype /Text /Rect [200 300 250 320] /T (Indirect) /Contents (first) >>");
    doc.directAnnots = "<< /Type /Annot /Subtype /Text /Rect [200 400 250 420] /T (Direct) /Contents (second note) "
                       "/CreationDate (D:20240301080000) /C [0 0 1] >>";
    open(doc.bytes());
    ASSERT_EQ(convert(1, 1, 1), 1);
    const PowerDocAnnot* first = page(0).annotHead;
    ASSERT_NE(first, nullptr);
    // Reached through the list and not by number, because an annotation without an object of its
    // own has object number 0. The list keeps the order of "Annots", with the direct one last.
    const PowerDocAnnot* second = first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->objNum, 0); // no object of its own
    EXPECT_EQ(second->kind, POWERDOC_ANNOT_TEXT);
    ASSERT_NE(second->detail, nullptr);
    ASSERT_NE(second->detail->t, nullptr);
    EXPECT_EQ(std::u16string(second->detail->t), u"Direct");
    ASSERT_NE(second->detail->contents, nullptr);
    EXPECT_EQ(std::u16string(second->detail->contents), u"second note");
    ASSERT_NE(second->detail->creationDateText, nullptr);
    EXPECT_EQ(second->detail->hasColor, 1);
    // The detail record holds colour parts as fractions from 0 to 1. The annotation record itself
    // holds them from 0 to 255, as the test of the kept kinds shows.
    EXPECT_EQ(second->detail->colorB, 1);
    // Checks that reading the second annotation has not disturbed the texts of the first.
    ASSERT_NE(first->detail, nullptr);
    EXPECT_EQ(std::u16string(first->detail->contents), u"first");
}

// Returns the first match, or null when the page has no record for the object, which some tests
// expect. The pointer leads into the page's own list, so look the record up again after the pages
// are cleared or converted anew.
const PowerDocAnnot* annotByObject(const PowerDocPage& p, int objNum)
{
    for (const PowerDocAnnot* a = p.annotHead; a; a = a->next)
        if (a->objNum == objNum)
            return a;
    return nullptr;
}

// Building a string from a null pointer is undefined. With this a missing text shows up as a
// failed comparison and the test goes on.
std::u16string textOrNull(const char16_t* s) { return s ? s : u"(null)"; }

TEST_F(PageConversion, AnnotationRecordsOfEveryKeptKind)
{
    ThreePages doc;
    const char* rect = " /Rect [200 300 250 320]";
    const int note = doc.annot(std::string("<< /Type /Annot /Subtype /Text") + rect +
                               " /C [1 0 0] /M (D:20240102030405+01'30') /Contents (note) /F 4 >>");
    const int hidden = doc.annot(std::string("<< /Type /Annot /Subtype /Highlight") + rect + " /F 2 >>");
    // The border array gives a width of 2 and the dashes 3 and 1. The destination is an explicit
    // array, in contrast to the next link, which wraps it in a dictionary.
    const int goTo = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect +
                               " /Border [0 0 2 [3 1]] /A << /S /GoTo /D [{page3} /XYZ 10 20 2] >> >>");
    const int dictDest = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect +
                                   " /A << /S /GoTo /D << /D [{page2} /FitH 700 0 0] >> >> >>");
    const int destOnly = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect + " /Dest [{page2} /Fit] >>");
    const int named = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect + " /Dest /Chapter >>");
    const int remote = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect +
                                 " /A << /S /GoToR /F << /Type /Filespec /F (other.pdf) >> /D [4 /Fit] >> >>");
    // Like the empty URI and the launch action below, this link has no target the conversion
    // keeps, so no record is expected.
    const int remoteEmpty =
        doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect + " /A << /S /GoToR /F () /D [1 /Fit] >> >>");
    const int uri = doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect +
                              " /BS << /W 3 /S /D /D [2 2] >> /A << /S /URI /URI (https://example.org/a?b=c) >> >>");
    const int uriEmpty =
        doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect + " /A << /S /URI /URI () >> >>");
    const int launch =
        doc.annot(std::string("<< /Type /Annot /Subtype /Link") + rect + " /A << /S /Launch /F (run.sh) >> >>");
    const int stamp = doc.annot(std::string("<< /Type /Annot /Subtype /Stamp") + rect + " /Name /Approved >>");
    const int popup = doc.annot(std::string("<< /Type /Annot /Subtype /Popup") + rect + " /Open true >>");
    const int square = doc.annot(std::string("<< /Type /Annot /Subtype /Square") + rect + " >>");
    // Expanded by hand because bytes() pastes this text unchanged. The name tree maps Chapter to
    // page 3 and so gives the named link its destination.
    doc.catalogExtra = doc.substituted(" /Names << /Dests << /Names [(Chapter) [{page3} /Fit]] >> >>");
    open(doc.bytes());
    ASSERT_EQ(convert(1, 1, 2), 1);
    const PowerDocPage& p = page(0);

    const PowerDocAnnot* a = annotByObject(p, note);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, POWERDOC_ANNOT_TEXT);
    EXPECT_EQ(a->flags, 4u);
    // The colour part 1 from the file becomes 255.
    EXPECT_EQ(a->red, 255);
    EXPECT_EQ(a->blue, 0);
    expectRect(a->rect, 200, 300, 250, 320);
    // Device rectangle at scale 2 of a page 792 high, origin not subtracted.
    EXPECT_EQ(a->devLeft, 400);
    EXPECT_EQ(a->devRight, 500);
    // The vertical axis is flipped, so the top comes from the upper edge of the rectangle: 2 *
    // (792 - 320) = 944. The bottom is 2 * (792 - 300) = 984.
    EXPECT_EQ(a->devTop, 2 * (792 - 320));
    EXPECT_EQ(a->devBottom, 2 * (792 - 300));
    EXPECT_EQ(fieldValue(a->modDate.valid), 1);
    EXPECT_EQ(fieldValue(a->modDate.year), 2024);
    // The minutes of the offset +01'30', not the whole offset.
    EXPECT_EQ(a->modDate.utMinutes, 30);
    // The note states no border, and the width defaults to 1.
    EXPECT_DOUBLE_EQ(a->borderWidth, 1);
    ASSERT_NE(a->detail, nullptr);
    EXPECT_EQ(a->detail->page, 1);
    EXPECT_EQ(textOrNull(a->detail->contents), u"note");

    // An annotation with the hidden flag still gets a record; the flag is passed on in it.
    a = annotByObject(p, hidden);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 2u);
    ASSERT_NE(a->detail, nullptr);

    a = annotByObject(p, goTo);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->action, 1);
    EXPECT_EQ(a->destPage, 3);
    EXPECT_EQ(a->destFit, 0);
    EXPECT_EQ(a->destLeft, 0); // from an explicit array: no values
    EXPECT_DOUBLE_EQ(a->borderWidth, 2);
    ASSERT_EQ(a->dashCount, 2);
    EXPECT_DOUBLE_EQ(a->dashes[0], 3);

    a = annotByObject(p, dictDest);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->destPage, 2);
    EXPECT_EQ(a->destFit, 2);
    // The first number after the fit name goes into destLeft, here the 700 of /FitH. Destinations
    // inside a dictionary keep their numbers, unlike the explicit array above.
    EXPECT_EQ(a->destLeft, 700);

    a = annotByObject(p, destOnly);
    ASSERT_NE(a, nullptr);
    // A link with just a /Dest and no action counts as the same action as a GoTo.
    EXPECT_EQ(a->action, 1);
    EXPECT_EQ(a->destPage, 2);
    EXPECT_EQ(a->destFit, 1);

    a = annotByObject(p, named);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->destPage, 3);

    a = annotByObject(p, remote);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->action, 2);
    EXPECT_EQ(textOrNull(a->text), u"other.pdf");
    // The page number in the other file is taken as written. It is not checked against this
    // document, which has three pages.
    EXPECT_EQ(a->destPage, 4);

    a = annotByObject(p, uri);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->action, 6);
    EXPECT_EQ(textOrNull(a->text), u"https://example.org/a?b=c");
    EXPECT_DOUBLE_EQ(a->borderWidth, 3);
    EXPECT_EQ(a->dashCount, 2);

    a = annotByObject(p, stamp);
    ASSERT_NE(a, nullptr);
    // For a stamp the text field carries its icon name, and there is no detail record.
    EXPECT_EQ(textOrNull(a->text), u"Approved");
    EXPECT_EQ(a->detail, nullptr);

    a = annotByObject(p, popup);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->open, 1);

    for (int none : {remoteEmpty, uriEmpty, launch, square})
        EXPECT_EQ(annotByObject(p, none), nullptr) << none;

    // In page order.
    std::vector<int> order;
    for (const PowerDocAnnot* r = p.annotHead; r; r = r->next)
        order.push_back(r->objNum);
    // The four dropped annotations leave no gap, and the rest keep the order in which they were
    // added.
    EXPECT_EQ(order, (std::vector<int>{note, hidden, goTo, dictDest, destOnly, named, remote, uri, stamp, popup}));

    // Without annotations asked for, none.
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 1, 1, 1, nullptr, nullptr, nullptr, 0, -1, 0, 0),
              PDF_CONVERT_DONE);
    EXPECT_EQ(page(0).annotHead, nullptr);
}

TEST_F(PageConversion, WidgetsCarryTheirActionsAndTheirFields)
{
    ThreePages doc;
    const char* rect = " /Rect [10 10 60 30]";
    // Reserved first so that the form can refer to it, yet pushed onto the page's list last. It is
    // pushed by hand because annot() would make a new object.
    const int listed = doc.pdf.reserve();
    // Has two additional actions, on press (/D) and on release (/U). The record takes the one on
    // press, so ResetForm is expected and ImportData does not appear.
    const int reset = doc.annot(std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (reset)") + rect +
                                " /AA << /D << /S /ResetForm >> /U << /S /ImportData >> >> >>");
    const int submit =
        doc.annot(std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (submit)") + rect +
                  " /A << /S /SubmitForm /Flags 4 /F << /FS /URL /F (https://example.org/post) >> >> >>");
    const int plain = doc.annot(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (plain)") + rect + " >>");
    // Has neither a field type nor a name, so it belongs to no field and gets no record.
    const int orphan = doc.annot(std::string("<< /Type /Annot /Subtype /Widget") + rect + " >>");
    doc.pdf.set(listed, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (listed) /Rect [0 0 1 1] >>");
    doc.annots.push_back(listed);
    doc.catalogExtra = " /AcroForm << /Fields [" + RawPdf::ref(listed) + "] >>";
    open(doc.bytes());

    auto fieldCount = [&] {
        int n = 0;
        for (const PdfFieldNode* f = handle.fieldList; f; f = f->next)
            ++n;
        return n;
    };
    // The widgets of the page that belong to fields the form does not list are fields from the open on.
    ASSERT_EQ(fieldCount(), 4);
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocPage& p = page(0);

    const PowerDocAnnot* a = annotByObject(p, reset);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, POWERDOC_ANNOT_WIDGET);
    // The main action stays 0, since /AA fills just the second action and its text.
    EXPECT_EQ(a->action, 0);
    EXPECT_EQ(a->action2, 12);
    EXPECT_EQ(textOrNull(a->text2), u"ResetForm");
    // Widget and field are one merged dictionary here, so the field's object number is the
    // widget's own.
    EXPECT_EQ(a->fieldObjNum, reset);

    a = annotByObject(p, submit);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->action, 11);
    EXPECT_EQ(a->submitFlags, 4);
    EXPECT_EQ(textOrNull(a->text), u"https://example.org/post");
    EXPECT_EQ(a->action2, 0);

    a = annotByObject(p, plain);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->action, 0);
    EXPECT_EQ(a->action2, 0);
    EXPECT_EQ(a->text, nullptr);
    EXPECT_EQ(a->fieldObjNum, plain);

    a = annotByObject(p, listed);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fieldObjNum, listed);
    EXPECT_EQ(annotByObject(p, orphan), nullptr);

    // Converting the page added none of them again.
    EXPECT_EQ(fieldCount(), 4);
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(convert(1, 1), 1);
    EXPECT_EQ(fieldCount(), 4);

    // Without fields asked for, no tie.
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(Pdf2PowerDocPageRange(&handle, &model, 1, 1, 1, 1, nullptr, nullptr, nullptr, 0, -1, 1, 0),
              PDF_CONVERT_DONE);
    // The widget still has its record, as annotations were asked for; just its link to the field
    // stays 0.
    EXPECT_EQ(annotByObject(page(0), plain)->fieldObjNum, 0);
}

TEST_F(PageConversion, MeasuringWritesOnlyItsFieldsForEveryPage)
{
    ThreePages doc;
    // Page 3's content cannot be read at all: measuring needs none.
    std::string bytes = doc.bytes("BT /F1 10 Tf (unterminated");
    open(bytes);
    std::vector<PowerDocPageInfo> infos(3);
    // Fills the records with a recognisable pattern, so bytes that measuring does not write can be
    // told from bytes it sets to zero.
    std::memset(infos.data(), 0xAB, infos.size() * sizeof(PowerDocPageInfo));
    ASSERT_EQ(Pdf2PowerDocPageRangeInfo(&handle, 1, 3, 2, 2, infos.data()), 3);

    expectRect(infos[0].mediaBox, 100, 100, 712, 892);
    expectRect(infos[0].cropBox, 110, 120, 700, 880);
    expectRect(infos[0].artBox, 120, 130, 600, 800);
    expectRect(infos[0].trimBox, 110, 120, 700, 880);
    EXPECT_EQ(infos[0].width, 612);
    EXPECT_EQ(infos[0].height, 792);
    EXPECT_EQ(infos[0].scaledWidth, 1224);
    EXPECT_EQ(infos[0].cropX1, 110);
    EXPECT_EQ(infos[0].cropWidth, 590);
    // 880 * 2 = 1760, again without taking off the media box origin.
    EXPECT_EQ(infos[0].scaledCropY2, 1760);
    EXPECT_EQ(infos[0].pageNumber, 1);
    EXPECT_EQ(infos[0].rotation, 1);
    EXPECT_EQ(infos[1].pageNumber, 2);
    EXPECT_EQ(infos[1].cropHeight, 400);
    EXPECT_EQ(infos[2].cropX2, 500);
    EXPECT_EQ(infos[2].cropHeight, 600);
    // The reserved stretches must still hold the pattern, which shows that a caller's own data
    // there survives the call.
    for (const PowerDocPageInfo& info : infos) {
        for (uint8_t b : info.reserved1)
            EXPECT_EQ(b, 0xAB);
        for (uint8_t b : info.reserved2)
            EXPECT_EQ(b, 0xAB);
        for (uint8_t b : info.reserved4)
            EXPECT_EQ(b, 0xAB);
    }

    PdfDocHandle empty{};
    struct Case {
        const char* name;
        PdfDocHandle* handle;
        int32_t first, last;
        PowerDocPageInfo* out;
        int32_t result;
    };
    // The codes differ from those of the conversion: here -3 and -4 stand for a bad first and last
    // page. The last row is valid and returns 1, the number of pages measured. Its output pointer
    // is for the first page of the range, so page 3 is written to infos[2] by passing that
    // address.
    const Case cases[] = {
        {"null handle", nullptr, 1, 1, infos.data(), -1},  {"no document", &empty, 1, 1, infos.data(), -1},
        {"null records", &handle, 1, 1, nullptr, -2},      {"first 0", &handle, 0, 1, infos.data(), -3},
        {"first beyond", &handle, 4, 4, infos.data(), -3}, {"last 0", &handle, 1, 0, infos.data(), -4},
        {"last before", &handle, 3, 2, infos.data(), -4},  {"last beyond", &handle, 1, 4, infos.data(), -4},
        {"last page", &handle, 3, 3, infos.data() + 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pdf2PowerDocPageRangeInfo(c.handle, c.first, c.last, 1, 1, c.out), c.result);
    }
}

} // namespace
