// The image element rewrite, run the way the change-list writer runs it: the
// page's content is copied element by element and the image a record names is
// handed to the rewrite. Deletion, new state, mask operations in place and on
// copies, new pixels, colour keys, image operations with exchanged numbers,
// and redaction (pixels under thin, half and whole rectangles, rotated
// images, masks, and no redacted byte left in the saved file).
#include "engine_matrix.h"
#include "form_handle.h"
#include "image_fixtures.h"

#include "edit/image_element_rewrite.h"
#include "edit/image_extraction.h"
#include "quorvel/edit.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"
#include "toolkit/document_save.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using kestrova::test::bitRows;
using kestrova::test::blockBytes;
using kestrova::test::drawImage;
using kestrova::test::FormHandle;
using kestrova::test::ImagePdf;
using kestrova::test::kGray1;
using kestrova::test::kGray8;
using kestrova::test::kRgb8;
using kestrova::test::pixelAt;
using kestrova::test::RawPdf;
using kestrova::test::Rgba;
namespace tk = qv::toolkit;
namespace edit = qv::edit;
using kestrova::test::engineMatrix;

namespace {

// `width` x `height` RGB samples, each pixel a colour of its own (no black, no gray).
std::string distinctPixels(int width, int height)
{
    // The formulas give expected values directly: pixel (1, 0) is 49, 50, 199. The first byte
    // stays below 256 up to 24 columns, more than the tests here use.
    std::string out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            out += static_cast<char>(40 + x * 9);
            out += static_cast<char>(50 + y * 7);
            out += static_cast<char>(200 - x - y);
        }
    return out;
}

PdfImageEncodeOptions lossless()
{
    // Fields not named here stay zero. The tests compare samples for equality after encoding and
    // extraction, so a method that alters samples would break them.
    PdfImageEncodeOptions o{};
    o.bilevelMethod = 2;
    o.grayMethod = 4;
    o.colorMethod = 7;
    o.stencilMethod = 11;
    o.softMaskMethod = 13;
    return o;
}

// Runs one rewrite against a freshly parsed file. A test calls open(), fills a record, passes it
// to list(), points the cursor slots at the same record and then calls rewrite(); images() and
// paths() read the page back afterwards. The order matters because open() replaces the cursor and
// clears the page, which drops whatever list and slots were set before it.
class ImageRewrite : public kestrova::test::EngineTest {
protected:
    void open(ImagePdf& pdf)
    {
        // The file is parsed anew at each call, so one ImagePdf can serve several cases without a
        // case seeing the changes of the one before. Object numbers stay the same between calls,
        // and tests compare against them.
        handle = std::make_unique<FormHandle>(pdf.bytes(), false);
        std::memset(&page, 0, sizeof page);
        // Matches the default page size of ImagePdf::page(). Changes made in place are expected to
        // report this box, hence the checks for 200 further down.
        page.mediaBox = {0, 0, 200, 200};
        cursor = edit::PdfEditChangeCursor();
    }
    void TearDown() override
    {
        // The document goes before the base fixture tears down its own state.
        handle.reset();
        EngineTest::TearDown();
    }
    tk::Document& doc() { return handle->doc(); }

    // The list the cursor walks, standing at `position`; the slots stay as set.
    void list(std::vector<PdfEditElement*> entries, uint32_t position = 0)
    {
        // The cursor keeps a raw pointer into this vector, so the entries live in the fixture and
        // not in the argument. The records they point to belong to the test and must outlive
        // rewrite().
        entries_ = std::move(entries);
        cursor.listBuffer = entries_.data();
        cursor.listLength = uint32_t(entries_.size());
        cursor.position = position;
        // A position outside the list throws here instead of leaving the cursor on a stray entry.
        cursor.entry = entries_.at(position);
    }

    // Copies page `n`'s content, handing its `ordinal`-th image to the rewrite.
    bool rewrite(int ordinal, int n = 1)
    {
        // Reads the page and writes its replacement at the same time. Elements other than the
        // chosen image are copied unchanged; the chosen one reaches the page again only if the
        // rewrite writes it. If the page has fewer images than the ordinal, the content is simply
        // copied and the result is true.
        tk::ContentReader reader;
        const tk::Obj pageObject = doc().pageObject(n);
        reader.beginPage(doc(), pageObject);
        tk::ContentWriter writer(doc());
        writer.beginOnPage(pageObject, tk::ContentWriter::Placement::Replace);
        std::vector<std::function<void()>> deferred;
        edit::ImageRewriteContext c;
        c.doc = &doc();
        c.page = &page;
        c.cursor = &cursor;
        // Only elements that the rewrite itself writes are counted. Copies made by the loop below
        // go straight to the writer, so writtenCount stays 0 after a deletion even when other
        // content remains.
        c.write = [&](const tk::Element& e) {
            writer.writeElement(e);
            ++page.writtenCount;
        };
        // Changes the rewrite asks to postpone are collected here and run once the new content is
        // in place, while the reader no longer needs the old objects.
        c.defer = [&](std::function<void()> change) { deferred.push_back(std::move(change)); };
        int seen = 0;
        bool ok = true;
        while (const tk::Element* e = reader.next()) {
            const bool image = e->type() == tk::ElementType::Image || e->type() == tk::ElementType::InlineImage;
            // The counter moves for images alone, since the left side of the condition is tested
            // first. Inline images and image XObjects share one numbering that starts at 1.
            if (image && ++seen == ordinal) {
                ok = edit::rewriteImageElement(c, *e, e->type() == tk::ElementType::InlineImage, imageMatching);
                // The original element is dropped whatever the rewrite decided, which is how a
                // record without operation bits makes its image disappear.
                continue;
            }
            writer.writeElement(*e);
        }
        reader.end();
        // On failure the writer is not ended and the deferred changes are discarded. Tests of
        // failing records rely on this when they find the image as it was.
        if (!ok)
            return false;
        writer.endOnPage();
        for (auto& change : deferred)
            change();
        return true;
    }

