// Page coordinates agree with MuPDF's own view of a page: turned upside down
// (y down from the top), they are the transformation MuPDF draws pages with,
// for every rotation and for crop boxes away from the origin.
#include "support/raw_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/page_coordinates.h"
#include "toolkit/private/mupdf_call.h"

#include <gtest/gtest.h>

#include <string>

namespace tk = qv::toolkit;
using kestrova::test::RawPdf;

namespace {

class ToolkitPageCoordinates : public kestrova::test::ToolkitTest {};

tk::Document onePage(const std::string& entries)
{
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " " + entries + " >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return tk::Document::openMemory(pdf.bytes(catalog));
}

} // namespace

TEST_F(ToolkitPageCoordinates, TurnedUpsideDownTheyAreMuPdfsPageTransform)
{
    // The boxes cover a page at the origin, a crop box inside the media box, and a media box that
    // starts at negative coordinates.
    const char* boxes[] = {"/MediaBox [0 0 600 800]", "/MediaBox [0 0 600 800] /CropBox [100 50 400 500]",
                           "/MediaBox [-20 -30 580 770]"};
    for (const char* box : boxes) {
        for (int rotation : {0, 90, 180, 270}) {
            tk::Document doc = onePage(std::string(box) + " /Rotate " + std::to_string(rotation));
            tk::Obj page = doc.pageObject(1);
            // The last argument asks for the frame as the page is shown, with /Rotate applied;
            // MuPDF's transform includes the rotation too.
            tk::PageFrame frame = tk::pageFrame(page, tk::PageFrameBox::Crop, true);
            pdf_obj* raw = page.raw();
            // MuPDF fills in the media rectangle along with the matrix; only the matrix is
            // compared.
            fz_matrix ctm = tk::call([&](fz_context* c) {
                fz_rect media;
                fz_matrix m;
                pdf_page_obj_transform(c, raw, &media, &m);
                return m;
            });
            // Maps y to height - y: on an unrotated page 800 high, the bottom edge at 0 goes to
            // 800 and the top edge to 0. The height is that of the turned frame, so for 90 and 270
            // it is the box's width.
            tk::Matrix flip{1, 0, 0, -1, 0, frame.height};
            // The page transform comes first and the flip second, since the flip works in frame
            // coordinates.
            tk::Matrix ours = frame.fromUser * flip;
            std::string what = std::string(box) + " rotated " + std::to_string(rotation);
            EXPECT_NEAR(ours.a, ctm.a, 1e-4) << what;
            EXPECT_NEAR(ours.b, ctm.b, 1e-4) << what;
            EXPECT_NEAR(ours.c, ctm.c, 1e-4) << what;
            EXPECT_NEAR(ours.d, ctm.d, 1e-4) << what;
            // The offsets get a wider tolerance than the other members because MuPDF's matrix
            // holds single precision values, and these run into the hundreds.
            EXPECT_NEAR(ours.e, ctm.e, 1e-3) << what;
            EXPECT_NEAR(ours.f, ctm.f, 1e-3) << what;
            // Taking the frame's origin to user space and back must return it, which checks that
            // the two matrices are inverses there.
            tk::Point origin = frame.toUser.apply({0, 0});
            tk::Point back = frame.fromUser.apply(origin);
            EXPECT_NEAR(back.x, 0, 1e-9) << what;
            EXPECT_NEAR(back.y, 0, 1e-9) << what;
        }
    }
}

TEST_F(ToolkitPageCoordinates, TheMediaBoxFrameStartsAtTheMediaBox)
{
    tk::Document doc = onePage("/MediaBox [0 0 600 800] /CropBox [100 50 400 500] /Rotate 90");
    // With the last argument false, /Rotate 90 is ignored: the rotation reads 0 and the sides stay
    // 600 by 800.
    tk::PageFrame media = tk::pageFrame(doc.pageObject(1), tk::PageFrameBox::Media, false);
    EXPECT_EQ(media.width, 600);
    EXPECT_EQ(media.height, 800);
    EXPECT_EQ(media.rotation, 0);
    // The media box starts at the origin, so the frame's origin is user (0, 0) and not the crop
    // box's corner (100, 50).
    tk::Point origin = media.toUser.apply({0, 0});
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    tk::PageFrame crop = tk::pageFrame(doc.pageObject(1), tk::PageFrameBox::Crop, true);
    // The crop box is 300 wide and 450 high; the quarter turn swaps the sides.
    EXPECT_EQ(crop.width, 450);
    EXPECT_EQ(crop.height, 300);
    // The shown lower left corner of a page turned a quarter clockwise is the
    // crop box's lower right corner.
    tk::Point corner = crop.toUser.apply({0, 0});
    EXPECT_NEAR(corner.x, 400, 1e-9);
    EXPECT_NEAR(corner.y, 50, 1e-9);
}
