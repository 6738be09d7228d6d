// The engine's interface as a C caller sees it (c_caller.c): the records have
// the same layout in C as in the engine, and a device context built in C is
// drawn into.
#include "platform/device_context.h"
#include "quorvel.h"
#include "render_fixtures.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

extern "C" {
// These repeat the definitions in c_caller.c by hand. C linkage carries no parameter types, so a
// mismatch would still link; change both together.
RasterDeviceContext cCallerDeviceContext(uint8_t* bits, int32_t width, int32_t height);
int32_t cCallerDrawFirstPage(PdfDocHandle* handle, uint8_t* bits, int32_t width, int32_t height);
size_t cCallerRecordSize(int record);
size_t cCallerDeviceContextOffset(int field);
}

using namespace kestrova::test;

TEST(CInterface, RecordsHaveTheSameLayoutInC)
{
    // The order must follow the case numbers of cCallerRecordSize: index 3 is PdfFieldNode on both
    // sides. An entry without a case there gets size 0 and fails, but a case added only in C goes
    // unnoticed.
    const struct {
        const char* name;
        size_t size;
    } records[] = {
        {"RasterDeviceContext", sizeof(RasterDeviceContext)},
        {"PdfDocHandle", sizeof(PdfDocHandle)},
        {"PdfFontListEntry", sizeof(PdfFontListEntry)},
        {"PdfFieldNode", sizeof(PdfFieldNode)},
        {"PdfButtonFieldInfo", sizeof(PdfButtonFieldInfo)},
        {"PdfTextFieldInfo", sizeof(PdfTextFieldInfo)},
        {"PdfChoiceFieldInfo", sizeof(PdfChoiceFieldInfo)},
        {"PowerDoc", sizeof(PowerDoc)},
        {"PowerDocPage", sizeof(PowerDocPage)},
        {"PowerDocTextRun", sizeof(PowerDocTextRun)},
        {"PowerDocAnnot", sizeof(PowerDocAnnot)},
        {"PowerDocAnnotDetail", sizeof(PowerDocAnnotDetail)},
        {"PowerDocPageInfo", sizeof(PowerDocPageInfo)},
        {"PowerDocBookmark", sizeof(PowerDocBookmark)},
        {"PdfMatrix", sizeof(PdfMatrix)},
    };
    for (int i = 0; i < static_cast<int>(std::size(records)); ++i)
        EXPECT_EQ(cCallerRecordSize(i), records[i].size) << records[i].name;

    // Equal sizes would not reveal two swapped fields of the same type, so the offsets are
    // compared too, in the order of the C switch.
    const size_t offsets[] = {offsetof(RasterDeviceContext, Bits),   offsetof(RasterDeviceContext, Width),
                              offsetof(RasterDeviceContext, Height), offsetof(RasterDeviceContext, Stride),
                              offsetof(RasterDeviceContext, DpiX),   offsetof(RasterDeviceContext, DpiY)};
    for (int i = 0; i < static_cast<int>(std::size(offsets)); ++i)
        EXPECT_EQ(cCallerDeviceContextOffset(i), offsets[i]) << "field " << i;
}

TEST(CInterface, ADeviceContextBuiltInCIsTheOneThePlatformBuilds)
{
    // Four bytes a pixel, 8 pixels by 2 rows: the C side sets a stride of 4 * 8 = 32 bytes.
    uint8_t pixels[4 * 8 * 2] = {};
    RasterDeviceContext fromC = cCallerDeviceContext(pixels, 8, 2);
    RasterDeviceContext fromPlatform = platform::MakeRasterDC(pixels, 8, 2, 32, 96, 96);
    // The pointers themselves are compared: both contexts must refer to the caller's pixels, not
    // to a copy.
    EXPECT_EQ(fromC.Bits, fromPlatform.Bits);
    EXPECT_EQ(fromC.Width, fromPlatform.Width);
    EXPECT_EQ(fromC.Height, fromPlatform.Height);
    EXPECT_EQ(fromC.Stride, fromPlatform.Stride);
    EXPECT_EQ(fromC.DpiX, fromPlatform.DpiX);
    EXPECT_EQ(fromC.DpiY, fromPlatform.DpiY);
    EXPECT_TRUE(platform::IsUsableDC(&fromC));
}

TEST(CInterface, ACCallerDrawsIntoItsDeviceContext)
{
    // The library is started before the document is opened, and the document is freed before the
    // library is terminated.
    ASSERT_EQ(PdfInit(), PDF_INIT_DONE);
    kestrova::test::TempFolder dir;
    std::string path = dir.file("page.pdf");
    kestrova::test::writeFile(path, markerPdf());
    const std::u16string p = kestrova::test::u16Path(path);
    PdfDocHandle h{};
    ASSERT_EQ(PdfDocInit(&h, p.c_str(), 0, nullptr, 1), PDF_OPEN_DONE);

    // The whole page at 1:1: the red square (100,100)-(200,200) of user space
    // lies at rows 592 to 692 from the top.
    Bitmap b(612, 792);
    // The C helper lowers the context from 96 to 72 dpi, so 612 x 792 pixels hold the page at one
    // pixel per point.
    EXPECT_EQ(cCallerDrawFirstPage(&h, b.top(), 612, 792), 1);
    // User space counts y upwards and the bitmap counts rows downwards: y 150 is row 792 - 150 =
    // 642, the middle of the square.
    EXPECT_TRUE(near(b.at(150, 792 - 150), red())) << describe(b.at(150, 792 - 150));
    // Row 20, column 20 lies well outside the square, so a fill that spread too far would show
    // here.
    EXPECT_TRUE(near(b.at(20, 20), blue())) << describe(b.at(20, 20));

    EXPECT_EQ(PdfDocFree(&h), PDF_DOC_DONE);
    PdfTerminate();
}