    // The image elements page `n` draws now.
    std::vector<tk::Element> images(int n = 1)
    {
        // Reads the page afresh, so it shows the result of the last rewrite. The elements are
        // returned by value and used after this reader is gone. Inline images are included, which
        // lets a test tell by the type whether one became an XObject.
        tk::ContentReader reader;
        reader.beginPage(doc(), doc().pageObject(n));
        std::vector<tk::Element> out;
        while (const tk::Element* e = reader.next())
            if (e->type() == tk::ElementType::Image || e->type() == tk::ElementType::InlineImage)
                out.push_back(*e);
        return out;
    }
    std::vector<tk::Element> paths(int n = 1)
    {
        tk::ContentReader reader;
        reader.beginPage(doc(), doc().pageObject(n));
        std::vector<tk::Element> out;
        while (const tk::Element* e = reader.next())
            if (e->type() == tk::ElementType::Path)
                out.push_back(*e);
        return out;
    }

    // The pixels of an image element.
    static std::vector<uint8_t> pixels(const tk::Element& e, PdfImageData* info = nullptr)
    {
        // Extracts into a zeroed structure and returns the pixels as a copy, four bytes each. A
        // failed extraction is recorded as a test failure but does not stop the function.
        PdfEditImageExtraction x{};
        EXPECT_TRUE(edit::PdfImageExtractFromElement(e, &x));
        std::vector<uint8_t> px = blockBytes(x.data.pixels);
        // Copied before the blocks are freed, so the handles inside it are stale on return.
        // Callers may use plain values such as hasMask; a test that needs the mask's bytes has to
        // extract again.
        if (info)
            *info = x.data;
        kestrova::test::freeBlocks(x.data);
        return px;
    }

    // The open document; replaced by each open().
    std::unique_ptr<FormHandle> handle;
    // Collects what the rewrite reports: the changed rectangles and the number of elements
    // written.
    PdfEditPage page{};
    edit::PdfEditChangeCursor cursor;
    // Passed to the rewrite, which can clear it. open() does not set it back, so a test that
    // checks it sets it first.
    bool imageMatching = true;

private:
    // Storage behind cursor.listBuffer.
    std::vector<PdfEditElement*> entries_;
};

// An image record naming image `ordinal`, of `kind`, placed at (10, 20) 80 x 40.
template <class Record>
Record imageRecord(uint16_t kind, uint32_t flags, uint32_t imageFlags, uint32_t width, uint32_t height)
{
    // Works for a plain PdfEditImage and for the larger records that begin with one: the cast
    // below needs the image part at offset 0. Clearing the whole record leaves the fields a test
    // does not set at zero, so inPlace is 0, meaning a copy, unless a test says otherwise.
    Record r;
    std::memset(&r, 0, sizeof r);
    PdfEditImage& i = reinterpret_cast<PdfEditImage&>(r);
    i.header.kind = kind;
    i.header.flags = flags;
    // The size of the full record, not of its image part.
    i.header.size = sizeof r;
    i.imageFlags = imageFlags;
    // Fixed at 1 even where a test rewrites the second or third image; the choice is made by the
    // argument of rewrite().
    i.ordinal = 1;
    i.width = width;
    i.height = height;
    i.ctm = engineMatrix(80, 0, 0, 40, 10, 20);
    i.gstateCtm = i.ctm;
    // The box of the matrix above: 10 + 80 = 90 and 20 + 40 = 60. Tests that place the image
    // elsewhere must replace both the matrix and the box.
    i.bbox = {10, 20, 90, 60};
    return r;
}

} // namespace

// Takes the four outcomes of a plain image record in turn: removed, drawn with another opacity,
// drawn at another place, and no operation at all. The page also holds a filled rectangle, which
// shows that neighbouring content survives.
TEST_F(ImageRewrite, DeleteNewTransformAndTransparency)
{
    ImagePdf pdf;
    const int im = pdf.image("/Width 2 /Height 1 " + kRgb8, distinctPixels(2, 1));
    pdf.page(drawImage(im, 80, 40, 10, 20) + "0 0 1 rg 0 0 5 5 re f\n");
    open(pdf);

    auto deleted = imageRecord<PdfEditImage>(PDF_EDIT_KIND_IMAGE, edit::kImageDelete, 0, 2, 1);
    list({&deleted.header});
    cursor.image = &deleted;
    ASSERT_TRUE(rewrite(1));
    EXPECT_TRUE(images().empty());
    EXPECT_EQ(paths().size(), 1u) << "the rest of the content stays";
    // The changed area is the box of the record, 10 to 90 across and 20 to 60 up, and is reported
    // in both rectangles.
    EXPECT_EQ(page.changeRect.x2, 90);
    EXPECT_EQ(page.changeRectCopy.y2, 60);
    EXPECT_EQ(page.writtenCount, 0u) << "the rewrite writes nothing";

    open(pdf);
    // The transparency travels in the top byte of the image flags. 128 of 255 is how much shows
    // through, so the fill opacity becomes 1 - 128/255, about 0.498.
    auto faded = imageRecord<PdfEditImage>(PDF_EDIT_KIND_IMAGE, edit::kImageChanged | edit::kImageNewTransparency,
                                           128u << 24, 2, 1);
    list({&faded.header});
    cursor.image = &faded;
    ASSERT_TRUE(rewrite(1));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_NEAR(images()[0].gstate().fillOpacity, 1 - 128 / 255.0, 1e-3);

    open(pdf);
    auto moved =
        imageRecord<PdfEditImage>(PDF_EDIT_KIND_IMAGE, edit::kImageChanged | edit::kImageNewTransform, 0, 2, 1);
    // The new placement is read from gstateCtm while ctm keeps the old one. An image 20 wide and
    // 10 high at (100, 100) ends at y = 110.
    moved.gstateCtm = engineMatrix(20, 0, 0, 10, 100, 100);
    list({&moved.header});
    cursor.image = &moved;
    ASSERT_TRUE(rewrite(1));
    ASSERT_EQ(images().size(), 1u);
    const std::optional<tk::Rect> box = images()[0].bbox();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->x0, 100, 1e-3);
    EXPECT_NEAR(box->y1, 110, 1e-3);
    EXPECT_EQ(page.writtenCount, 1u);

    open(pdf);
    auto nothing = imageRecord<PdfEditImage>(PDF_EDIT_KIND_IMAGE, 0, 0, 2, 1);
    list({&nothing.header});
    cursor.image = &nothing;
    ASSERT_TRUE(rewrite(1)) << "a record without operation bits writes nothing and succeeds";
    EXPECT_TRUE(images().empty());
}

