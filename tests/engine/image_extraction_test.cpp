// Image extraction: PdfImageExtractBySDFObjNum and the element extraction on
// generated images — pixels and depth classes, stencil and soft masks, colour
// keys, the data as stored (also of an encrypted file), inline images, the
// argument checks and size limits, and the small routines the rewrite shares.
#include "form_handle.h"
#include "image_fixtures.h"

#include "core/base/engine_document.h"
#include "edit/image_extraction.h"
#include "quorvel/edit.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/jpeg_codec.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
using kestrova::test::Rgba;
namespace tk = qv::toolkit;

namespace {

// Needs nothing beyond the engine set-up, as each test builds a document with its own images.
class ImageExtraction : public kestrova::test::EngineTest {};

// One extraction by object number; frees its blocks at the end of the scope.
struct Extraction {
    // Runs the call at once, so a test has just the result and the record to look at. `raw` must
    // be in the record before the call, as it is a request and not a result.
    Extraction(PdfDocHandle* handle, int objNum, bool raw = false)
    {
        std::memset(&record, 0, sizeof record);
        record.data.rawRequested = raw ? 1 : 0;
        result = PdfImageExtractBySDFObjNum(handle, objNum, &record);
    }
    ~Extraction() { kestrova::test::freeBlocks(record.data); }
    // The record owns its blocks; a copy would have them freed a second time.
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    const PdfImageData& data() const { return record.data; }
    // Returns a copy, which stays usable after the blocks are gone.
    std::vector<uint8_t> pixels() const { return blockBytes(record.data.pixels); }

    // Has no initial values of its own; the constructor clears it before anything reads it.
    PdfEditImageExtraction record;
    int32_t result = 0;
};

// Builds only the entries between the brackets, so the text serves `pdf.image` directly and
// `pdf.stream` once wrapped in a full dictionary.
std::string image(int width, int height, const std::string& entries)
{
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) + " " + entries;
}

} // namespace

