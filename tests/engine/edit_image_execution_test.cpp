// Image changes through the change-list exports, as a caller makes them:
// records of the image family copied from the walker's image records,
// PdfEditExecuteChangeList, and the saved file. Redaction leaves no redacted
// byte in the file (also when the caller asks for an incremental save), and
// new pixels in place reach every page that shows the image while a copy
// changes only the page edited.
#include "edit_session.h"
#include "image_fixtures.h"

#include "quorvel/edit.h"
#include "support/mupdf_fixtures.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kestrova::test;
namespace tk = qv::toolkit;

namespace {

// Bytes that occur nowhere else: no two rows alike, no zeros.
std::string secretPixels(int width, int height)
{
    // The sample at k is (k * 37 + 11) % 251 + 1, so values run from 1 to 251: k = 0 gives 12, k =
    // 1 gives 49, k = 7 gives 20. Since 251 is prime, the sequence repeats only after 251 bytes,
    // far more than the 48 bytes of a 16-pixel RGB row, so a row found in a stream can't be
    // mistaken for another one.
    std::string out;
    for (int k = 0; k < width * height * 3; ++k)
        out += static_cast<char>((k * 37 + 11) % 251 + 1);
    return out;
}

// Holds one edit session at a time. Records returned by page() and image() belong to that
// session's page, so they go stale as soon as open() is called again or the test is torn down.
class EditImageExecution : public EngineTest {
protected:
    void open(const std::string& pdf, int pageNumber = 1)
    {
        // The new session is fully built before the assignment destroys the previous one. Each has
        // its own folder object, so the same file name inside them doesn't clash.
        session = std::make_unique<EditSession>(pdf, pageNumber);
        ASSERT_EQ(session->result, 1);
    }
    void TearDown() override
    {
        // The session goes first, so the page edit and its document are released while what
        // EngineTest set up is still in place.
        session.reset();
        EngineTest::TearDown();
    }
    PdfEditPage* page() { return session->page; }
    // Counts from 0 in the order of the walker's image records; at() throws when the page has
    // fewer images.
    PdfEditImage* image(size_t k) { return session->all<PdfEditImage>(PDF_EDIT_KIND_IMAGE).at(k); }
    PdfEditElement* add(void* record)
    {
        // The cast relies on each caller record starting with the common element header. The tests
        // keep their records alive until PdfEditExecuteChangeList has returned.
        return PdfEditAddToChangeList(session->handle(), page(), &page()->changeList,
                                      static_cast<PdfEditElement*>(record));
    }
    // A caller's record of `Record`'s kind for the walker's image `target`.
    template <class Record>
    Record about(const PdfEditImage* target, uint16_t kind, uint32_t flags)
    {
        // Works only for a Record that begins with the layout of PdfEditImage: that prefix is
        // copied from the walker's record and whatever follows it stays zero for the test to fill
        // in.
        Record r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, target, sizeof(PdfEditImage));
        PdfEditImage& i = reinterpret_cast<PdfEditImage&>(r);
        // The copy brought the walker's header along, so kind, size and flags are replaced here.
        // The flags are assigned, not added to the old ones, while other header fields such as
        // form keep the walker's values.
        i.header.kind = kind;
        i.header.size = sizeof r;
        i.header.flags = PDF_EDIT_CALLER_BUILT | flags;
        return r;
    }
    static PdfEditRect rectangle(double x1, double y1, double x2, double y2)
    {
        // header.form stays null here, so a test that needs the rectangle tied to a form sets it
        // afterwards.
        PdfEditRect r{};
        r.header.kind = PDF_EDIT_KIND_RECT;
        r.header.size = sizeof r;
        r.header.flags = PDF_EDIT_CALLER_BUILT;
        r.style = 0; // no paint: the rectangle only names the area
        r.rect = {x1, y1, x2, y2};
        return r;
    }
    static PdfImageEncodeOptions lossless()
    {
        PdfImageEncodeOptions o{};
        o.bilevelMethod = 2;
        o.grayMethod = 4;
        o.colorMethod = 7;
        o.stencilMethod = 11;
        o.softMaskMethod = 13;
        return o;
    }

    std::unique_ptr<EditSession> session;
};

} // namespace