// Inverts or removes the three kinds of mask an image can carry: a stencil, a soft mask and a
// colour key. The cases differ in whether the image object is changed under its own number or a
// changed copy is drawn and the original left alone.
TEST_F(ImageRewrite, MaskOperationsInPlaceAndOnCopies)
{
    ImagePdf pdf;
    // Masks are added with stream() and not image(), which keeps them out of the page's XObject
    // resources; they are reached only through the image that refers to them.
    const int stencil = pdf.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true "
                                   "/Decode [1 0] >>",
                                   bitRows({"#."}));
    // The length is given because the first sample is a zero byte, which would otherwise end the
    // string.
    const int soft = pdf.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 " + kGray8 + " >>",
                                std::string("\x00\x40", 2));
    const int masked =
        pdf.image("/Width 2 /Height 1 " + kRgb8 + " /Mask " + RawPdf::ref(stencil), distinctPixels(2, 1));
    const int softened =
        pdf.image("/Width 2 /Height 1 " + kRgb8 + " /SMask " + RawPdf::ref(soft), distinctPixels(2, 1));
    // Of the two samples, 15 lies inside the key range 10 to 20 and 64 lies outside it.
    const int keyed = pdf.image("/Width 2 /Height 1 " + kGray8 + " /Mask [10 20]", "\x0F\x40");
    pdf.page(drawImage(masked, 80, 40, 10, 20) + drawImage(softened, 80, 40, 10, 100) +
             drawImage(keyed, 80, 40, 100, 20));

    const uint32_t invert = edit::kImageChanged | edit::kImageInvert;
    const uint32_t maskedFlags = PDF_EDIT_IMAGE_MASKED;
    // The flags select the operation, while imageFlags are what the record says about the image.
    // The record's word counts: the case "not masked" uses an image that does have a /Mask and is
    // still refused.
    struct Case {
        const char* name;
        int ordinal;
        uint32_t flags, imageFlags;
        int32_t inPlace;
        bool ok;
    } cases[] = {
        {"stencil Decode [1 0] inverted, in place", 1, invert, maskedFlags | PDF_EDIT_IMAGE_DECODE_INVERTED, 1, true},
        {"stencil inverted to [1 0]", 1, invert, maskedFlags, 1, true},
        {"not masked", 1, invert, 0, 1, false},
        {"soft mask inverted on a copy", 2, invert, maskedFlags | PDF_EDIT_IMAGE_SOFT_MASK, 0, true},
        {"colour key inverted on a copy", 3, invert, maskedFlags | PDF_EDIT_IMAGE_COLOR_KEY, 0, true},
        {"masks removed from a copy", 1, edit::kImageChanged | edit::kImageRemoveMasks, maskedFlags, 0, true},
        {"masks removed in place", 2, edit::kImageChanged | edit::kImageRemoveMasks, maskedFlags, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(pdf);
        auto r = imageRecord<PdfEditImageChange>(PDF_EDIT_KIND_IMAGE_DATA, c.flags, c.imageFlags, 2, 1);
        r.inPlace = c.inPlace;
        r.encodeOptions = lossless();
        list({&r.image.header});
        // The image slot and the slot for the specific record kind point into the same record.
        cursor.image = &r.image;
        cursor.imageData = &r;
        ASSERT_EQ(rewrite(c.ordinal), c.ok);
        if (!c.ok) {
            EXPECT_EQ(page.writtenCount, 0u);
            continue;
        }
        // The other two images are copied in their old order, so the rewritten one is still found
        // at ordinal - 1.
        const std::vector<tk::Element> drawn = images();
        ASSERT_EQ(drawn.size(), 3u);
        const tk::Obj now = drawn[c.ordinal - 1].image().xobject;
        // Looked up after the rewrite. For a change in place this is the changed object itself;
        // for a copy it is the untouched source.
        const tk::Obj original = doc().reference(c.ordinal == 1 ? masked : c.ordinal == 2 ? softened : keyed);
        EXPECT_EQ(now.num() == original.num(), c.inPlace != 0) << "in place keeps the object, a copy is new";
        // Builds one key from the image and the operation: tens give the ordinal, and a final 1
        // means masks removed. Removing the masks of image 2 is therefore 21, inverting its soft
        // mask 20.
        switch (c.ordinal * 10 + (c.flags & edit::kImageRemoveMasks ? 1 : 0)) {
        case 10: {
            const tk::Obj decode = now.get("Mask").get("Decode");
            // The expected array follows the record's flag and not the file, whose /Decode is [1
            // 0] in both cases. With the inverted flag set the result is [0 1]; without it the
            // result is [1 0].
            const int first = c.imageFlags & PDF_EDIT_IMAGE_DECODE_INVERTED ? 0 : 1;
            EXPECT_EQ(decode.at(0).asInt(), first);
            EXPECT_EQ(decode.at(1).asInt(), 1 - first);
            break;
        }
        case 20: {
            EXPECT_NE(now.get("SMask").num(), soft) << "a new gray image of the inverted soft mask";
            EXPECT_EQ(doc().reference(softened).get("SMask").num(), soft) << "the original is untouched";
            PdfEditImageExtraction x{};
            ASSERT_EQ(PdfImageExtractBySDFObjNum(handle->get(), now.get("SMask").num(), &x), PDF_IMAGE_EXTRACTED);
            const std::vector<uint8_t> px = blockBytes(x.data.pixels);
            kestrova::test::freeBlocks(x.data);
            // The soft mask samples 0x00 and 0x40 become 255 and 191. An extracted pixel takes
            // four bytes, so the second sample is at index 4.
            EXPECT_EQ(px[0], 255);
            EXPECT_EQ(px[4], 255 - 0x40);
            break;
        }
        case 30: {
            const tk::Obj key = now.get("Mask");
            // Inverting a key range subtracts from 255 and swaps the ends to keep the lower one
            // first: [10 20] becomes [255 - 20, 255 - 10], that is [235 245].
            EXPECT_EQ(key.at(0).asInt(), 235);
            EXPECT_EQ(key.at(1).asInt(), 245);
            const tk::Obj old = doc().reference(keyed).get("Mask");
            EXPECT_EQ(old.at(0).asInt(), 10) << "the original keeps its key";
            break;
        }
        case 11:
            EXPECT_FALSE(now.has("Mask"));
            EXPECT_TRUE(original.has("Mask")) << "the element's own image keeps its masks";
            // A copy changes one drawing of the image, so the reported area is the image's box and
            // not the page.
            EXPECT_EQ(page.changeRect.x2, 90);
            break;
        case 21:
            EXPECT_FALSE(original.has("SMask"));
            EXPECT_EQ(page.changeRect.x2, 200) << "in place the whole media box changes";
            break;
        }
    }
}