// The depth class follows the decoded pixels and not the stored format: black and white alone give
// 1 even from RGB, grays give 8, and one coloured pixel is enough for 24.
TEST_F(ImageExtraction, DepthClassesAndPixels)
{
    ImagePdf pdf;
    struct Case {
        const char* name;
        int num;
        int depth;
        Rgba first;
        Rgba last;
    };
    // The length is given because the literal starts with zero bytes.
    const std::string twoBlackWhite = std::string("\0\0\0", 3) + std::string("\xFF\xFF\xFF", 3);
    // Filling the table also adds the images to `pdf`, so it has to happen before `pdf.bytes()` is
    // called for the handle.
    std::vector<Case> cases = {
        {"1-bit gray",
         pdf.image(image(3, 2, kGray1), bitRows({"#.#", ".#."})),
         1,
         {255, 255, 255, 255},
         {0, 0, 0, 255}},
        {"RGB of black and white",
         pdf.image(image(2, 1, kRgb8), twoBlackWhite),
         1,
         {0, 0, 0, 255},
         {255, 255, 255, 255}},
        {"RGB with one coloured pixel",
         pdf.image(image(3, 1, kRgb8), twoBlackWhite + "\x10\x20\x30"),
         24,
         {0, 0, 0, 255},
         {16, 32, 48, 255}},
        {"8-bit gray",
         pdf.image(image(2, 1, kGray8), std::string("\x00\x80", 2)),
         8,
         {0, 0, 0, 255},
         {128, 128, 128, 255}},
        {"8-bit gray of black and white",
         pdf.image(image(2, 1, kGray8), std::string("\xFF\x00", 2)),
         1,
         {255, 255, 255, 255},
         {0, 0, 0, 255}},
        {"indexed",
         pdf.image(image(2, 1, "/ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>] /BitsPerComponent 8"),
                   std::string("\x00\x01", 2)),
         24,
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"image mask, Decode [1 0]",
         pdf.image(image(3, 1, "/ImageMask true /Decode [1 0]"), bitRows({"#.."})),
         1,
         {0, 0, 0, 255},
         {255, 255, 255, 255}},
    };
    // The page draws nothing; extraction by object number does not need the image to be used
    // anywhere.
    pdf.page("");
    FormHandle handle(pdf.bytes(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extraction x(handle.get(), c.num);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        EXPECT_EQ(d.valid, 1);
        EXPECT_EQ(d.isInline, 0);
        EXPECT_EQ(d.pixelDepth, c.depth);
        // Four bytes per pixel for every depth class, so the 3 x 2 image gives 24 bytes even
        // though it is stored with one bit per pixel.
        EXPECT_EQ(d.pixelSize, uint32_t(d.width * d.height * 4));
        const std::vector<uint8_t> px = x.pixels();
        ASSERT_EQ(px.size(), d.pixelSize);
        // The two opposite corners together show a wrong row order or row length.
        EXPECT_EQ(pixelAt(px, d.width, 0, 0), c.first);
        EXPECT_EQ(pixelAt(px, d.width, d.width - 1, d.height - 1), c.last);
        EXPECT_EQ(d.hasTransparency, 0);
        EXPECT_EQ(d.raw, nullptr) << "no stored data unless asked";
        EXPECT_EQ(d.pixelsAddress, nullptr);
    }
    // The 1-bit image's pixels: a sample of 1 is white.
    Extraction bits(handle.get(), cases[0].num);
    const std::vector<uint8_t> px = bits.pixels();
    EXPECT_EQ(pixelAt(px, 3, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(px, 3, 1, 1), (Rgba{255, 255, 255, 255}));
    // These two describe the image as stored, unlike `pixelDepth`, which describes its decoded
    // content.
    EXPECT_EQ(bits.data().components, 1);
    EXPECT_EQ(bits.data().bitsPerComponent, 1);
}

// Checks what the record says of each kind of mask and how its pixels are handed out: as RGBA
// pictures with full alpha, apart from the image's own pixels.
TEST_F(ImageExtraction, StencilAndSoftMasks)
{
    ImagePdf pdf;
    const int stencil = pdf.stream("<< /Type /XObject /Subtype /Image /Width 4 /Height 1 /ImageMask true "
                                   "/Decode [1 0] >>",
                                   bitRows({"##.."}));
    const int soft1x1 = pdf.stream("<< /Type /XObject /Subtype /Image " + image(1, 1, kGray8) + " >>", "\x40");
    const int soft2x1 = pdf.stream("<< /Type /XObject /Subtype /Image " + image(2, 1, kGray8) + " >>", "\x40\xC0");
    const int softRgb = pdf.stream("<< /Type /XObject /Subtype /Image " + image(2, 1, kRgb8) + " >>",
                                   std::string("\0\0\0\xFF\xFF\xFF", 6));
    // Four gray RGB pixels; `substr(6)` leaves two of them for the images two pixels wide.
    const std::string rgb(12, '\x80');
    // A Mask entry that refers to a stream is a stencil; an array in the same place would be a
    // colour key.
    const int masked = pdf.image(image(4, 1, kRgb8 + " /Mask " + kestrova::test::RawPdf::ref(stencil)), rgb);
    const int tiny = pdf.image(image(2, 1, kRgb8 + " /SMask " + kestrova::test::RawPdf::ref(soft1x1)), rgb.substr(6));
    const int smooth = pdf.image(image(2, 1, kRgb8 + " /SMask " + kestrova::test::RawPdf::ref(soft2x1)), rgb.substr(6));
    const int blackWhiteSoft =
        pdf.image(image(2, 1, kRgb8 + " /SMask " + kestrova::test::RawPdf::ref(softRgb)), rgb.substr(6));
    pdf.page("");
    FormHandle handle(pdf.bytes(), false);

    {
        Extraction x(handle.get(), masked);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        EXPECT_EQ(d.hasMask, 1);
        EXPECT_EQ(d.maskWidth, 4);
        EXPECT_EQ(d.maskHeight, 1);
        EXPECT_EQ(d.maskDepth, 1);
        // Four mask pixels of four bytes each, although the stencil is stored in a single byte.
        EXPECT_EQ(d.maskSize, 16u);
        EXPECT_EQ(d.hasTransparency, 1);
        EXPECT_EQ(d.hasSoftMask, 0);
        // Decode [1 0]: samples of 1 paint (black), samples of 0 do not (white).
        const std::vector<uint8_t> mask = blockBytes(d.mask);
        EXPECT_EQ(pixelAt(mask, 4, 0, 0), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixelAt(mask, 4, 3, 0), (Rgba{255, 255, 255, 255}));
        // All channels are 0x80, so the RGB image counts as gray.
        EXPECT_EQ(d.pixelDepth, 8);
    }
    {
        Extraction x(handle.get(), tiny);
        ASSERT_EQ(x.result, 1);
        EXPECT_EQ(x.data().hasSoftMask, 1) << "a 1 x 1 soft mask is handed out too";
        EXPECT_EQ(x.data().softMaskSize, 4u);
        // The sample of the mask is repeated in the colour channels; it is not put into the alpha
        // byte.
        EXPECT_EQ(pixelAt(blockBytes(x.data().softMask), 1, 0, 0), (Rgba{0x40, 0x40, 0x40, 255}));
        EXPECT_EQ(x.data().hasTransparency, 1);
    }
    {
        Extraction x(handle.get(), smooth);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        EXPECT_EQ(d.hasSoftMask, 1);
        EXPECT_EQ(d.softMaskWidth, 2);
        EXPECT_EQ(d.softMaskHeight, 1);
        EXPECT_EQ(d.softMaskDepth, 8) << "an 8-bit gray soft mask is not scanned";
        EXPECT_EQ(pixelAt(blockBytes(d.softMask), 2, 1, 0), (Rgba{0xC0, 0xC0, 0xC0, 255}));
    }
    {
        Extraction x(handle.get(), blackWhiteSoft);
        ASSERT_EQ(x.result, 1);
        // The mask has only black and white pixels, which gives class 1, while the 8-bit gray mask
        // above is reported as 8 without a look at its samples.
        EXPECT_EQ(x.data().softMaskDepth, 1) << "an RGB soft mask gets its scanned class";
    }
}

// Follows a Mask array into three places: the alpha of hidden pixels, the range of hidden colours,
// and a block that holds the key's own numbers.
TEST_F(ImageExtraction, ColourKeys)
{
    ImagePdf pdf;
    // 8-bit gray, keyed 10..20: the middle pixel is hidden.
    const int gray = pdf.image(image(3, 1, kGray8 + " /Mask [10 20]"), "\x05\x0C\x40");
    // A key written with a fraction is no key for drawing, but its block holds it truncated.
    const int noneHidden = pdf.image(image(2, 1, kGray8 + " /Mask [100 110.7]"), "\x05\x40");
    // The array has a low and a high bound for each component. The first two pixels lie within all
    // three ranges and are hidden; the third has 128 in red and green, above 50, and stays.
    const int rgb = pdf.image(image(3, 1, kRgb8 + " /Mask [0 50 0 50 0 255]"),
                              std::string("\x10\x20\x30\x05\x06\xF0\x80\x80\x80", 9));
    // Two numbers where three components need six.
    const int shortKey = pdf.image(image(2, 1, kRgb8 + " /Mask [0 50]"), std::string(6, '\x10'));
    // Bilevel, white (sample 1) hidden.
    const int bilevel = pdf.image(image(4, 1, kGray1 + " /Mask [1 1]"), bitRows({"#.##"}));
    pdf.page("");
    FormHandle handle(pdf.bytes(), false);

    {
        Extraction x(handle.get(), gray);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        EXPECT_EQ(d.hasColorKey, 1);
        // `hasColorKey` says that the image has a key, `colorKeyFound` that at least one pixel was
        // hidden by it. The next image has the first without the second.
        EXPECT_EQ(d.colorKeyFound, 1);
        EXPECT_EQ(d.hasTransparency, 1);
        // The range is that of the hidden colours and not of the key: the key spans 10 to 20, but
        // 12 is the only hidden value, so low and high are the same.
        const uint8_t low[4] = {12, 12, 12, 0};
        EXPECT_EQ(std::memcmp(d.colorKeyLow, low, 4), 0);
        EXPECT_EQ(std::memcmp(d.colorKeyHigh, low, 4), 0);
        const std::vector<uint8_t> px = x.pixels();
        EXPECT_EQ(pixelAt(px, 3, 1, 0), (Rgba{12, 12, 12, 0})) << "a hidden pixel keeps its colour";
        EXPECT_EQ(pixelAt(px, 3, 2, 0), (Rgba{64, 64, 64, 255}));
        ASSERT_EQ(d.colorKeySize, 32u) << "(components + 1) x 16 bytes";
        const std::vector<uint8_t> block = blockBytes(d.colorKey);
        // The block holds 64-bit integers: the number of components, the bits per component, then
        // the low and high bounds. One component gives two pairs of 8 bytes, 32 in all.
        int64_t values[4];
        // Copied instead of cast, as a byte vector need not be aligned for 64-bit values.
        std::memcpy(values, block.data(), sizeof values);
        EXPECT_EQ(values[0], 1);
        EXPECT_EQ(values[1], 8);
        EXPECT_EQ(values[2], 10);
        EXPECT_EQ(values[3], 20);
    }
    {
        Extraction x(handle.get(), noneHidden);
        ASSERT_EQ(x.result, 1);
        EXPECT_EQ(x.data().hasColorKey, 1);
        EXPECT_EQ(x.data().colorKeyFound, 0);
        // A key that hides nothing does not make the image transparent.
        EXPECT_EQ(x.data().hasTransparency, 0);
        const std::vector<uint8_t> block = blockBytes(x.data().colorKey);
        ASSERT_EQ(block.size(), 32u);
        int64_t values[4];
        std::memcpy(values, block.data(), sizeof values);
        EXPECT_EQ(values[2], 100);
        EXPECT_EQ(values[3], 110) << "110.7 is truncated";
    }
    {
        Extraction x(handle.get(), rgb);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        // Taken from different pixels: red 5 and green 6 come from the second, blue 0x30 from the
        // first. The low colour as a whole need not occur in the image.
        const uint8_t low[4] = {5, 6, 0x30, 0};
        const uint8_t high[4] = {16, 32, 0xF0, 0};
        EXPECT_EQ(std::memcmp(d.colorKeyLow, low, 4), 0) << "lowest channel by channel";
        EXPECT_EQ(std::memcmp(d.colorKeyHigh, high, 4), 0);
        EXPECT_EQ(d.pixelDepth, 24);
        EXPECT_EQ(d.colorKeySize, 64u);
    }
    {
        Extraction x(handle.get(), shortKey);
        ASSERT_EQ(x.result, 1);
        // The key is still reported as present, so a caller must check the block before reading
        // bounds from it.
        EXPECT_EQ(x.data().hasColorKey, 1);
        EXPECT_EQ(x.data().colorKeySize, 0u) << "a Mask array too short for three components gives no block";
        EXPECT_EQ(x.data().colorKey, nullptr);
    }
    {
        Extraction x(handle.get(), bilevel);
        ASSERT_EQ(x.result, 1);
        const PdfImageData& d = x.data();
        EXPECT_EQ(d.pixelDepth, 1);
        EXPECT_EQ(d.colorKeyFound, 1);
        // The range is in 8-bit colour, so the keyed sample 1 appears as 255.
        const uint8_t white[4] = {255, 255, 255, 0};
        EXPECT_EQ(std::memcmp(d.colorKeyLow, white, 4), 0);
        EXPECT_EQ(std::memcmp(d.colorKeyHigh, white, 4), 0);
    }
}

// The raw block must hold the JPEG file byte for byte, whether the PDF is plain or encrypted, and
// only when it was asked for.
TEST_F(ImageExtraction, StoredDataIsTheFilesOwnAlsoWhenEncrypted)
{
    std::vector<uint8_t> rgb(8 * 8 * 3);
    for (size_t k = 0; k < rgb.size(); ++k)
        rgb[k] = static_cast<uint8_t>(k * 7);
    const std::string jpeg = tk::encodeJpeg(rgb.data(), 8, 8, 3, 90);
    ImagePdf pdf;
    const int dct = pdf.image(image(8, 8, kRgb8 + " /Filter /DCTDecode"), jpeg);
    // The image is drawn so that the page's resources name it; the lookup by name below depends on
    // that.
    pdf.page(drawImage(dct, 80, 80, 10, 10));
    const std::string plain = pdf.bytes();

    kestrova::test::TempFolder dir;
    kestrova::test::writeFile(dir.file("plain.pdf"), plain);
    const std::string command = "qpdf --encrypt user owner 128 --use-aes=y -- '" + dir.file("plain.pdf") + "' '" +
                                dir.file("aes.pdf") + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    for (const char* file : {"plain.pdf", "aes.pdf"}) {
        SCOPED_TRACE(file);
        PdfDocHandle handle{};
        // The temporary path string lives until the end of this whole expression, so its pointer
        // is valid during the call. The password is passed for the plain file too, which must open
        // all the same.
        ASSERT_EQ(PdfDocInit(&handle, kestrova::test::u16Path(dir.file(file)).c_str(), 0, u"user", 1), PDF_OPEN_DONE);
        // The encrypting tool numbers objects anew.
        const tk::Obj xobject = qv::core::handleDocument(&handle)
                                    ->pageObject(1)
                                    .get("Resources")
                                    .get("XObject")
                                    .get("Im" + std::to_string(dct));
        // The resource name still carries the number from `pdf`, while the object behind it may
        // have another one by now.
        const int num = xobject.num();
        ASSERT_GT(num, 0);
        {
            // The inner block ends both extractions, and so frees their blocks, before the
            // document is closed.
            Extraction x(&handle, num, true);
            ASSERT_EQ(x.result, 1);
            ASSERT_EQ(x.data().rawSize, jpeg.size());
            const std::vector<uint8_t> raw = blockBytes(x.data().raw);
            EXPECT_EQ(std::string(raw.begin(), raw.end()), jpeg) << "a whole JPEG file, decrypted";
            EXPECT_NE(x.data().rawAddress, nullptr);
            // The same image without the request: nothing stored is handed out, so the data above
            // was there because it was asked for.
            Extraction without(&handle, num);
            EXPECT_EQ(without.data().raw, nullptr);
            EXPECT_EQ(without.data().rawSize, 0u);
        }
        PdfDocFree(&handle);
    }
}

// Separates three kinds of failure: arguments that are refused before the record is written,
// objects that are no images, and images whose pixels cannot be delivered.
TEST_F(ImageExtraction, ArgumentsLimitsAndObjectsThatAreNoImages)
{
    ImagePdf pdf;
    const int fine = pdf.image(image(1, 1, kGray8), "\x01");
    // 40000 x 40000 RGBA is 6.4 GB: more than the record's 32-bit sizes.
    const int huge = pdf.image(image(40000, 40000, kGray8), "\x01");
    // A width of 0 leaves no pixels, and the image is refused with the same result as one that is
    // too large.
    const int empty = pdf.image(image(0, 5, kGray8), "");
    const int form = pdf.stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "");
    // Says that it is an image but is a plain dictionary without stream data.
    const int dict = pdf.object("<< /Subtype /Image /Width 1 /Height 1 >>");
    pdf.page("");
    FormHandle handle(pdf.bytes(), false);

    PdfEditImageExtraction record;
    // A pattern other than zero, so that even clearing the record would be noticed.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(PdfImageExtractBySDFObjNum(nullptr, fine, &record), PDF_IMAGE_NULL_ARGUMENT);
    // Object number 0 counts as a missing argument, whereas -4 below is looked up and found to be
    // no image.
    EXPECT_EQ(PdfImageExtractBySDFObjNum(handle.get(), 0, &record), PDF_IMAGE_NULL_ARGUMENT);
    EXPECT_EQ(PdfImageExtractBySDFObjNum(handle.get(), fine, nullptr), PDF_IMAGE_NULL_ARGUMENT);
    EXPECT_EQ(record.data.valid, int32_t(0xABABABAB)) << "the record is not touched";

    // A handle without a document is not a null argument; it gives the result for objects that are
    // no images.
    PdfDocHandle noDocument{};
    EXPECT_EQ(PdfImageExtractBySDFObjNum(&noDocument, fine, &record), PDF_IMAGE_NOT_AN_IMAGE);
    for (int num : {form, dict, 9999, -4}) {
        SCOPED_TRACE(num);
        Extraction x(handle.get(), num);
        EXPECT_EQ(x.result, -3);
    }
    {
        Extraction x(handle.get(), huge);
        EXPECT_EQ(x.result, -2);
        EXPECT_EQ(x.data().valid, 0);
        EXPECT_EQ(x.data().pixels, nullptr);
    }
    {
        Extraction x(handle.get(), empty);
        EXPECT_EQ(x.result, -2);
    }
    // The same handle still extracts a good image after all the failures.
    Extraction x(handle.get(), fine);
    EXPECT_EQ(x.result, 1);
}

TEST_F(ImageExtraction, ElementsInlineImagesAndTheRequestUnderTheCursor)
{
    ImagePdf pdf;
    // The soft mask is added while the entries are put together, so its reference is ready when
    // the image is written.
    const int xobject =
        pdf.image(image(2, 1,
                        kRgb8 + " /SMask " +
                            kestrova::test::RawPdf::ref(pdf.stream(
                                "<< /Type /XObject /Subtype /Image " + image(2, 1, kGray8) + " >>", "\x10\x20"))),
                  std::string("\x01\x02\x03\x04\x05\x06", 6));
    const std::string inlineData = bitRows({"#..#"});
    pdf.page(drawImage(xobject, 20, 10, 0, 0) + "q 40 0 0 10 50 50 cm BI /W 4 /H 1 /BPC 1 /CS /G ID " + inlineData +
             " EI Q\n");
    FormHandle handle(pdf.bytes(), false);

    tk::ContentReader reader;
    reader.beginPage(handle.doc(), handle.doc().pageObject(1));
    std::vector<tk::Element> images;
    while (const tk::Element* e = reader.next())
        if (e->type() == tk::ElementType::Image || e->type() == tk::ElementType::InlineImage)
            images.push_back(*e);
    ASSERT_EQ(images.size(), 2u);

    PdfEditImageExtraction request;
    std::memset(&request, 0, sizeof request);
    request.data.rawRequested = 1;
    // Works from a page element and needs no object number, which an inline image does not have.
    ASSERT_TRUE(qv::edit::PdfImageExtractFromElement(images[0], &request));
    EXPECT_EQ(request.data.isInline, 0);
    EXPECT_EQ(request.data.hasSoftMask, 1);
    EXPECT_EQ(pixelAt(blockBytes(request.data.pixels), 2, 1, 0), (Rgba{4, 5, 6, 255}));
    // Two pixels of three bytes, as stored; the decoded block has four bytes per pixel.
    EXPECT_EQ(request.data.rawSize, 6u);
    kestrova::test::freeBlocks(request.data);

    // The cursor's request asks for the extraction with flag 0x100 only.
    qv::edit::PdfEditChangeCursor cursor;
    // The cursor only points to `request`, so what the routine extracts is read from the variable
    // here.
    cursor.imageExtraction = &request;
    // Cleared only after the blocks were freed, as their pointers are lost here. The flags in
    // `request.image` lie outside `data` and are still zero from the first clearing.
    std::memset(&request.data, 0, sizeof request.data);
    request.data.rawRequested = 1;
    // True also when there was nothing to do: the result tells failure from success, and `valid`
    // tells whether pixels were delivered.
    EXPECT_TRUE(qv::edit::PdfEditExtractImage(cursor, images[1]));
    EXPECT_EQ(request.data.valid, 0) << "not asked";
    request.image.header.flags = PDF_EDIT_CHANGE_EXTRACT;
    ASSERT_TRUE(qv::edit::PdfEditExtractImage(cursor, images[1]));
    EXPECT_EQ(request.data.valid, 1);
    EXPECT_EQ(request.data.isInline, 1);
    // The soft mask of the first extraction must not show up in the record of the second.
    EXPECT_EQ(request.data.hasSoftMask, 0);
    EXPECT_EQ(request.data.pixelDepth, 1);
    const std::vector<uint8_t> px = blockBytes(request.data.pixels);
    EXPECT_EQ(pixelAt(px, 4, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(px, 4, 1, 0), (Rgba{0, 0, 0, 255}));
    const std::vector<uint8_t> raw = blockBytes(request.data.raw);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), inlineData) << "the inline data as the content holds it";
    kestrova::test::freeBlocks(request.data);
    cursor.imageExtraction = nullptr;
    EXPECT_TRUE(qv::edit::PdfEditExtractImage(cursor, images[1])) << "no request under the cursor";
}

