// The rendering exports: marks of a known page must land where the device
// matrices put them, for every rotation, zoom, offset and buffer direction.
#include "core/base/engine_document.h"
#include "core/drawing/tile_geometry.h"
#include "platform/device_context.h"
#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"
#include "render_fixtures.h"
#include "support/form_fixture.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrova::test;
using kestrova::test::TempFolder;
namespace tk = qv::toolkit;

namespace {

// Holds one document at a time, written to a temporary file and opened through the public handle.
class RenderExports : public kestrova::test::EngineTest {
protected:
    void TearDown() override
    {
        // A handle on which nothing was opened still holds null and is skipped.
        if (h.document)
            PdfDocFree(&h);
        EngineTest::TearDown();
    }
    // ASSERT_EQ returns from this helper only, so the calling test goes on after a failed open.
    void open(const std::string& pdf)
    {
        std::string path = dir.file("page.pdf");
        kestrova::test::writeFile(path, pdf);
        const std::u16string p = kestrova::test::u16Path(path);
        ASSERT_EQ(PdfDocInit(&h, p.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);
    }
    TempFolder dir;
    PdfDocHandle h{};
};

// shown() and shownSize() compute with this page size, so pages checked through them need a 612 x
// 792 media box.
constexpr double kPageWidth = 612, kPageHeight = 792;

struct Point {
    double x, y;
};

// Where a user-space point shows on the page turned clockwise by `rotation`
// and zoomed: pixels from the shown page's top-left corner.
Point shown(int rotation, double zoom, double x, double y)
{
    // User space counts y upwards and pixels count it downwards, hence the subtraction from the
    // height at rotation 0. At zoom 1 the point (25, 767) shows at (25, 25) upright, (767, 25) at
    // 90, (587, 767) at 180 and (25, 587) at 270.
    switch (rotation) {
    case 90: return {zoom * y, zoom * x};
    case 180: return {zoom * (kPageWidth - x), zoom * y};
    case 270: return {zoom * (kPageHeight - y), zoom * (kPageWidth - x)};
    default: return {zoom * x, zoom * (kPageHeight - y)};
    }
}

// The shown page's size in whole pixels, as callers compute it.
std::pair<int, int> shownSize(int rotation, double zoom)
{
    // A quarter turn swaps the sides: at 90 degrees and zoom 0.5 the page is 396 x 306 pixels.
    bool sideways = rotation == 90 || rotation == 270;
    double w = sideways ? kPageHeight : kPageWidth;
    double hgt = sideways ? kPageWidth : kPageHeight;
    // Rounded, not cut off: at zoom 0.9 the width 550.8 becomes 551 and the height 712.8 becomes
    // 713.
    return {static_cast<int>(std::lround(w * zoom)), static_cast<int>(std::lround(hgt * zoom))};
}

// Draws page 1 as the reader draws it, in 256 x 256 bottom-up tiles through
// one kept context, and expects every tile to be the same area of the page
// drawn directly, byte for byte.
void expectTilesAreThePageDrawnDirectly(PdfDocHandle& h, int rotation, double zoom)
{
    const auto [width, height] = shownSize(rotation, zoom);
    constexpr int kTile = 256;
    PdfBmpBuffer* kept = nullptr;
    // One context serves all tiles of the page, so anything it keeps from one tile to the next is
    // put to the test as well.
    ASSERT_EQ(PdfToBmpBufferInit(h.document, 1, &kept, 1, 1, 1, 1, 0, 0.0), PDF_RENDER_INIT_RESULT);
    ASSERT_NE(kept, nullptr);
    for (int top = 0; top < height; top += kTile) {
        for (int left = 0; left < width; left += kTile) {
            SCOPED_TRACE(::testing::Message() << "tile at " << left << ", " << top);
            // The last column and row are cut to what is left of the page. At zoom 150/72 the page
            // is 1275 x 1650 pixels, so the last column is 251 wide and the last row 114 high, 35
            // tiles in all.
            const int w = std::min(kTile, width - left), ht = std::min(kTile, height - top);
            Bitmap tile(w, ht, true), direct(w, ht, true);
            ASSERT_EQ(PdfToBmpBufferOldStyle(kept, tile.top(), width, height, w, ht, tile.stride(), left, top, rotation,
                                             zoom, 1, nullptr),
                      PDF_RENDER_DONE);
            // Gets the same page size, offsets, rotation and clip flag as the tile, so the kept
            // context is the one thing that differs.
            ASSERT_EQ(Pdf2BMP(&h, 1, direct.top(), width, height, w, ht, direct.stride(), left, top, rotation, zoom, 1,
                              1, 1, 0, 1, 1, nullptr),
                      PDF_RENDER_DONE);
            // Compared without tolerance: a text edge or image sample that shifts slightly at a
            // tile border counts as a failure.
            EXPECT_EQ(tile.memory(), direct.memory());
        }
    }
    PdfToBmpBufferFree(&kept);
}

// A macro, so that a failure is reported at the line of the check. The coordinates are cut to
// whole pixels once, in locals, and the do-while makes the whole a single statement. The colour is
// compared through near(), not for equality.
#define EXPECT_PIXEL(bitmap, px, py, colour)                                                                           \
    do {                                                                                                               \
        int X_ = static_cast<int>(px), Y_ = static_cast<int>(py);                                                      \
        EXPECT_TRUE(near((bitmap).at(X_, Y_), colour))                                                                 \
            << "at (" << X_ << ", " << Y_ << ") " << describe((bitmap).at(X_, Y_));                                    \
    } while (0)

} // namespace

TEST(TileGeometry, MatricesOfTheTable)
{
    // Rotation 0, zoom 1, no offsets: the translation (0, BH - H) alone.
    tk::Matrix m = qv::core::tileMatrix(0, 612, 792, 256, 300, 0, 0, 1);
    // The vertical shift is 300 - 792 = -492. With a bitmap as high as the page, as in the next
    // check, it is 0 and the matrix is the identity.
    EXPECT_TRUE(m == (tk::Matrix{1, 0, 0, 1, 0, 300 - 792}));
    EXPECT_TRUE(qv::core::tileMatrix(0, 612, 792, 612, 792, 0, 0, 1) == tk::Matrix());
    // Any other angle is upright.
    EXPECT_TRUE(qv::core::tileMatrix(45, 612, 792, 100, 100, 3, 4, 2) ==
                qv::core::tileMatrix(0, 612, 792, 100, 100, 3, 4, 2));
    // Concatenation applies its second matrix first.
    tk::Matrix scaleThenMove = qv::core::concat(tk::Matrix::translation(5, 0), tk::Matrix::scaling(2, 2));
    // The point (1, 0) is scaled to 2 and then moved to 7. In the other order it would land at 12,
    // and the matrix would hold a shift of 10 instead of 5.
    EXPECT_TRUE(scaleThenMove == (tk::Matrix{2, 0, 0, 2, 5, 0}));
}

TEST_F(RenderExports, MarksLandWhereTheMatricesPutThem)
{
    open(markerPdf());
    for (int rotation : {0, 90, 180, 270}) {
        for (double zoom : {1.0, 0.5}) {
            for (bool bottomUp : {false, true}) {
                SCOPED_TRACE("rotation " + std::to_string(rotation) + " zoom " + std::to_string(zoom) +
                             (bottomUp ? " bottom-up" : " top-down"));
                // Swapped for the quarter turns, so the bitmap has the turned page's shape.
                auto [W, H] = shownSize(rotation, zoom);
                // The whole page in one bitmap.
                Bitmap whole(W, H, bottomUp);
                ASSERT_EQ(Pdf2BMP(&h, 1, whole.top(), W, H, W, H, whole.stride(), 0, 0, rotation, zoom, 1, 1, 1, 0, 0,
                                  1, nullptr),
                          PDF_RENDER_DONE);
                // Three known places of the marker page: the centre of the red square, a point in
                // the blue mark near the top-left corner, and bare paper.
                Point r = shown(rotation, zoom, 150, 150);
                Point b = shown(rotation, zoom, 25, 767);
                Point w = shown(rotation, zoom, 400, 400);
                EXPECT_PIXEL(whole, r.x, r.y, red());
                EXPECT_PIXEL(whole, b.x, b.y, blue());
                EXPECT_PIXEL(whole, w.x, w.y, white());

                // A tile whose top-left corner lies at an offset into the shown page.
                double X = std::round(r.x) - 80, Y = std::round(r.y) - 70;
                // The offsets put the red square's centre at pixel (80, 70), the middle of the
                // tile, for each rotation. They can be negative: upright at zoom 0.5 the centre
                // shows at x = 75, so the tile begins at -5, left of the page.
                Bitmap tile(160, 140, bottomUp);
                ASSERT_EQ(Pdf2BMP(&h, 1, tile.top(), W, H, 160, 140, tile.stride(), X, Y, rotation, zoom, 1, 1, 1, 0, 0,
                                  1, nullptr),
                          PDF_RENDER_DONE);
                EXPECT_PIXEL(tile, 80, 70, red());
                // The square reaches 50 points from its centre, and 3 more pixels clear its
                // softened edge. That gives x = 133 at zoom 1 and 108 at zoom 0.5. The square is
                // symmetrical, so the same pixels serve for all four rotations.
                EXPECT_PIXEL(tile, 80 + 50 * zoom + 3, 70, white());
                EXPECT_PIXEL(tile, 80, 70 - 50 * zoom - 3, white());

                // The kept context draws the same tile, byte for byte.
                PdfBmpBuffer* context = nullptr;
                EXPECT_EQ(PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 0, 0.0), PDF_RENDER_INIT_RESULT);
                ASSERT_NE(context, nullptr);
                Bitmap kept(160, 140, bottomUp);
                // The clip flag is 0 here as in the direct call above; a different value could
                // change the pixels of the tile.
                EXPECT_EQ(PdfToBmpBufferOldStyle(context, kept.top(), W, H, 160, 140, kept.stride(), X, Y, rotation,
                                                 zoom, 0, nullptr),
                          PDF_RENDER_DONE);
                EXPECT_EQ(kept.memory(), tile.memory());
                PdfToBmpBufferFree(&context);
            }
        }
    }
}