// Replaces an image's mask by a colour key table or by a new stencil, and checks that unusable
// input is refused before anything in the document has changed. The image is altered in place
// here, so a half-finished change would show at once under the old object number.
TEST_F(ImageRewrite, ColourKeysNewMasksAndTheirFailures)
{
    ImagePdf pdf;
    const int stencil =
        pdf.stream("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true >>", bitRows({"#."}));
    const int gray = pdf.image("/Width 2 /Height 1 " + kGray8 + " /Mask " + RawPdf::ref(stencil), "\x0F\x40");
    pdf.page(drawImage(gray, 80, 40, 10, 20));

    // The first value is the number of components and the low and high pairs start at the third.
    // Three pairs cannot describe a gray image, which has one component.
    const int64_t threeComponents[] = {3, 8, 0, 10, 0, 10, 0, 10};
    // One pair, which should become /Mask [5 9].
    const int64_t oneComponent[] = {1, 8, 5, 9};
    const std::string newMask = bitRows({".#"});
    struct Case {
        const char* name;
        const int64_t* table;
        uint32_t maskDepth;
        // Two 1-bit pixels fill one byte per row. With the single byte given below, a height of 1
        // fits and a height of 2 lacks its second row.
        uint32_t maskHeight; // of a one-byte mask two pixels wide
        bool ok;
    } cases[] = {
        {"a table of three components for a gray image", threeComponents, 0, 0, false},
        {"a table of one component", oneComponent, 0, 0, true},
        {"a new mask of depth 4", nullptr, 4, 1, false},
        {"a new stencil mask shorter than its rows", nullptr, 1, 2, false},
        {"a new stencil mask", nullptr, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(pdf);
        auto r = imageRecord<PdfEditImageChange>(
            PDF_EDIT_KIND_IMAGE_DATA, edit::kImageChanged | edit::kImageNewMaskOrKey, PDF_EDIT_IMAGE_MASKED, 2, 1);
        r.inPlace = 1;
        r.encodeOptions = lossless();
        // A case supplies either a key table or mask samples, never both.
        if (c.table) {
            r.hasKeyTable = 1;
            r.keyTable = c.table;
        } else {
            r.newMask = newMask.data();
            r.newMaskSize = 1;
            r.newMaskDepth = c.maskDepth;
            r.newMaskWidth = 2;
            r.newMaskHeight = c.maskHeight;
        }
        list({&r.image.header});
        cursor.image = &r.image;
        cursor.imageData = &r;
        ASSERT_EQ(rewrite(1), c.ok);
        const tk::Obj image = doc().reference(gray);
        if (!c.ok) {
            // The /Mask entry must still name the old stencil, though the operation was asked for
            // in place.
            EXPECT_EQ(image.get("Mask").num(), stencil) << "a failure leaves the image and its masks as they were";
            EXPECT_EQ(page.writtenCount, 0u);
            continue;
        }
        if (c.table) {
            EXPECT_TRUE(image.get("Mask").isArray());
            EXPECT_EQ(image.get("Mask").at(1).asInt(), 9);
        } else {
            // The new mask is a separate stencil object encoded with JBIG2; the old one is not
            // overwritten.
            EXPECT_NE(image.get("Mask").num(), stencil);
            EXPECT_TRUE(image.get("Mask").get("ImageMask").asBool());
            EXPECT_TRUE(image.get("Mask").get("Filter").isName("JBIG2Decode"));
        }
    }
}

// Draws one image on two pages and gives it new pixels through page 1 only. In place, page 2 must
// show the new pixels too, because it uses the same number. With a copy, page 2 keeps the old
// ones. The new colour key arrives as raw bytes here instead of a table.
TEST_F(ImageRewrite, NewPixelsInPlaceReachEveryUseAndCopiesDoNot)
{
    ImagePdf pdf;
    const int shared = pdf.image("/Width 2 /Height 1 " + kRgb8 + " /Mask [0 0 0 0 0 0]", distinctPixels(2, 1));
    pdf.page(drawImage(shared, 80, 40, 10, 20));
    pdf.page(drawImage(shared, 50, 50, 0, 0));
    // Two RGB pixels; the record points into this string, so it must outlive the rewrite.
    const std::string fresh = std::string("\x11\x22\x33\x44\x55\x66", 6);

    for (int32_t inPlace : {1, 0}) {
        SCOPED_TRACE(inPlace ? "in place" : "a copy");
        open(pdf);
        auto r = imageRecord<PdfEditImageChange>(PDF_EDIT_KIND_IMAGE_DATA,
                                                 edit::kImageChanged | edit::kImageNewMaskOrKey, 0, 2, 1);
        r.inPlace = inPlace;
        r.encodeMode = 0;
        r.encodeDepth = 24;
        r.encodeOptions = lossless();
        r.newPixels = fresh.data();
        r.newPixelsSize = uint32_t(fresh.size());
        r.hasKeyBytes = 1;
        // For depth 24 the first three bytes of each array are used. They are paired by component,
        // so lows 1, 2, 3 and highs 4, 5, 6 give the key [1 4 2 5 3 6].
        const uint8_t low[4] = {1, 2, 3, 0};
        const uint8_t high[4] = {4, 5, 6, 0};
        std::memcpy(r.keyLow, low, 4);
        std::memcpy(r.keyHigh, high, 4);
        list({&r.image.header});
        cursor.image = &r.image;
        cursor.imageData = &r;
        ASSERT_TRUE(rewrite(1));
        const tk::Element here = images(1).at(0);
        const std::vector<uint8_t> px = pixels(here);
        // The second pixel is the last three bytes of the new samples, in the order they were
        // given.
        EXPECT_EQ(pixelAt(px, 2, 1, 0), (Rgba{0x44, 0x55, 0x66, 255}));
        const tk::Obj key = here.image().xobject.get("Mask");
        ASSERT_EQ(key.size(), 6) << "a key of three pairs for depth 24";
        EXPECT_EQ(key.at(0).asInt(), 1);
        EXPECT_EQ(key.at(1).asInt(), 4);
        EXPECT_EQ(key.at(5).asInt(), 6);

        // Page 2 is not rewritten, so it refers to the old number in both rounds; what differs is
        // the object found there.
        const tk::Element there = images(2).at(0);
        EXPECT_EQ(there.image().xobject.num(), shared);
        const std::vector<uint8_t> other = pixels(there);
        if (inPlace) {
            EXPECT_EQ(here.image().xobject.num(), shared) << "the old number now holds the new image";
            EXPECT_EQ(pixelAt(other, 2, 1, 0), (Rgba{0x44, 0x55, 0x66, 255}));
            // Counts image objects across the document. A second one would mean that the old
            // samples were still kept under another number.
            int imageObjects = 0;
            for (int num = 1; num < doc().objectCount(); ++num)
                imageObjects += doc().reference(num).get("Subtype").isName("Image") ? 1 : 0;
            EXPECT_EQ(imageObjects, 1) << "the superseded data is deleted";
        } else {
            EXPECT_NE(here.image().xobject.num(), shared);
            EXPECT_EQ(pixelAt(other, 2, 1, 0), (Rgba{49, 50, 199, 255})) << "the other page keeps the old image";
        }
    }

    // Depth 8 keys are one pair.
    open(pdf);
    // One byte per pixel. The record is left with inPlace at 0, so the result is a copy, and just
    // the first byte of each key array matters.
    const std::string grayPixels = "\x10\x20";
    auto r = imageRecord<PdfEditImageChange>(PDF_EDIT_KIND_IMAGE_DATA, edit::kImageChanged | edit::kImageNewMaskOrKey,
                                             0, 2, 1);
    r.encodeDepth = 8;
    r.encodeOptions = lossless();
    r.newPixels = grayPixels.data();
    r.newPixelsSize = 2;
    r.hasKeyBytes = 1;
    r.keyLow[0] = 10;
    r.keyHigh[0] = 20;
    list({&r.image.header});
    cursor.image = &r.image;
    cursor.imageData = &r;
    ASSERT_TRUE(rewrite(1));
    const tk::Obj key = images().at(0).image().xobject.get("Mask");
    ASSERT_EQ(key.size(), 2);
    EXPECT_EQ(key.at(1).asInt(), 20);
}

// Goes through the image operation record, which can copy an image without drawing it, exchange
// object numbers with a referenced record's object, or draw the copy with a matrix of its own.
// Width tells the objects apart throughout: 2 is the real image, 1 the placeholder. The two
// records are reused from step to step, so each step resets the fields it depends on.
TEST_F(ImageRewrite, ImageOperationsRecordCopiesAndExchangeNumbers)
{
    ImagePdf pdf;
    const int im = pdf.image("/Width 2 /Height 1 " + kRgb8, distinctPixels(2, 1));
    const int placeholder = pdf.image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "\x00");
    pdf.page(drawImage(im, 80, 40, 10, 20));

    // Recorded for a later placement: nothing is written here.
    open(pdf);
    auto ref = imageRecord<PdfEditImageOperation>(PDF_EDIT_KIND_IMAGE_OPERATION, 0, 0, 1, 1);
    auto q = imageRecord<PdfEditImageOperation>(PDF_EDIT_KIND_IMAGE_OPERATION, edit::kImageOperation, 0, 2, 1);
    q.optionBits = 0x2 | 0x100;
    q.ref = &ref;
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    ASSERT_TRUE(rewrite(1));
    EXPECT_TRUE(images().empty());
    // The number of the new copy is handed back in the record, although the page no longer draws
    // the image.
    ASSERT_GT(q.objNum, 0);
    EXPECT_NE(q.objNum, im);
    EXPECT_EQ(doc().fetch(q.objNum).get("Width").asInt(), 2) << "a copy of the image";

    // Exchanged with the referenced placeholder: its uses show the copy; matching ends.
    open(pdf);
    // The exchange needs to know the placeholder's number, which it takes from the referenced
    // record.
    ref.objNum = placeholder;
    q.optionBits = 0x2 | 0x200;
    // Cleared so that the number found afterwards comes from this rewrite.
    q.objNum = 0;
    imageMatching = true;
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    ASSERT_TRUE(rewrite(1));
    EXPECT_FALSE(imageMatching);
    // The contents have changed places: the placeholder's number now holds the image of width 2,
    // and the copy's number holds the one of width 1. References to the placeholder show the image
    // without being edited.
    EXPECT_EQ(doc().fetch(placeholder).get("Width").asInt(), 2);
    EXPECT_EQ(doc().fetch(q.objNum).get("Width").asInt(), 1);
    // Each record notes the number the other side had.
    EXPECT_EQ(q.swappedObjNum, placeholder);
    EXPECT_EQ(ref.swappedObjNum, q.objNum);

    // Without a reference nothing is recorded.
    open(pdf);
    // The option bits still ask for an exchange, yet a missing reference is no failure: the
    // rewrite succeeds and objNum stays 0.
    q.ref = nullptr;
    q.objNum = 0;
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    ASSERT_TRUE(rewrite(1));
    EXPECT_EQ(q.objNum, 0);

    // A copy placed by the operation's own matrix.
    open(pdf);
    q.optionBits = 0x1;
    // This matrix wins over the one in the image part of the record, which would put the left edge
    // at 10 and not 150.
    q.placeMatrix = engineMatrix(30, 0, 0, 30, 150, 150);
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    ASSERT_TRUE(rewrite(1));
    ASSERT_EQ(images().size(), 1u);
    EXPECT_EQ(images()[0].image().xobject.num(), q.objNum);
    EXPECT_NEAR(images()[0].bbox()->x0, 150, 1e-3);

    // The last entry runs the exchanges that operations left pending: here
    // its own, with the placeholder its reference recorded.
    open(pdf);
    // The list has one entry, so it is the last one as well, and the pending exchange runs in the
    // same call that draws the copy.
    q.optionBits = 0x1;
    q.swapPending = 1;
    q.ref = &ref;
    ref.objNum = placeholder;
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    ASSERT_TRUE(rewrite(1));
    EXPECT_EQ(doc().fetch(placeholder).get("Width").asInt(), 2) << "the placeholder's uses show the copy";
    EXPECT_EQ(q.swappedObjNum, placeholder);
    EXPECT_EQ(ref.swappedObjNum, q.objNum);

    // No branch accepts this value by itself, so the call must report failure and not silently
    // drop the image.
    q.optionBits = 0x4;
    open(pdf);
    list({&q.image.header});
    cursor.image = &q.image;
    cursor.imageOperation = &q;
    EXPECT_FALSE(rewrite(1)) << "an operation of no known kind";
}