// Hides two rows of a 16 by 6 image under a very thin rectangle and then looks for their bytes in
// the saved file, both as stream data and as raw file bytes. It runs once with the image changed
// in place and once with a copy.
TEST_F(EditImageExecution, RedactedBytesAreGoneFromTheSavedFile)
{
    const int width = 16;
    const int height = 6;
    const std::string samples = secretPixels(width, height);
    for (int32_t inPlace : {1, 0}) {
        SCOPED_TRACE(inPlace ? "in place" : "a copy");
        ImagePdf pdf;
        const int im = pdf.image("/Width 16 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter "
                                 "/ASCIIHexDecode",
                                 [&] {
                                     // Writes the samples as hex text, high digit first: the first
                                     // sample, 12, becomes "0C". The unsigned char matters,
                                     // because samples above 127 would otherwise give a negative
                                     // index. The closing ">" ends the ASCIIHex data.
                                     static const char* hex = "0123456789ABCDEF";
                                     std::string h;
                                     for (unsigned char ch : samples) {
                                         h += hex[ch >> 4];
                                         h += hex[ch & 15];
                                     }
                                     return h + ">";
                                 }());
        // The image is 160 by 60 at (20, 20), so each of its 6 rows is 10 high and row 0 lies at
        // the top, from 70 to 80. Row 1 covers 60 to 70 and row 2 covers 50 to 60.
        pdf.page(drawImage(im, 160, 60, 20, 20));
        open(pdf.bytes());

        auto r = about<PdfEditRedaction>(image(0), PDF_EDIT_KIND_REDACTION, PDF_EDIT_CHANGE_RECTANGLES);
        r.inPlace = inPlace;
        r.encodeOptions = lossless();
        // It reaches just 0.1 into row 1 and 0.1 into row 2, yet both rows must vanish completely:
        // a pixel that is touched at all counts as covered. Its x range, 0 to 200, spans the
        // image's whole width.
        PdfEditRect thin = rectangle(0, 59.9, 200, 60.1); // the edge between rows 1 and 2
        thin.header.form = image(0)->header.form;         // rectangles belong to the page's content
        ASSERT_TRUE(add(&r));
        ASSERT_TRUE(add(&thin));
        ASSERT_EQ(PdfEditExecuteChangeList(session->handle(), page()), PDF_EDIT_DONE);
        EXPECT_GT(page()->changeRect.x2, 0);

        // The caller asks for an incremental save; the file is written whole.
        TempFolder dir;
        const std::string path = dir.file("redacted.pdf");
        ASSERT_EQ(PdfDocSaveToFile(session->handle(), u16Path(path).c_str(), PDF_SAVE_INCREMENTAL), PDF_DOC_DONE);
        const std::string saved = readFile(path);
        tk::Document reopened = tk::Document::openFile(path);
        const std::string row1 = samples.substr(1 * width * 3, width * 3);
        const std::string row2 = samples.substr(2 * width * 3, width * 3);
        const std::string row3 = samples.substr(3 * width * 3, width * 3);
        // Row 3 is outside the rectangle and must survive. Without this check the test would also
        // pass on a file that had lost the image altogether.
        bool keptRowFound = false;
        // Object 0 is the head of the free list in a PDF, so the search starts at 1.
        for (int num = 1; num < reopened.objectCount(); ++num) {
            const tk::Obj ref = reopened.reference(num);
            if (!ref.isStream())
                continue;
            const std::string data = ref.streamBytes();
            EXPECT_EQ(data.find(row1), std::string::npos) << "object " << num;
            EXPECT_EQ(data.find(row2), std::string::npos) << "object " << num;
            keptRowFound = keptRowFound || data.find(row3) != std::string::npos;
        }
        EXPECT_TRUE(keptRowFound);
        // Looks at the file's raw bytes too, which also covers data that no object refers to any
        // more. The first 24 bytes are 8 pixels of row 1.
        EXPECT_EQ(saved.find(row1.substr(0, 24)), std::string::npos);
        // The source held the samples as hex text, which the binary searches above can't match, so
        // the name of its filter is used to show that it is gone.
        EXPECT_EQ(saved.find("ASCIIHexDecode"), std::string::npos) << "the original stream is gone";
    }
}