TEST_F(RenderExports, OtherAnglesRenderUpright)
{
    open(markerPdf());
    // 153 x 198 is the page at a quarter of its size, 612 / 4 by 792 / 4.
    Bitmap upright(153, 198), tilted(153, 198);
    ASSERT_EQ(
        Pdf2BMP(&h, 1, upright.top(), 153, 198, 153, 198, upright.stride(), 0, 0, 0, 0.25, 1, 1, 1, 0, 0, 1, nullptr),
        PDF_RENDER_DONE);
    ASSERT_EQ(
        Pdf2BMP(&h, 1, tilted.top(), 153, 198, 153, 198, tilted.stride(), 0, 0, 45, 0.25, 1, 1, 1, 0, 0, 1, nullptr),
        PDF_RENDER_DONE);
    // An angle of 45 is neither refused nor rounded to a quarter turn: the pixels are those of
    // rotation 0.
    EXPECT_EQ(upright.memory(), tilted.memory());
}

TEST_F(RenderExports, ABottomUpTileIsTheRowMirrorOfATopDownOne)
{
    open(markerPdf());
    // The same area is drawn into both: 200 x 150 pixels from (10, 200) of the page shown at half
    // size.
    Bitmap down(200, 150), up(200, 150, true);
    for (Bitmap* b : {&down, &up})
        ASSERT_EQ(Pdf2BMP(&h, 1, b->top(), 306, 396, 200, 150, b->stride(), 10, 200, 0, 0.5, 1, 1, 1, 0, 0, 1, nullptr),
                  PDF_RENDER_DONE);
    // Compares the rows as they lie in memory: row 0 of one is row 149 of the other. Each pixel
    // takes 4 bytes, so a row is 800.
    for (int y = 0; y < 150; ++y)
        ASSERT_EQ(std::memcmp(down.memoryRow(y), up.memoryRow(149 - y), 4 * 200), 0) << y;
}