namespace {

// One redaction rectangle in page units with the pixels it must clear. Rows count from the top of
// the image, so row 0 lies at page y 50 to 60 and row 3 at 20 to 30.
struct RedactedRect {
    const char* name;
    PdfRect rect;
    std::vector<std::pair<int, int>> cleared; // column ranges of rows 0..3, [first, last], -1 for none
};

// Columns come from (x - 10) / 10. The thin rectangle runs from 2.5 to 6.2 and so touches columns
// 2 to 6, with partly covered pixels cleared in full. The last one runs from exactly 2 to exactly
// 4 and clears columns 2 and 3, because meeting a pixel at its edge alone does not count as
// covering it.
const RedactedRect kRedactedRects[] = {
    {"the left half", {0, 0, 60, 100}, {{0, 4}, {0, 4}, {0, 4}, {0, 4}}},
    // 0.2 units high, between the sample lines of the row it crosses: rows are 40..50 in page y for row 1.
    {"a rectangle thinner than a pixel row", {35, 44.9, 72, 45.1}, {{-1, -1}, {2, 6}, {-1, -1}, {-1, -1}}},
    {"a rectangle inside the image, touching no edge", {51, 31, 59, 39}, {{-1, -1}, {-1, -1}, {4, 4}, {-1, -1}}},
    {"edges exactly on pixel edges", {30, 40, 50, 50}, {{-1, -1}, {2, 3}, {-1, -1}, {-1, -1}}},
};

// Adds the table row to the fixture, so that each rectangle runs as its own test.
class ImageRewriteRedaction : public ImageRewrite, public ::testing::WithParamInterface<RedactedRect> {};

} // namespace