// Two pages draw the same image object and only page 1 is edited. Whether page 2 shows the new
// pixels tells a change in place from a change on a copy.
TEST_F(EditImageExecution, NewPixelsInPlaceOrOnACopy)
{
    ImagePdf pdf;
    const int shared = pdf.image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\x20");
    pdf.page(drawImage(shared, 80, 40, 10, 20));
    pdf.page(drawImage(shared, 50, 50, 0, 0));
    const std::string bytes = pdf.bytes();
    const std::string fresh = "\x70\x80";
    for (int32_t inPlace : {1, 0}) {
        SCOPED_TRACE(inPlace ? "in place" : "a copy");
        // Opens the untouched bytes again, so the second round doesn't start from the first
        // round's pixels.
        open(bytes);
        auto r = about<PdfEditImageChange>(image(0), PDF_EDIT_KIND_IMAGE_DATA, PDF_EDIT_CHANGE_REWRITE);
        r.inPlace = inPlace;
        r.encodeDepth = 8;
        r.encodeOptions = lossless();
        // The record only points at the pixels, so `fresh` has to outlive the execution. Two bytes
        // are one row of two gray pixels at depth 8.
        r.newPixels = fresh.data();
        r.newPixelsSize = 2;
        ASSERT_TRUE(add(&r));
        ASSERT_EQ(PdfEditExecuteChangeList(session->handle(), page()), PDF_EDIT_DONE);

        // Reads the page's content afresh and follows the image object it names now, so a copy is
        // found under its new number. Gives the first sample, 0 to 255, or -1 when there is no
        // image or no pixel data.
        auto firstPixel = [&](int pageNumber) {
            tk::ContentReader reader;
            reader.beginPage(session->doc(), session->doc().pageObject(pageNumber));
            while (const tk::Element* e = reader.next())
                if (e->type() == tk::ElementType::Image) {
                    PdfEditImageExtraction x{};
                    PdfImageExtractBySDFObjNum(session->handle(), e->image().xobject.num(), &x);
                    // The bytes are taken into a vector before freeBlocks releases the
                    // extraction's blocks.
                    const std::vector<uint8_t> px = blockBytes(x.data.pixels);
                    freeBlocks(x.data);
                    return px.empty() ? -1 : int(px[0]);
                }
            return -1;
        };
        EXPECT_EQ(firstPixel(1), 0x70);
        EXPECT_EQ(firstPixel(2), inPlace ? 0x70 : 0x10);
    }
}

// The two rows of the image-operation table that place the image another
// operation recorded: now (0x40, 0x200, 0x1000) and at the end of the
// content (0x20, 0x200, 0x2000 without 0x80). The image lands where the
// operation's matrix says, in the saved file too.
TEST_F(EditImageExecution, AReferencedImageIsPlacedNowOrAtTheEnd)
{
    ImagePdf pdf;
    const int red = pdf.image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\xFF\x00\x00");
    pdf.page(drawImage(red, 20, 20, 10, 10));
    struct Case {
        const char* what;
        uint32_t optionBits;
    };
    const Case cases[] = {
        {"placed now", 0x2 | 0x40 | 0x200 | 0x1000},
        {"placed at the end", 0x2 | 0x20 | 0x200 | 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(pdf.bytes());
        // The operation the placement refers to recorded the image's number.
        auto recorded = about<PdfEditImageOperation>(image(0), PDF_EDIT_KIND_IMAGE_OPERATION, 0);
        // `recorded` is never put on the change list; the placement reaches it through ref alone,
        // so it must stay alive until the list has been executed.
        recorded.objNum = red;
        auto q = about<PdfEditImageOperation>(image(0), PDF_EDIT_KIND_IMAGE_OPERATION, PDF_EDIT_CHANGE_IMAGE_OPERATION);
        q.ref = &recorded;
        q.optionBits = c.optionBits;
        // Scale 40 and offset 120 put the unit square of the image at 120 to 160 in both
        // directions, clear of the page's own drawing at 10 to 30.
        q.placeMatrix = PdfMatrix{};
        q.placeMatrix.a = 40;
        q.placeMatrix.d = 40;
        q.placeMatrix.h = 120;
        q.placeMatrix.v = 120;
        ASSERT_TRUE(add(&q));
        ASSERT_EQ(PdfEditExecuteChangeList(session->handle(), page()), PDF_EDIT_DONE);

        TempFolder dir;
        const std::string path = dir.file("placed.pdf");
        ASSERT_EQ(PdfDocSaveToFile(session->handle(), u16Path(path).c_str(), PDF_SAVE_FULL), PDF_DOC_DONE);
        const tk::Document reopened = tk::Document::openFile(path);
        const RgbImage shown = renderPageRgb(reopened, 0, 72);
        ASSERT_EQ(shown.width, 200);
        // Rendered rows run from the top down while PDF coordinates run up, so y is flipped. For a
        // page 200 high, (140, 140) is row 59, and its red byte is at (59 * 200 + 140) * 3 =
        // 35820.
        auto rgbAt = [&](int x, int yFromBottom) {
            const size_t k = (static_cast<size_t>(shown.height - 1 - yFromBottom) * shown.width + x) * 3;
            return std::vector<int>{shown.rgb[k], shown.rgb[k + 1], shown.rgb[k + 2]};
        };
        EXPECT_EQ(rgbAt(140, 140), (std::vector<int>{255, 0, 0})) << "the placed image";
        EXPECT_EQ(rgbAt(20, 20), (std::vector<int>{255, 0, 0})) << "the page's own drawing";
        // A point between the two squares stays white, so the placed image hasn't been stretched
        // over the page.
        EXPECT_EQ(rgbAt(100, 100), (std::vector<int>{255, 255, 255}));
    }
}