TEST_F(RenderExports, TheCropBoxClipsAndWinsOverTheCallersRectangle)
{
    MarkerPage markerPage;
    markerPage.cropBox = true; // (90,90)-(300,300): the red square inside, the blue mark outside
    open(markerPdf(markerPage));
    // Unusual values in all four channels, alpha included, so that a pixel nobody wrote to can be
    // told from one that was painted.
    const Bgra untouched{9, 8, 7, 6};
    const int32_t wholePage[4] = {0, 0, 612, 792};
    const int32_t cropLike[4] = {300, 300, 90, 90}; // normalised before use
    // The first case shows the precedence: its rectangle would let the blue mark through, but the
    // crop flag is set and the mark stays hidden. Without the flag the rectangle decides, and
    // without either the media box does.
    struct Case {
        const char* what;
        int cropClip;
        const int32_t* rect;
        bool blueDrawn;
    } cases[] = {
        {"crop flag and rectangle", 1, wholePage, false},
        {"crop flag alone", 1, nullptr, false},
        {"rectangle alone", 0, cropLike, false},
        {"neither: the media box", 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap b(612, 792, false, untouched);
        ASSERT_EQ(
            Pdf2BMP(&h, 1, b.top(), 612, 792, 612, 792, b.stride(), 0, 0, 0, 1, 1, 1, 1, 0, c.cropClip, 1, c.rect),
            PDF_RENDER_DONE);
        EXPECT_PIXEL(b, 150, 792 - 150, red());
        // The point (95, 95) lies inside the crop box but outside the red square. The colour bytes
        // stay, since no paper is painted here, and only the alpha goes from 6 to 255.
        EXPECT_PIXEL(b, 95, 792 - 95, (Bgra{9, 8, 7, 255})); // inside the clip, nothing painted there
        if (c.blueDrawn) {
            EXPECT_PIXEL(b, 25, 25, blue());
        } else {
            // Outside the clip even the alpha must be unchanged. The points are the place of the
            // blue mark, one 5 points left of the box's edge at 90, and one 5 points above its
            // edge at 300.
            EXPECT_TRUE(b.at(25, 25) == untouched);
            EXPECT_TRUE(b.at(85, 792 - 150) == untouched);
            EXPECT_TRUE(b.at(150, 792 - 305) == untouched);
        }
        // The kept context follows the same rule.
        PdfBmpBuffer* context = nullptr;
        // The clip is not given here but with each drawing call, as the flag and rectangle passed
        // further down.
        PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 0, 0);
        ASSERT_NE(context, nullptr);
        Bitmap k(612, 792, false, untouched);
        EXPECT_EQ(
            PdfToBmpBufferOldStyle(context, k.top(), 612, 792, 612, 792, k.stride(), 0, 0, 0, 1, c.cropClip, c.rect),
            PDF_RENDER_DONE);
        EXPECT_EQ(k.memory(), b.memory());
        PdfToBmpBufferFree(&context);
    }
}

TEST_F(RenderExports, TheAnnotationFlagChoosesWhetherAnnotationsShow)
{
    MarkerPage markerPage;
    markerPage.annotations = true;
    open(markerPdf(markerPage));
    // With the flag at 1 the visible annotation is green, with 0 the paper shows in its place.
    for (int annotations : {1, 0}) {
        Bitmap b(306, 396);
        ASSERT_EQ(
            Pdf2BMP(&h, 1, b.top(), 306, 396, 306, 396, b.stride(), 0, 0, 0, 0.5, annotations, 1, 1, 0, 0, 1, nullptr),
            PDF_RENDER_DONE);
        // At zoom 0.5 this is the page point (350, 350).
        EXPECT_PIXEL(b, 175, 396 - 175, annotations ? green() : white());
        // The page point (350, 550) stays white for both flag values. It holds the annotation
        // meant for print, which the device context test finds when it prints.
        EXPECT_PIXEL(b, 175, 396 - 275, white()); // the annotation hidden from view
    }
}