TEST_F(ImageExtraction, ColourKeyRangeOfAnElement)
{
    ImagePdf pdf;
    // The samples are 5, 12 and 15; the key hides the last two, so the range is 12 to 15 and not
    // the 10 to 20 of the key.
    const int keyed = pdf.image(image(3, 1, kGray8 + " /Mask [10 20]"), "\x05\x0C\x0F");
    const int plain = pdf.image(image(3, 1, kGray8), "\x05\x0C\x0F");
    pdf.page(drawImage(keyed, 10, 10, 0, 0) + drawImage(plain, 10, 10, 20, 0));
    FormHandle handle(pdf.bytes(), false);
    tk::ContentReader reader;
    reader.beginPage(handle.doc(), handle.doc().pageObject(1));
    std::vector<tk::Element> images;
    while (const tk::Element* e = reader.next())
        if (e->type() == tk::ElementType::Image)
            images.push_back(*e);
    ASSERT_EQ(images.size(), 2u);
    uint8_t low[4], high[4];
    ASSERT_TRUE(qv::edit::PdfImageColorKeyRange(images[0], low, high));
    EXPECT_EQ(low[0], 12);
    EXPECT_EQ(high[0], 15);
    EXPECT_FALSE(qv::edit::PdfImageColorKeyRange(images[1], low, high)) << "no colour key";
    // It was 15 after the first call, so the arrays are set to zero even when the answer is false.
    EXPECT_EQ(high[0], 0);
}

