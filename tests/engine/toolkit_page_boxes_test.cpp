/*
 * Builds small documents in memory and checks the boxes, the rotation and the inheritable entries
 * read from their pages. Entries are written either into the page dictionary or into a Pages node
 * above it, which tells a page's own values from inherited ones. A table pairs such entries with
 * the five boxes expected, covering defaults, bad values and boxes that leave the media box. The
 * rotation cases put each entry in both places, and the last test uses a tree with two levels.
 */
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/page_boxes.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class PageBoxesTest : public kestrova::test::ToolkitTest {};

struct Expected {
    double x0, y0, x1, y1;
};

// Coordinates are compared exactly and in their stored order, so a rectangle whose corners were
// silently sorted fails.
void expectRect(const tk::Rect& r, const Expected& e, const char* what)
{
    EXPECT_EQ(r.x0, e.x0) << what;
    EXPECT_EQ(r.y0, e.y0) << what;
    EXPECT_EQ(r.x1, e.x1) << what;
    EXPECT_EQ(r.y1, e.y1) << what;
}

// One page whose dictionary holds `pageEntries`, below a Pages node holding `treeEntries`.
tk::Document boxedPage(const std::string& pageEntries, const std::string& treeEntries)
{
    // The page and its Pages node refer to each other, so the node's number is reserved first and
    // its body set once the page's number is known.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " " + pageEntries + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 " + treeEntries + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return tk::Document::openMemory(pdf.bytes(catalog));
}

// The strings are raw dictionary entries: page goes into the page itself, tree into the Pages node
// above it.
struct StoredBoxes {
    const char* name;
    std::string page, tree;
    Expected media, crop, bleed, trim, art;
};

// A missing crop box falls back to the media box, and missing bleed, trim and art boxes to the
// crop box. A box within the media box keeps its corner order; one that reaches beyond is sorted
// and cut. With a media box of 300 by 500, the trim box 400 0 100 400 becomes 100 0 300 400. The
// cut is to the media box, not the crop box, so a bleed box may be larger than the crop box.
// Merely touching an edge, as a box from x 300 to 400 does, counts as not meeting it.
const StoredBoxes kStoredBoxes[] = {
    {"every box given, corners kept in their order",
     "/MediaBox [0 0 600 800] /CropBox [590 790 10 10] /BleedBox [1 2 3 4] /TrimBox [5 6 7 8] /ArtBox [9 10 11 12]",
     "",
     {0, 0, 600, 800},
     {590, 790, 10, 10},
     {1, 2, 3, 4},
     {5, 6, 7, 8},
     {9, 10, 11, 12}},
    {"nothing given: US Letter everywhere",
     "",
     "",
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792}},
    {"media and crop box inherited, bleed box not",
     "",
     "/MediaBox [0 0 300 400] /CropBox [10 20 290 390] /BleedBox [0 0 1 1]",
     {0, 0, 300, 400},
     {10, 20, 290, 390},
     {10, 20, 290, 390},
     {10, 20, 290, 390},
     {10, 20, 290, 390}},
    {"a page's own box wins over the tree's",
     "/MediaBox [0 0 100 100]",
     "/MediaBox [0 0 300 400]",
     {0, 0, 100, 100},
     {0, 0, 100, 100},
     {0, 0, 100, 100},
     {0, 0, 100, 100},
     {0, 0, 100, 100}},
    {"a media box without width is US Letter, as drawn",
     "/MediaBox [0 0 0 500]",
     "",
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792},
     {0, 0, 612, 792}},
    {"an inherited media box without height too",
     "/CropBox [0 0 50 60]",
     "/MediaBox [10 20 300 20]",
     {0, 0, 612, 792},
     {0, 0, 50, 60},
     {0, 0, 50, 60},
     {0, 0, 50, 60},
     {0, 0, 50, 60}},
    {"unusable entries count as missing, a zero-width crop box is reported",
     "/MediaBox [0 0 (a) 100] /CropBox [5 5 5 50] /TrimBox [1 2 3]",
     "",
     {0, 0, 612, 792},
     {5, 5, 5, 50},
     {5, 5, 5, 50},
     {5, 5, 5, 50},
     {5, 5, 5, 50}},
    {"boxes reaching beyond the media box are cut to it, as drawn",
     "/MediaBox [0 0 300 500] /CropBox [-50 -50 200 600] /BleedBox [-20 -20 320 520] /TrimBox [400 0 100 400]",
     "",
     {0, 0, 300, 500},
     {0, 0, 200, 500},
     {0, 0, 300, 500},
     {100, 0, 300, 400},
     {0, 0, 200, 500}},
    {"boxes that do not meet the media box count as missing",
     "/CropBox [400 600 500 700] /TrimBox [300 0 400 500] /ArtBox [290 490 10 10]",
     "/MediaBox [0 0 300 500]",
     {0, 0, 300, 500},
     {0, 0, 300, 500},
     {0, 0, 300, 500},
     {0, 0, 300, 500},
     {290, 490, 10, 10}},
};