TEST_F(RenderExports, BadArgumentsGiveTheFailureCodes)
{
    open(markerPdf());
    Bitmap b(10, 10);
    int s = b.stride();
    EXPECT_EQ(Pdf2BMP(nullptr, 1, b.top(), 10, 10, 10, 10, s, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, nullptr),
              PDF_RENDER_NULL_HANDLE);
    // Pages count from 1 and the document has one, so 0 and 2 are the nearest wrong numbers on
    // either side.
    EXPECT_EQ(Pdf2BMP(&h, 0, b.top(), 10, 10, 10, 10, s, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, nullptr), PDF_RENDER_BAD_PAGE);
    EXPECT_EQ(Pdf2BMP(&h, 2, b.top(), 10, 10, 10, 10, s, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, nullptr), PDF_RENDER_BAD_PAGE);
    // A row of 10 pixels needs 40 bytes, so a stride of 39 is one short. The rule holds for the
    // stride's size whatever its sign: the bottom-up case starts at byte 360, the last of ten
    // 40-byte rows, and steps back by 39.
    struct Case {
        const char* what;
        uint8_t* buffer;
        int width, height, stride;
    } cases[] = {
        {"no buffer", nullptr, 10, 10, 40},
        {"no width", b.top(), 0, 10, 40},
        {"negative height", b.top(), 10, -1, 40},
        {"rows overlap", b.top(), 10, 10, 39},
        {"rows overlap bottom-up", b.top() + 36 * 10, 10, 10, -39},
    };
    PdfBmpBuffer* context = nullptr;
    PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 0, 0);
    // The context has to be good, or the failures below would prove nothing about the buffer
    // arguments.
    ASSERT_NE(context, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pdf2BMP(&h, 1, c.buffer, 10, 10, c.width, c.height, c.stride, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, nullptr),
                  PDF_RENDER_FAILED);
        EXPECT_EQ(
            PdfToBmpBufferOldStyle(context, c.buffer, 10, 10, c.width, c.height, c.stride, 0, 0, 0, 1, 0, nullptr),
            PDF_RENDER_FAILED);
        int32_t size[2] = {c.width, c.height};
        // An identity matrix in this call's order: the first two numbers are the horizontal and
        // vertical scales.
        double matrix[6] = {1, 1, 0, 0, 0, 0};
        EXPECT_EQ(PdfToBmpBuffer(context, size, c.buffer, c.stride, matrix, nullptr), PDF_RENDER_FAILED);
    }
    int32_t size[2] = {10, 10};
    double matrix[6] = {1, 1, 0, 0, 0, 0};
    // Each of these calls has a single null among otherwise good arguments. A null context gives
    // the general failure code, unlike the null document handle above.
    EXPECT_EQ(PdfToBmpBuffer(nullptr, size, b.top(), s, matrix, nullptr), PDF_RENDER_FAILED);
    EXPECT_EQ(PdfToBmpBuffer(context, nullptr, b.top(), s, matrix, nullptr), PDF_RENDER_FAILED);
    EXPECT_EQ(PdfToBmpBuffer(context, size, b.top(), s, nullptr, nullptr), PDF_RENDER_FAILED);
    EXPECT_EQ(PdfToBmpBufferOldStyle(nullptr, b.top(), 10, 10, 10, 10, s, 0, 0, 0, 1, 0, nullptr), PDF_RENDER_FAILED);
    PdfToBmpBufferFree(&context);
}