TEST_P(ImageRewriteRedaction, ClearsEveryPixelUnderItsRectangle)
{
    // A 10 x 4 image drawn upright over (10, 20)-(110, 60): a pixel is 10 x 10.
    ImagePdf pdf;
    // No generated pixel is black, so black in the result can only come from the redaction.
    const int im = pdf.image("/Width 10 /Height 4 " + kRgb8, distinctPixels(10, 4));
    pdf.page(drawImage(im, 100, 40, 10, 20));
    const RedactedRect& c = GetParam();
    open(pdf);
    auto r = imageRecord<PdfEditRedaction>(PDF_EDIT_KIND_REDACTION, edit::kImageRedact, 0, 10, 4);
    // The image is larger than the one imageRecord() assumes, so the matrix and the box are set
    // again to agree with the page content.
    r.image.ctm = engineMatrix(100, 0, 0, 40, 10, 20);
    r.image.bbox = {10, 20, 110, 60};
    r.inPlace = 0;
    r.encodeOptions = lossless();
    PdfEditRect rect{};
    rect.header.kind = PDF_EDIT_KIND_RECT;
    rect.rect = c.rect;
    // The rectangles follow the redaction record in the same list, and the cursor stands on the
    // record itself at position 0.
    list({&r.image.header, &rect.header});
    cursor.image = &r.image;
    cursor.redaction = &r;
    ASSERT_TRUE(rewrite(1));
    ASSERT_EQ(images().size(), 1u);
    const std::vector<uint8_t> px = pixels(images()[0]);
    const std::string original = distinctPixels(10, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            // A range of -1 to -1 matches no column, so such a row must come back unchanged.
            const bool cleared = x >= c.cleared[y].first && x <= c.cleared[y].second;
            // The source has three bytes per pixel, while the extracted block read by pixelAt()
            // has four.
            const size_t o = (y * 10 + x) * 3;
            const Rgba want = cleared
                                  ? Rgba{0, 0, 0, 255}
                                  : Rgba{uint8_t(original[o]), uint8_t(original[o + 1]), uint8_t(original[o + 2]), 255};
            EXPECT_EQ(pixelAt(px, 10, x, y), want) << x << "," << y;
        }
    EXPECT_NE(images()[0].image().xobject.num(), im) << "a redacted copy";
    EXPECT_GT(page.changeRect.x2, 0);
}

INSTANTIATE_TEST_SUITE_P(Rects, ImageRewriteRedaction, ::testing::ValuesIn(kRedactedRects), kestrova::test::RowName());