class PageBoxesAsStored : public PageBoxesTest, public ::testing::WithParamInterface<StoredBoxes> {};

TEST_P(PageBoxesAsStored, WithTheDefaultsOfMissingOnes)
{
    const StoredBoxes& c = GetParam();
    tk::Document doc = boxedPage(c.page, c.tree);
    tk::PageBoxes boxes = tk::readPageBoxes(doc.pageObject(1));
    expectRect(boxes.media, c.media, "media");
    expectRect(boxes.crop, c.crop, "crop");
    expectRect(boxes.bleed, c.bleed, "bleed");
    expectRect(boxes.trim, c.trim, "trim");
    expectRect(boxes.art, c.art, "art");
}

INSTANTIATE_TEST_SUITE_P(Pages, PageBoxesAsStored, ::testing::ValuesIn(kStoredBoxes), kestrova::test::RowName());

TEST_F(PageBoxesTest, RotationIsAQuarterTurnInheritedFromTheTree)
{
    // The angle is brought into one full turn and then rounded to the nearest quarter: 450 gives
    // 90, and 359 gives 360, which is 0. Halfway values go up: -135 becomes 225 and then 270, -45
    // becomes 315 and then 0.
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"/Rotate 90", 90},
        {"/Rotate 450", 90},
        {"/Rotate -90", 270},
        {"/Rotate 100", 90},
        {"/Rotate 359", 0},
        {"/Rotate (x)", 0},
        // Negative turns are taken into 0..359 first, as the drawing takes them.
        {"/Rotate -135", 270},
        {"/Rotate -45", 0},
        {"/Rotate -225", 180},
        {"/Rotate 90.9", 90},
    };
    for (const auto& [entry, degrees] : cases) {
        // The same entry is tried on the page and on the node above, through the two functions
        // that report rotation, so both must agree.
        tk::Document own = boxedPage(entry, "");
        EXPECT_EQ(tk::readPageBoxes(own.pageObject(1)).rotation, degrees) << entry;
        tk::Document inherited = boxedPage("", entry);
        EXPECT_EQ(tk::readPageRotation(inherited.pageObject(1)), degrees) << "inherited " << entry;
    }
}

} // namespace

namespace {

TEST_F(PageBoxesTest, InheritableEntriesComeFromTheNearestNodeUpTheTree)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int root = pdf.reserve();
    int middle = pdf.reserve();
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(middle) + " /Rotate 90 >>");
    // The middle node has a font dictionary in its resources and the root an empty resource
    // dictionary, so the presence of /Font tells which of the two was found.
    pdf.set(middle, "<< /Type /Pages /Parent " + RawPdf::ref(root) + " /Kids [" + RawPdf::ref(page) +
                        "] /Count 1 /Resources << /Font << >> >> >>");
    pdf.set(root,
            "<< /Type /Pages /Kids [" + RawPdf::ref(middle) + "] /Count 1 /Resources << >> /CropBox [0 0 5 5] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(root) + " >>");
    tk::Document doc = tk::Document::openMemory(pdf.bytes(catalog));
    const tk::Obj p = doc.pageObject(1);
    EXPECT_TRUE(p.getInheritable("Resources").has("Font")) << "the nearer node's";
    // The crop box is given only at the root, two steps above the page, so the search must go on
    // past the middle node.
    EXPECT_EQ(p.getInheritable("CropBox").size(), 4);
    EXPECT_EQ(p.getInheritable("Rotate").asInt(), 90) << "the page's own";
    // No node gives a media box, and the lookup reports that as empty; the US Letter default
    // belongs to the reading of boxes.
    EXPECT_TRUE(p.getInheritable("MediaBox").empty());
    // An empty object can be asked as well and yields an empty result.
    EXPECT_TRUE(tk::Obj().getInheritable("Resources").empty());
}

} // namespace