TEST_F(RenderExports, SeveralBuffersInOneCall)
{
    open(markerPdf(MarkerPage(), 2));
    // One buffer is whole size and top-down, the other a quarter of it and bottom-up, so size,
    // zoom and stride must each be taken from their own array entry.
    Bitmap big(612, 792), small(153, 198, true);
    uint8_t* buffers[2] = {big.top(), small.top()};
    int32_t widths[2] = {612, 153}, heights[2] = {792, 198}, strides[2] = {big.stride(), small.stride()};
    double xs[2] = {0, 0}, ys[2] = {0, 0}, zooms[2] = {1, 0.25};
    // Starts at -1 because a quick drawing may rightly take 0 milliseconds; 0 or more then shows
    // that a time was stored.
    int32_t elapsed[2] = {-1, -1};
    EXPECT_EQ(Pdf2BMPS(&h, 2, 2, buffers, widths, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_DONE);
    EXPECT_PIXEL(big, 25, 25, blue());
    EXPECT_PIXEL(big, 150, 792 - 150, red());
    EXPECT_PIXEL(small, 6, 6, blue());
    EXPECT_GE(elapsed[0], 0);
    EXPECT_GE(elapsed[1], 0);
    // Translated before it is scaled: an offset of 100 points moves a quarter-size page 25 pixels right.
    Bitmap moved(153, 198);
    uint8_t* one[1] = {moved.top()};
    int32_t w1[1] = {153}, h1[1] = {198}, s1[1] = {moved.stride()};
    // These offsets are in points and move the page itself: 100 x 0.25 = 25 pixels to the right.
    // In Pdf2BMP a positive offset is the tile's corner on the shown page, so there the picture
    // moves left.
    double x1[1] = {100}, y1[1] = {0}, z1[1] = {0.25};
    EXPECT_EQ(Pdf2BMPS(&h, 1, 1, one, w1, h1, s1, x1, y1, z1, nullptr, 1, 1, 1, 0, 0, 1), PDF_RENDER_DONE);
    EXPECT_PIXEL(moved, 25 + 6, 6, blue());
    EXPECT_PIXEL(moved, 20, 6, white());

    // The count is 0 here too, yet the null handle is the error reported: it is checked first.
    EXPECT_EQ(Pdf2BMPS(nullptr, 1, 0, buffers, widths, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_NULL_HANDLE);
    // A count of 0 is refused before the page is looked at.
    EXPECT_EQ(Pdf2BMPS(&h, 99, 0, buffers, widths, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_NO_BUFFERS);
    // The document has two pages, so 3 is the first number past the end.
    EXPECT_EQ(Pdf2BMPS(&h, 3, 2, buffers, widths, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_MANY_BAD_PAGE);
    EXPECT_EQ(Pdf2BMPS(&h, 1, 2, buffers, nullptr, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_MANY_FAILED);
    EXPECT_EQ(Pdf2BMPS(&h, 1, 2, nullptr, widths, heights, strides, xs, ys, zooms, elapsed, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_MANY_FAILED);
    // The first stride is good and the second far too small for 153 pixels, so one bad buffer
    // fails the call.
    int32_t badStrides[2] = {big.stride(), 4};
    EXPECT_EQ(Pdf2BMPS(&h, 1, 2, buffers, widths, heights, badStrides, xs, ys, zooms, nullptr, 1, 1, 1, 0, 0, 1),
              PDF_RENDER_MANY_FAILED);
}

TEST_F(RenderExports, DrawingIntoADeviceContext)
{
    MarkerPage markerPage;
    markerPage.annotations = true;
    open(markerPdf(markerPage, 2));
    const Bgra untouched{1, 2, 3, 4};
    // 96 dpi, rectangle 0,0-96,192 pixels = 0,0-72,144 points: the page is
    // fitted to 96 pixels wide, 124 high, centred from row 34.
    Bitmap b(120, 200, false, untouched);
    RasterDeviceContext dc = platform::MakeRasterDC(b.top(), 120, 200, b.stride(), 96, 96);
    // On success the result is the page number, here 2.
    EXPECT_EQ(Pdf2HDC(&h, &dc, 0, 0, 96, 192, 0, 2, 2, 1, 0, 0, 0, 1), 2);
    // The page is 792 x 96 / 612 = 124.2 pixels high, which leaves 67.8 of the 192 rows. Half of
    // that puts its top at 33.9.
    double scale = 96.0 / 612;
    double top = (192 - 792 * scale) / 2;
    EXPECT_PIXEL(b, 3, top + 3, blue());
    EXPECT_PIXEL(b, 150 * scale, top + (792 - 150) * scale, red());
    // Just above the page, just below it, and right of the 96-pixel rectangle, nothing may be
    // written.
    EXPECT_TRUE(b.at(48, top - 3) == untouched);
    EXPECT_TRUE(b.at(48, top + 792 * scale + 3) == untouched);
    EXPECT_TRUE(b.at(100, 100) == untouched);
    EXPECT_PIXEL(b, 48, top + 20, white()); // the page's paper

    // The second page argument must match; nothing is drawn otherwise.
    Bitmap other(120, 200, false, untouched);
    RasterDeviceContext dc2 = platform::MakeRasterDC(other.top(), 120, 200, other.stride(), 96, 96);
    // Taken before the refused calls and compared after them, so that a call which draws first and
    // fails later is noticed.
    std::vector<uint8_t> before = other.memory();
    EXPECT_EQ(Pdf2HDC(&h, &dc2, 0, 0, 96, 192, 0, 1, 2, 1, 0, 0, 0, 1), PDF_RENDER_BAD_PAGE);
    // Here the two page numbers agree but lie past the last page.
    EXPECT_EQ(Pdf2HDC(&h, &dc2, 0, 0, 96, 192, 0, 3, 3, 1, 0, 0, 0, 1), PDF_RENDER_BAD_PAGE);
    EXPECT_EQ(Pdf2HDC(nullptr, &dc2, 0, 0, 96, 192, 0, 1, 1, 1, 0, 0, 0, 1), PDF_RENDER_NULL_HANDLE);
    // The page number is subtracted from the failure code, so the result also tells which page
    // failed.
    EXPECT_EQ(Pdf2HDC(&h, nullptr, 0, 0, 96, 192, 0, 2, 2, 1, 0, 0, 0, 1), PDF_RENDER_PAGE_FAILED - 2);
    EXPECT_EQ(other.memory(), before);

    // Printing shows the annotation flagged for print only; transparency keeps what lay below.
    Bitmap printed(612, 792, false, Bgra{0, 0, 0, 255});
    RasterDeviceContext dc3 = platform::MakeRasterDC(printed.top(), 612, 792, printed.stride(), 72, 72);
    EXPECT_EQ(Pdf2HDC(&h, &dc3, 0, 0, 612, 792, 0, 1, 1, 1, 0, 1, 1, 1), 1);
    EXPECT_PIXEL(printed, 350, 792 - 550, magenta());
    EXPECT_PIXEL(printed, 400 + 60, 400, (Bgra{0, 0, 0, 255}));
    // A quarter turn puts the page's top-left corner at the top right.
    Bitmap turned(792, 612, true, untouched);
    RasterDeviceContext dc4 = platform::MakeRasterDC(turned.top(), 792, 612, turned.stride(), 72, 72);
    EXPECT_EQ(Pdf2HDC(&h, &dc4, 0, 0, 792, 612, 0, 1, 1, 0, 1, 0, 0, 1), 1);
    EXPECT_PIXEL(turned, 792 - 10, 10, blue());

    // Pdf2HDC2 takes its rectangle as points at the drawer's 92 dpi.
    Bitmap b2(200, 200, false, untouched);
    // The context claims 300 dpi to show that its own resolution plays no part: 72 x 144 points
    // become 92 x 184 pixels.
    RasterDeviceContext dc5 = platform::MakeRasterDC(b2.top(), 200, 200, b2.stride(), 300, 300);
    EXPECT_EQ(Pdf2HDC2(&h, &dc5, 1, 0, 0, 72, 144, 50, 50, 1, 1, 1, 0, 1), PDF_RENDER_DONE);
    double s2 = 92.0 / 612;
    // The page is 792 x 92 / 612 = 119.1 pixels high, so its top lies at about 32.5.
    double top2 = (184 - 792 * s2) / 2;
    EXPECT_PIXEL(b2, 3, top2 + 3, blue());
    // Column 150 lies right of the 92 pixels drawn. At 300 dpi the rectangle would be 300 pixels
    // wide and cover it.
    EXPECT_TRUE(b2.at(150, 100) == untouched);
    EXPECT_EQ(Pdf2HDC2(&h, &dc5, 3, 0, 0, 72, 144, 50, 50, 1, 1, 1, 0, 1), PDF_RENDER_BAD_PAGE);
    EXPECT_EQ(Pdf2HDC2(nullptr, &dc5, 1, 0, 0, 72, 144, 50, 50, 1, 1, 1, 0, 1), PDF_RENDER_NULL_HANDLE);
    // Without a device context this call gives the plain failure code, where Pdf2HDC subtracts the
    // page number.
    EXPECT_EQ(Pdf2HDC2(&h, nullptr, 1, 0, 0, 72, 144, 50, 50, 1, 1, 1, 0, 1), PDF_RENDER_FAILED);
}

TEST_F(RenderExports, TheCallersMatrixIsReadAsADBCHV)
{
    open(markerPdf());
    PdfBmpBuffer* context = nullptr;
    PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 0, 0);
    ASSERT_NE(context, nullptr);
    // Upright, quarter size: b = c = 0, so their order cannot matter.
    int32_t size[2] = {153, 198};
    Bitmap a(153, 198), b(153, 198);
    double m1[6] = {0.25, 0.25, 0, 0, 0, 0};
    EXPECT_EQ(PdfToBmpBuffer(context, size, a.top(), a.stride(), m1, nullptr), PDF_RENDER_DONE);
    EXPECT_PIXEL(a, 6, 6, blue());
    // A quarter turn clockwise (a 0, b -1, c 1, d 0, v 612), given as a, d, b, c, h, v.
    int32_t turnedSize[2] = {792, 612};
    Bitmap t(792, 612);
    // The page point (10, 782) goes to x = 782 and to y = 612 - 10 = 602 counted from the bottom,
    // which is pixel (782, 10). With b and c exchanged, x would be -782 and the page would fall
    // outside the bitmap.
    double m2[6] = {0, 0, -1, 1, 0, 612};
    EXPECT_EQ(PdfToBmpBuffer(context, turnedSize, t.top(), t.stride(), m2, nullptr), PDF_RENDER_DONE);
    EXPECT_PIXEL(t, 792 - 10, 10, blue());
    EXPECT_PIXEL(t, 150, 150, red());
    // A clip of the caller's own.
    const Bgra untouched{5, 5, 5, 5};
    Bitmap c(153, 198, false, untouched);
    // In page points: the red square lies inside, the blue mark near y = 767 outside.
    double clip[4] = {0, 0, 300, 300};
    EXPECT_EQ(PdfToBmpBuffer(context, size, c.top(), c.stride(), m1, clip), PDF_RENDER_DONE);
    EXPECT_TRUE(c.at(6, 6) == untouched);
    EXPECT_PIXEL(c, 150 / 4, 198 - 150 / 4, red());
    PdfToBmpBufferFree(&context);
}

TEST_F(RenderExports, ContextsAreMadeAndFreedSafely)
{
    open(markerPdf());
    // The return value is the same for success and failure throughout this test, so callers have
    // to look at the pointer to learn whether a context was made.
    EXPECT_EQ(PdfToBmpBufferInit(h.document, 1, nullptr, 1, 1, 1, 1, 0, 0), PDF_RENDER_INIT_RESULT);
    // A junk pointer that is not followed; it only shows that a failed call sets the caller's
    // pointer to null instead of leaving it alone.
    PdfBmpBuffer* context = reinterpret_cast<PdfBmpBuffer*>(0x1);
    EXPECT_EQ(PdfToBmpBufferInit(h.document, 2, &context, 1, 1, 1, 1, 0, 0), PDF_RENDER_INIT_RESULT);
    EXPECT_EQ(context, nullptr);
    context = reinterpret_cast<PdfBmpBuffer*>(0x1);
    EXPECT_EQ(PdfToBmpBufferInit(nullptr, 1, &context, 1, 1, 1, 1, 0, 0), PDF_RENDER_INIT_RESULT);
    EXPECT_EQ(context, nullptr);
    // With the gamma switch at 1 the value must be above zero. NaN is tried as well because it
    // compares false with everything, so a plain "gamma <= 0" check would let it pass.
    for (double gamma : {0.0, -1.0, std::nan("")}) {
        context = reinterpret_cast<PdfBmpBuffer*>(0x1);
        EXPECT_EQ(PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 1, gamma), PDF_RENDER_INIT_RESULT);
        EXPECT_EQ(context, nullptr) << gamma;
    }
    // Gamma belongs to the first rasteriser type only: ignored for the other.
    EXPECT_EQ(PdfToBmpBufferInit(h.document, 1, &context, 0, 1, 1, 1, 1, 0.0), PDF_RENDER_INIT_RESULT);
    // The same gamma of 0 that was refused above is accepted here, as the first argument after the
    // pointer is 0.
    EXPECT_NE(context, nullptr);
    PdfToBmpBufferFree(&context);
    // Freeing clears the caller's pointer. That makes the second call a free of null, and the
    // third passes no pointer at all.
    EXPECT_EQ(context, nullptr);
    PdfToBmpBufferFree(&context);
    PdfToBmpBufferFree(nullptr);

    // A context still held when its document is freed keeps the page it was made for.
    EXPECT_EQ(PdfToBmpBufferInit(h.document, 1, &context, 1, 1, 1, 1, 1, 2.2), PDF_RENDER_INIT_RESULT);
    ASSERT_NE(context, nullptr);
    // Freed before the context on purpose; the drawing below must work without the handle's
    // document.
    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    Bitmap b(153, 198);
    EXPECT_EQ(PdfToBmpBufferOldStyle(context, b.top(), 153, 198, 153, 198, b.stride(), 0, 0, 0, 0.25, 1, nullptr),
              PDF_RENDER_DONE);
    EXPECT_PIXEL(b, 6, 6, blue());
    PdfToBmpBufferFree(&context);
}

// The kept context plays a recording of its page for every tile; a field
// value set through the document's handle in between is drawn at once, the
// same as a fresh context draws it.
TEST_F(RenderExports, AKeptContextDrawsAFieldChangedBetweenTiles)
{
    open(kestrova::test::everyFieldTypePdf());
    // Fields are found by walking the list, and a field may have no full name, so the pointer is
    // tested before it is compared.
    PdfFieldNode* name = nullptr;
    for (PdfFieldNode* node = PdfGetFirstField(&h); node; node = node->next)
        if (node->fullName && std::u16string(node->fullName) == u"name")
            name = node;
    ASSERT_NE(name, nullptr);
    PdfBmpBuffer* kept = nullptr;
    ASSERT_EQ(PdfToBmpBufferInit(h.document, 1, &kept, 1, 1, 1, 1, 0, 0.0), PDF_RENDER_INIT_RESULT);
    ASSERT_NE(kept, nullptr);
    // Draws the same top-left 400 x 300 pixels each time, so the results can be compared whole. It
    // uses EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value.
    const auto tile = [&](PdfBmpBuffer* context) {
        Bitmap b(400, 300);
        EXPECT_EQ(PdfToBmpBufferOldStyle(context, b.top(), 800, 800, 400, 300, b.stride(), 0, 0, 0, 2.0, 1, nullptr),
                  PDF_RENDER_DONE);
        return b.memory();
    };
    const std::vector<uint8_t> before = tile(kept);
    EXPECT_EQ(tile(kept), before); // played again: the same pixels
    // The changed field has to lie within the tile, or the pixels would be equal before and after.
    ASSERT_EQ(PdfSetTextField(&h, name, "WWWWWWWW", 0), PDF_FIELD_SET);
    const std::vector<uint8_t> after = tile(kept);
    EXPECT_NE(after, before);
    // Made after the change, so it has no older recording to play and serves as the reference.
    PdfBmpBuffer* fresh = nullptr;
    ASSERT_EQ(PdfToBmpBufferInit(h.document, 1, &fresh, 1, 1, 1, 1, 0, 0.0), PDF_RENDER_INIT_RESULT);
    EXPECT_EQ(tile(fresh), after);
    PdfToBmpBufferFree(&fresh);
    PdfToBmpBufferFree(&kept);
}

// Exports that only read the document keep the kept contexts' recordings (the
// reader converts pages for its text index between tiles); exports that
// change it have them record their page again.
TEST_F(RenderExports, ALookUpKeepsTheRecordingsAndAChangeRenewsThem)
{
    open(kestrova::test::everyFieldTypePdf());
    // Reads the document's change counter directly. The tests below watch this number instead of
    // pixels, since a needless new recording would draw the same picture.
    const auto changes = [&] { return qv::core::documentObject(h.document)->changes->load(); };
    PdfFieldNode* name = nullptr;
    for (PdfFieldNode* node = PdfGetFirstField(&h); node; node = node->next)
        if (node->fullName && std::u16string(node->fullName) == u"name")
            name = node;
    ASSERT_NE(name, nullptr);

    // Taken after opening, so only what the exports do from here on is measured.
    const std::uint64_t opened = changes();
    EXPECT_EQ(PdfDocGetPageCount(&h), 1);
    uint32_t permissions = 0;
    int32_t keyBits = 0, aes = 0, revision = 0;
    EXPECT_EQ(Pdf2PowerDocGetPermissions(&h, &permissions, &keyBits, &aes, &revision), PDF_METADATA_DONE);
    PowerDoc model{};
    ASSERT_EQ(PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0), POWERDOC_DONE);
    int32_t pageResult = 0;
    EXPECT_EQ(Pdf2PowerDocPageRange(&h, &model, 1, 1, 1, 1, nullptr, &pageResult, nullptr, 0, -1, 1, 1),
              PDF_CONVERT_DONE);
    PowerDocFree(&model);
    Bitmap whole(612, 792);
    EXPECT_EQ(Pdf2BMP(&h, 1, whole.top(), 612, 792, 612, 792, whole.stride(), 0, 0, 0, 1.0, 1, 1, 1, 0, 0, 1, nullptr),
              PDF_RENDER_DONE);
    // One check covers all the calls above: the page count, the permissions, the conversion and
    // the drawing must each leave the counter alone.
    EXPECT_EQ(changes(), opened);

    ASSERT_EQ(PdfSetTextField(&h, name, "changed", 0), PDF_FIELD_SET);
    // Read again so that the rotation has to raise the counter by itself and cannot pass on the
    // field's change.
    const std::uint64_t set = changes();
    EXPECT_GT(set, opened);
    PdfRotatePage(&h, 1, 90);
    EXPECT_GT(changes(), set);
}

// A page set as one text object of many lines, as typesetters write pages:
// the kept context records its text in pieces, and every tile shows exactly
// what the page drawn directly shows in the same place.
TEST_F(RenderExports, TilesOfAPageOfOneTextObjectAreThePageDrawnDirectly)
{
    RawPdf pdf;
    // The numbers are reserved first because the objects refer to each other: the page names its
    // parent, and the parent lists the page. Their contents are set once the page's number is
    // known.
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    // The quote operator moves down one line of 13 points before it shows its text. The first line
    // therefore stands at 727 and the fiftieth at 740 - 650 = 90, still on the page.
    std::string text = "BT /F1 11 Tf 13 TL 72 740 Td\n";
    for (int line = 0; line < 50; ++line)
        text += "(Line " + std::to_string(line) + " of a page that is set as one text object, as books are) '\n";
    text += "ET\n";
    const int content = pdf.addStream("<< >>", text);
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) +
                             " /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                             "/BaseFont /Times-Roman >> >> >> /Contents " +
                             RawPdf::ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    open(pdf.bytes(catalog));

    // At this zoom a tile covers about 123 points, so tile edges cut across the lines of text in
    // both directions.
    expectTilesAreThePageDrawnDirectly(h, 0, 150.0 / 72);
}

// A page of photographs drawn smaller than their pixels (an RGB one, a grey
// one, one with a soft mask, one shown twice at two sizes) over the reader's
// tile edges: every tile of the kept context is the page drawn directly,
// turned and zoomed as the reader shows it. The second round of tiles draws
// with the scratch blocks the first one left.
TEST_F(RenderExports, TilesOfAPhotoPageAreThePageDrawnDirectly)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    std::string rgb, grey, mask;
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 600; ++x) {
            // Two channels are smooth waves and the third is the low byte of x * y, which jumps
            // between neighbours. Scaling from a slightly different position would therefore
            // change the bytes.
            rgb += {static_cast<char>(std::lround(128 + 127 * std::sin(x * 0.03))),
                    static_cast<char>(std::lround(128 + 127 * std::cos(y * 0.05))), static_cast<char>(x * y)};
            grey += static_cast<char>((x + 2 * y) & 0xFF);
            // The left half is fully opaque and the right half runs through partial values,
            // beginning with 900 & 0xFF = 132 at x = 300.
            mask += static_cast<char>(x < 300 ? 255 : (x * 3) & 0xFF);
        }
    // Shared by all the images, so it must agree with the loops above: 600 x 420 samples, with
    // three bytes each for the RGB data.
    const std::string size = "/Width 600 /Height 420 /BitsPerComponent 8 ";
    // Added before the masked photo, whose dictionary needs its object number.
    const int softMask =
        pdf.addStream("<< /Type /XObject /Subtype /Image " + size + "/ColorSpace /DeviceGray >>", mask);
    const int photo = pdf.addStream("<< /Type /XObject /Subtype /Image " + size + "/ColorSpace /DeviceRGB >>", rgb);
    const int greyPhoto =
        pdf.addStream("<< /Type /XObject /Subtype /Image " + size + "/ColorSpace /DeviceGray >>", grey);
    const int masked = pdf.addStream("<< /Type /XObject /Subtype /Image " + size + "/ColorSpace /DeviceRGB /SMask " +
                                         RawPdf::ref(softMask) + " >>",
                                     rgb);
    // Fractional positions such as 90.3 keep image edges off whole pixels. The blue rectangle is
    // painted first, below the masked photo, so that the partly transparent half has something to
    // show through. /P is placed twice, 200 and 123.4 points wide.
    const int content = pdf.addStream("<< >>", "q 200 0 0 140 90.3 540.7 cm /P Do Q\n"
                                               "q 160 0 0 112 330 520 cm /G Do Q\n"
                                               "q 0 0 1 rg 60 60 480 400 re f Q q 300 0 0 210 150 250 cm /M Do Q\n"
                                               "q 123.4 0 0 86.4 20.2 20.9 cm /P Do Q\n");
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) +
                             " /MediaBox [0 0 612 792] /Resources << /XObject << /P " + RawPdf::ref(photo) + " /G " +
                             RawPdf::ref(greyPhoto) + " /M " + RawPdf::ref(masked) + " >> >> /Contents " +
                             RawPdf::ref(content) + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    open(pdf.bytes(catalog));

    for (int round = 0; round < 2; ++round)
        for (int rotation : {0, 90, 180, 270})
            for (double zoom : {150.0 / 72, 0.9, 1.37}) {
                SCOPED_TRACE(::testing::Message() << "turned " << rotation << ", zoom " << zoom);
                // Each call makes and frees its own context, so what the second round reuses has
                // outlived the contexts of the first.
                expectTilesAreThePageDrawnDirectly(h, rotation, zoom);
            }
}