// Covers a turned image, whose columns run up the page, together with its stencil mask, and then a
// rectangle that hides the whole image. The first part works in place; the second reuses the same
// records on a copy.
TEST_F(ImageRewrite, RedactingRotatedImagesMasksAndWholeCovers)
{
    ImagePdf pdf;
    const int stencil = pdf.stream("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ImageMask true >>",
                                   bitRows({"#.##", "####"}));
    const int im = pdf.image("/Width 4 /Height 2 " + kRgb8 + " /Mask " + RawPdf::ref(stencil), distinctPixels(4, 2));
    // Rotated a quarter turn: the unit square's x runs up the page, its y to the left.
    pdf.page("q 0 40 -20 0 60 10 cm /Im" + std::to_string(im) + " Do Q\n");

    open(pdf);
    auto r = imageRecord<PdfEditRedaction>(PDF_EDIT_KIND_REDACTION, edit::kImageRedact, PDF_EDIT_IMAGE_MASKED, 4, 2);
    // The origin is (60, 10), x reaches 40 up and y reaches 20 to the left, which gives the box 40
    // to 60 across and 10 to 50 up.
    r.image.ctm = engineMatrix(0, 40, -20, 0, 60, 10);
    r.image.bbox = {40, 10, 60, 50};
    r.inPlace = 1;
    r.encodeOptions = lossless();
    // Page y 10..20 is the image's first column; page x 50..60 its bottom row (row 1).
    PdfEditRect rect{};
    rect.header.kind = PDF_EDIT_KIND_RECT;
    rect.rect = {50, 10, 60, 20};
    list({&r.image.header, &rect.header});
    cursor.image = &r.image;
    cursor.redaction = &r;
    ASSERT_TRUE(rewrite(1));
    const tk::Element drawn = images().at(0);
    EXPECT_EQ(drawn.image().xobject.num(), im) << "in place: the redacted image takes the number";
    PdfImageData info{};
    const std::vector<uint8_t> px = pixels(drawn, &info);
    EXPECT_EQ(pixelAt(px, 4, 0, 1), (Rgba{0, 0, 0, 255}));
    // The pixels above and beside the cleared one share an edge with it and must keep their
    // colour.
    EXPECT_NE(pixelAt(px, 4, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_NE(pixelAt(px, 4, 1, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(page.changeRect.x2, 200) << "in place the media box changes";
    // The stencil mask is redacted too: the cleared pixel paints.
    ASSERT_EQ(info.hasMask, 1);
    // A second extraction is needed because pixels() has already freed the blocks its info refers
    // to.
    PdfEditImageExtraction x{};
    ASSERT_TRUE(edit::PdfImageExtractFromElement(drawn, &x));
    const std::vector<uint8_t> mask = blockBytes(x.data.mask);
    kestrova::test::freeBlocks(x.data);
    // In a stencil with the default decoding a 0 bit paints and a 1 bit does not. This bit was 1
    // and is now 0, so the black pixel is visible and not masked away; the bit at (3, 1) stays 1.
    EXPECT_EQ(pixelAt(mask, 4, 0, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(mask, 4, 3, 1), (Rgba{255, 255, 255, 255}));

    // A rectangle over the whole image, on a copy: no image, and with the
    // cover bit a black area over its outline.
    for (uint32_t coverBit : {0u, uint32_t(edit::kImageRemoveMasks)}) {
        open(pdf);
        r.inPlace = 0;
        // In a redaction record the bit that elsewhere removes masks asks for the black cover.
        r.image.header.flags = edit::kImageRedact | coverBit;
        rect.rect = {0, 0, 200, 200};
        list({&r.image.header, &rect.header});
        cursor.image = &r.image;
        cursor.redaction = &r;
        ASSERT_TRUE(rewrite(1));
        // With no pixel left to show, the image is dropped instead of being drawn fully black.
        EXPECT_TRUE(images().empty());
        EXPECT_EQ(paths().size(), coverBit ? 1u : 0u);
        if (coverBit) {
            const std::optional<tk::Rect> box = paths()[0].bbox();
            ASSERT_TRUE(box);
            // The cover follows the image's own outline, 40 to 60 by 10 to 50, and not the much
            // larger redaction rectangle.
            EXPECT_NEAR(box->x0, 40, 1e-3);
            EXPECT_NEAR(box->y1, 50, 1e-3);
            EXPECT_EQ(paths()[0].gstate().fill.rgb()[0], 0);
        }
    }
}

// Redacts an image that is itself a stencil. It has no colours to blacken, so redaction has to
// turn the pixel into a painted one and leave the object an image mask that takes the page's fill
// colour.
TEST_F(ImageRewrite, ARedactedImageMaskStaysOne)
{
    ImagePdf pdf;
    // With the default decoding a 1 bit is not painted, so the image starts out showing nothing.
    const int stencil = pdf.image("/Width 4 /Height 2 /ImageMask true", bitRows({"####", "####"}));
    pdf.page("1 0 0 rg " + drawImage(stencil, 40, 20, 10, 20));
    open(pdf);
    auto r = imageRecord<PdfEditRedaction>(PDF_EDIT_KIND_REDACTION, edit::kImageRedact,
                                           PDF_EDIT_IMAGE_IMAGE_MASK | PDF_EDIT_IMAGE_ONE_BIT, 4, 2);
    r.image.ctm = engineMatrix(40, 0, 0, 20, 10, 20);
    r.image.bbox = {10, 20, 50, 40};
    r.inPlace = 1;
    r.encodeOptions = lossless();
    PdfEditRect rect{};
    rect.header.kind = PDF_EDIT_KIND_RECT;
    rect.rect = {21, 21, 29, 29}; // column 1 of the lower row
    list({&r.image.header, &rect.header});
    cursor.image = &r.image;
    cursor.redaction = &r;
    ASSERT_TRUE(rewrite(1));
    const tk::Element drawn = images().at(0);
    EXPECT_EQ(drawn.image().xobject.num(), stencil);
    EXPECT_TRUE(drawn.image().xobject.get("ImageMask").asBool()) << "still painted in the fill colour";
    // The red set before the image must still apply to it; the redaction does not switch the fill
    // to black.
    EXPECT_NEAR(drawn.gstate().fill.rgb()[0], 1, 1e-6);
    const std::vector<uint8_t> px = pixels(drawn);
    // An extracted stencil shows painted pixels as black and unpainted ones as white.
    EXPECT_EQ(pixelAt(px, 4, 1, 1), (Rgba{0, 0, 0, 255})) << "the redacted pixel paints";
    EXPECT_EQ(pixelAt(px, 4, 2, 1), (Rgba{255, 255, 255, 255}));
}

// The soft mask here is smaller than the image it belongs to: its single sample covers the full
// picture, so treating it like a pixel under the rectangle would change the opacity everywhere.
TEST_F(ImageRewrite, AnOpacityMaskSurvivesRedaction)
{
    // A 1 x 1 soft mask only gives the image an opacity: redacting one pixel
    // must not make the whole image vanish.
    ImagePdf pdf;
    const int soft = pdf.stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 " + kGray8 + " >>", "\x80");
    const int im = pdf.image("/Width 4 /Height 2 " + kRgb8 + " /SMask " + RawPdf::ref(soft), distinctPixels(4, 2));
    pdf.page(drawImage(im, 40, 20, 10, 20));
    open(pdf);
    auto r = imageRecord<PdfEditRedaction>(PDF_EDIT_KIND_REDACTION, edit::kImageRedact,
                                           PDF_EDIT_IMAGE_MASKED | PDF_EDIT_IMAGE_SOFT_MASK, 4, 2);
    r.image.ctm = engineMatrix(40, 0, 0, 20, 10, 20);
    r.image.bbox = {10, 20, 50, 40};
    r.encodeOptions = lossless();
    PdfEditRect rect{};
    rect.header.kind = PDF_EDIT_KIND_RECT;
    // Column 1 spans x 20 to 30 and the lower row spans y 20 to 30, so this rectangle lies within
    // pixel (1, 1).
    rect.rect = {21, 21, 29, 29};
    list({&r.image.header, &rect.header});
    cursor.image = &r.image;
    cursor.redaction = &r;
    ASSERT_TRUE(rewrite(1));
    const tk::Element drawn = images().at(0);
    const std::vector<uint8_t> px = pixels(drawn);
    EXPECT_EQ(pixelAt(px, 4, 1, 1), (Rgba{0, 0, 0, 255}));
    PdfEditImageExtraction x{};
    ASSERT_EQ(PdfImageExtractBySDFObjNum(handle->get(), drawn.image().xobject.get("SMask").num(), &x),
              PDF_IMAGE_EXTRACTED);
    const std::vector<uint8_t> mask = blockBytes(x.data.pixels);
    kestrova::test::freeBlocks(x.data);
    // Four bytes are one pixel, so the mask was not enlarged to the size of the image, and its
    // value 0x80 is unchanged.
    ASSERT_EQ(mask.size(), 4u);
    EXPECT_EQ(mask[0], 0x80);
}

// Saves the redacted document, opens it again and searches its streams for the samples that were
// under the rectangle. Both rounds must pass: in place the old data is replaced, and with a copy
// the original image must not travel into the saved file as an object no page draws.
TEST_F(ImageRewrite, NoRedactedByteStaysInTheSavedFile)
{
    // Rows of bytes that occur nowhere else, stored Flate-compressed.
    const int width = 16;
    const int height = 6;
    std::string samples;
    // 251 is prime, so the values do not repeat within 251 samples. The 288 samples wrap in the
    // last row alone, and rows 1 and 2 stay unique. Adding 1 keeps zero out, so cleared samples
    // cannot look like original ones.
    for (int k = 0; k < width * height * 3; ++k)
        samples += static_cast<char>((k * 37 + 11) % 251 + 1);
    for (int32_t inPlace : {1, 0}) {
        SCOPED_TRACE(inPlace ? "in place" : "a copy");
        ImagePdf pdf;
        const int im = pdf.image("/Width 16 /Height 6 " + kRgb8, samples);
        pdf.page(drawImage(im, 160, 60, 20, 20));
        open(pdf);
        auto r = imageRecord<PdfEditRedaction>(PDF_EDIT_KIND_REDACTION, edit::kImageRedact, 0, width, height);
        r.image.ctm = engineMatrix(160, 0, 0, 60, 20, 20);
        r.image.bbox = {20, 20, 180, 80};
        r.inPlace = inPlace;
        r.encodeOptions = lossless();
        PdfEditRect rect{};
        rect.header.kind = PDF_EDIT_KIND_RECT;
        // Row 1 spans y 60 to 70 and is covered only in its lower half, but its samples must be
        // gone as well.
        rect.rect = {0, 55, 200, 65}; // row 2 of 6 (page y 50..60), half of row 1 above it
        list({&r.image.header, &rect.header});
        cursor.image = &r.image;
        cursor.redaction = &r;
        ASSERT_TRUE(rewrite(1));

        const std::string saved = tk::saveToMemory(doc(), 0);
        tk::Document reopened = tk::Document::openMemory(saved);
        // A row is 48 bytes. The search text skips one pixel at both ends, leaving 42 bytes from
        // offset 51.
        const std::string row1 = samples.substr(1 * width * 3 + 3, width * 3 - 6);
        const std::string row2 = samples.substr(2 * width * 3 + 3, width * 3 - 6);
        const std::string row0 = samples.substr(0, width * 3);
        // Guards against an empty success: if the streams came back unreadable, the searches for
        // removed rows would find nothing and pass.
        bool untouchedRowFound = false;
        for (int num = 1; num < reopened.objectCount(); ++num) {
            const tk::Obj ref = reopened.reference(num);
            if (!ref.isStream())
                continue;
            const std::string data = ref.streamBytes();
            EXPECT_EQ(data.find(row1), std::string::npos) << "object " << num;
            EXPECT_EQ(data.find(row2), std::string::npos) << "object " << num;
            untouchedRowFound = untouchedRowFound || data.find(row0) != std::string::npos;
        }
        EXPECT_TRUE(untouchedRowFound) << "the rows outside the rectangle are kept";
        // Searches the raw file too, which would reveal samples stored uncompressed outside the
        // streams read above.
        EXPECT_EQ(saved.find(row1), std::string::npos);
    }
}

// An inline image has no object number and cannot refer to a mask, so giving it one turns it into
// an image XObject. Its samples must come through that step unchanged.
TEST_F(ImageRewrite, InlineImagesAreReencoded)
{
    ImagePdf pdf;
    // Uses the short inline keys, with the samples placed directly in the content between ID and
    // EI.
    pdf.page("q 80 0 0 40 10 20 cm BI /W 2 /H 1 /BPC 8 /CS /RGB ID " + distinctPixels(2, 1) + " EI Q\n");
    open(pdf);
    const std::string newMask = bitRows({"#."});
    auto r = imageRecord<PdfEditImageChange>(PDF_EDIT_KIND_IMAGE_DATA, edit::kImageChanged | edit::kImageNewMaskOrKey,
                                             PDF_EDIT_IMAGE_INLINE, 2, 1);
    r.encodeOptions = lossless();
    r.newMask = newMask.data();
    r.newMaskSize = 1;
    r.newMaskDepth = 1;
    r.newMaskWidth = 2;
    r.newMaskHeight = 1;
    list({&r.image.header});
    cursor.image = &r.image;
    cursor.imageData = &r;
    ASSERT_TRUE(rewrite(1));
    const std::vector<tk::Element> drawn = images();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].type(), tk::ElementType::Image) << "an image XObject now";
    EXPECT_TRUE(drawn[0].image().xobject.get("Mask").get("ImageMask").asBool());
    const std::vector<uint8_t> px = pixels(drawn[0]);
    // The pixel keeps its generated colour, 40 + 9, 50 and 200 - 1; the new mask is stored beside
    // the samples and does not alter them.
    EXPECT_EQ(pixelAt(px, 2, 1, 0), (Rgba{49, 50, 199, 255}));

    // Straight re-encodings: one bit, gray, colour.
    const PdfImageEncodeOptions o = lossless();
    tk::Image image;
    // The last argument selects a one-bit result. The next call reuses the same image object
    // without it and expects a colour image.
    ASSERT_TRUE(edit::PdfImageReencodeFromElement(doc(), drawn[0], image, &o, true));
    EXPECT_EQ(image.object().get("BitsPerComponent").asInt(), 1);
    ASSERT_TRUE(edit::PdfImageReencodeFromElement(doc(), drawn[0], image, &o, false));
    EXPECT_TRUE(image.object().get("ColorSpace").isName("DeviceRGB"));
}