namespace {

// A colour key before and after the samples of its image are inverted. Each pair of low and high
// becomes max - high and max - low, where max is 2^bits - 1; the swap keeps the low bound first.
struct InvertedKey {
    const char* name;
    int bits;
    std::vector<double> before;
    std::vector<int64_t> after;
};

// 200 to 255 at 8 bits becomes 0 to 55, and with one bit the key for 1 becomes the key for 0. Each
// pair is turned round by itself, so the order of the components stays.
const InvertedKey kInvertedKeys[] = {
    {"OneRange8Bits", 8, {0, 10}, {245, 255}},
    {"OneRange1Bit", 1, {1, 1}, {0, 0}},
    {"ThreeRanges8Bits", 8, {0, 10, 200, 255, 7, 7}, {245, 255, 0, 55, 248, 248}},
};

class ImageExtractionColourKey : public ImageExtraction, public ::testing::WithParamInterface<InvertedKey> {};

} // namespace

TEST_P(ImageExtractionColourKey, IsInverted)
{
    tk::Document doc = tk::Document::create();
    const InvertedKey& c = GetParam();
    tk::Obj array = doc.newArray();
    // The bounds go in as real numbers and are read back as integers below, so the routine has to
    // cope with both number types of PDF.
    for (double v : c.before)
        array.push(tk::Obj::real(v));
    // Counts pairs and not numbers: six bounds are three components.
    const int64_t n = static_cast<int64_t>(c.before.size() / 2);
    // The array is changed in place, and the number of components comes back as the result.
    EXPECT_EQ(qv::edit::PdfImageInvertColorKeyMask(n, c.bits, array), n);
    for (size_t k = 0; k < c.after.size(); ++k)
        EXPECT_EQ(array.at(static_cast<int>(k)).asInt64(), c.after[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Keys, ImageExtractionColourKey, ::testing::ValuesIn(kInvertedKeys), kestrova::test::RowName());

TEST_F(ImageExtraction, TransparencyFromTheImageFlags)
{
    tk::Element element(tk::ElementType::Image);
    PdfEditImage record{};
    // The top byte of the flags is the transparency, and a flag in the lower bits must not disturb
    // it. The constant is unsigned because 128 shifted by 24 does not fit a signed 32-bit integer.
    record.imageFlags = 128u << 24 | PDF_EDIT_IMAGE_ONE_BIT;
    ASSERT_TRUE(qv::edit::PdfImageApplyTransparency(element, record));
    // 128 of 255 transparent leaves an opacity of about 0.498.
    EXPECT_NEAR(element.gstate().fillOpacity, 1 - 128 / 255.0, 1e-9);
    record.imageFlags = 0;
    ASSERT_TRUE(qv::edit::PdfImageApplyTransparency(element, record));
    // Zero has to set full opacity again, not leave the value of the first call in place.
    EXPECT_EQ(element.gstate().fillOpacity, 1);
}
