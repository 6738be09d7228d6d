// Image re-encoding: new images from samples by every method, decoded again
// (pixel-exact for Flate and JBIG2, within a bound for JPEG), our JBIG2
// streams decoded by jbig2dec and by the toolkit, JPEG files embedded as they
// are, the smaller-of-two choice, the refusals, masks and soft masks turned
// into gray images.
#include "form_handle.h"
#include "image_fixtures.h"

#include "edit/image_encoding.h"
#include "quorvel/edit.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/jpeg_codec.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using kestrova::test::blockBytes;
using kestrova::test::FormHandle;
using kestrova::test::ImagePdf;
using kestrova::test::pixelAt;
using kestrova::test::Rgba;
namespace tk = qv::toolkit;
namespace edit = qv::edit;

namespace {

// Gives each test an empty one-page document to encode into, and reads the results back through
// the public extraction, so encoder and decoder are tested together.
class ImageEncoding : public kestrova::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ImagePdf pdf;
        pdf.page("");
        handle = std::make_unique<FormHandle>(pdf.bytes(), false);
    }
    void TearDown() override
    {
        // The document goes before the base class tears down, the reverse of the order in SetUp.
        handle.reset();
        EngineTest::TearDown();
    }
    tk::Document& doc() { return handle->doc(); }

    // The pixels of image `image` as the extraction decodes them.
    std::vector<uint8_t> decoded(const tk::Image& image, PdfImageData* info = nullptr)
    {
        PdfEditImageExtraction record;
        // The record also carries requests to the extraction, such as `rawRequested`, so it must
        // not start with stray values.
        std::memset(&record, 0, sizeof record);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // a failed extraction is reported and the test goes on.
        EXPECT_EQ(PdfImageExtractBySDFObjNum(handle->get(), image.object().num(), &record), PDF_IMAGE_EXTRACTED);
        std::vector<uint8_t> px = blockBytes(record.data.pixels);
        // Copied before the blocks are freed: a caller may read the numbers in `info`, but must
        // not follow its block pointers.
        if (info)
            *info = record.data;
        kestrova::test::freeBlocks(record.data);
        return px;
    }

    // `doc()` and `decoded()` both go through this handle, so a test that puts another document
    // here redirects them too.
    std::unique_ptr<FormHandle> handle;
};

// Each kind of image has method numbers of its own; the tests use 1 to 3 for bilevel, 4 and 5 for
// gray, 7 to 9 for colour, 10 to 12 for stencils and 13 to 15 for soft masks. A number of one kind
// given for another is refused, as QualityIsClampedAndRefusalsMakeNothing checks.
PdfImageEncodeOptions options(uint8_t bilevel, uint8_t gray, uint8_t colour, uint8_t stencil = 10,
                              uint8_t softMask = 13)
{
    PdfImageEncodeOptions o{};
    o.bilevelMethod = bilevel;
    o.grayMethod = gray;
    o.grayQuality = 90;
    o.colorMethod = colour;
    o.colorQuality = 90;
    o.stencilMethod = stencil;
    o.softMaskMethod = softMask;
    o.softMaskQuality = 90;
    // At 100 per cent the first candidate is kept as long as it is no larger than the Flate one;
    // this matters only for methods that compare two encodings.
    o.bilevelThreshold = o.grayThreshold = o.colorThreshold = o.stencilThreshold = o.softMaskThreshold = 100;
    return o;
}

// A picture with smooth gradients, a few hard edges and some texture.
std::vector<uint8_t> picture(uint32_t width, uint32_t height, int components)
{
    // Widened before the multiplication, so that the product is not formed in 32 bits.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * components);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // The ramp across adds up to 179, the ramp down up to 19, each further component
                // 20, and every second square of a 16-pixel checkerboard 30. For width 64, the
                // pixel at x 32, y 0 has 90 + 0 + 20 + 0 = 110 in component 1. The cast below
                // keeps the low 8 bits of the sum.
                const uint32_t v = (x * 180) / width + (y * 20) / height + c * 20 + ((x / 16 + y / 16) % 2) * 30;
                out[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v);
            }
    return out;
}

// Text-like 1-bit rows: black strokes (sample 0) on white, `width` not a multiple of 8.
std::string bilevelPage(uint32_t width, uint32_t height)
{
    // Rows are padded to whole bytes: 61 pixels take 8 bytes, the last 3 bits unused. Those bits
    // stay 1 from the fill, as the loop clears only bits of real pixels.
    const size_t stride = (width + 7) / 8;
    std::string rows(stride * height, '\xFF');
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Ink falls in the first 14 of every 24 rows, which leaves white gaps like those
            // between lines of text. Pixel 0,0 is ink, so even the 1 x 1 size holds a black
            // sample.
            const bool ink = (y % 24) < 14 && ((x * 7 + y * 3) % 23 < 6 || (x % 41) == y % 13);
            // The leftmost pixel is the highest bit: x 10 is in byte 1 of its row under the mask
            // 0x20.
            if (ink)
                rows[y * stride + x / 8] = static_cast<char>(rows[y * stride + x / 8] & ~(0x80 >> (x % 8)));
        }
    return rows;
}

// Reads one sample in the layout that bilevelPage writes: x 10 is byte 1 shifted right by 5. PBM
// rows are packed in the same way, so the jbig2dec output is read with it as well.
bool sampleBit(const std::string& rows, uint32_t width, uint32_t x, uint32_t y)
{
    return (static_cast<uint8_t>(rows[y * ((width + 7) / 8) + x / 8]) >> (7 - x % 8)) & 1;
}

// A JPEG of four components, samples stored inverted as Adobe's applications write them.
std::string adobeCmykJpeg(uint32_t width, uint32_t height, const uint8_t cmyk[4])
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before the compressor is created, since creation can
    // already report an error. The standard one ends the process on a fatal error, so no failure
    // path follows.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the memory itself and may move it while it grows; `out`
    // and `size` are final only after jpeg_finish_compress, and the caller has to free the buffer.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first. They also overwrite the
    // marker flag and the quality, which therefore come after.
    jpeg_set_defaults(&info);
    info.write_Adobe_marker = TRUE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(width * 4);
    // One row serves the whole picture, as all pixels have the same colour. Cyan {255, 0, 0, 0} is
    // stored as 0, 255, 255, 255.
    for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c)
            row[x * 4 + c] = static_cast<uint8_t>(255 - cmyk[c]);
    // jpeg_write_scanlines advances `next_scanline`, which ends the loop.
    while (info.next_scanline < height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before libjpeg's buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

} // namespace

// Compares every pixel with its source sample. The width of 61 leaves padding bits in the 1-bit
// rows, so a wrong row length would shift the picture from the second row on.
TEST_F(ImageEncoding, LosslessRoundTripsArePixelExact)
{
    struct Case {
        const char* name;
        int depth;
        PdfImageEncodeOptions o;
    };
    const Case cases[] = {
        {"colour, Flate", 24, options(1, 4, 7)},
        {"gray, Flate", 8, options(1, 4, 7)},
        {"bilevel, Flate", 1, options(1, 4, 7)},
        {"bilevel, JBIG2", 1, options(2, 4, 7)},
        {"bilevel, smaller of JBIG2 and Flate", 1, options(3, 4, 7)},
    };
    const uint32_t width = 61;
    const uint32_t height = 37;
    const std::vector<uint8_t> rgb = picture(width, height, 3);
    const std::vector<uint8_t> gray = picture(width, height, 1);
    const std::string bits = bilevelPage(width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const void* buffer = c.depth == 24  ? static_cast<const void*>(rgb.data())
                             : c.depth == 8 ? static_cast<const void*>(gray.data())
                                            : static_cast<const void*>(bits.data());
        // The sizes are 61 x 37 x 3 = 6771 bytes for colour, 2257 for gray and 8 x 37 = 296 for
        // the bilevel rows.
        const uint32_t size = c.depth == 24 ? rgb.size() : c.depth == 8 ? gray.size() : bits.size();
        tk::Image image;
        ASSERT_TRUE(
            edit::PdfImageEncode(doc(), image, edit::kEncodeSamples, c.depth, width, height, buffer, size, &c.o));
        PdfImageData info{};
        const std::vector<uint8_t> px = decoded(image, &info);
        // Decoded pixels take four bytes whatever the source depth, here 9028 in all. The check is
        // fatal because `pixelAt` indexes into the vector below.
        ASSERT_EQ(px.size(), size_t(width) * height * 4);
        EXPECT_EQ(info.pixelDepth, c.depth);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const Rgba p = pixelAt(px, width, x, y);
                // A gray or bilevel sample is expected in all three colour channels, a bilevel 1
                // as 255, and alpha is full since no mask is involved.
                Rgba want{};
                if (c.depth == 24) {
                    const uint8_t* s = &rgb[(y * width + x) * 3];
                    want = {s[0], s[1], s[2], 255};
                } else if (c.depth == 8) {
                    const uint8_t v = gray[y * width + x];
                    want = {v, v, v, 255};
                } else {
                    const uint8_t v = sampleBit(bits, width, x, y) ? 255 : 0;
                    want = {v, v, v, 255};
                }
                ASSERT_EQ(p, want) << x << "," << y;
            }
    }
}

TEST_F(ImageEncoding, JpegRoundTripsStayWithinABound)
{
    const uint32_t width = 64;
    const uint32_t height = 48;
    for (int depth : {24, 8}) {
        SCOPED_TRACE(depth);
        const int n = depth == 24 ? 3 : 1;
        const std::vector<uint8_t> samples = picture(width, height, n);
        // 5 and 8 ask for JPEG outright, without a comparison with Flate, so the filter is known
        // in advance.
        const PdfImageEncodeOptions o = options(1, 5, 8);
        tk::Image image;
        ASSERT_TRUE(edit::PdfImageEncode(doc(), image, edit::kEncodeSamples, depth, width, height, samples.data(),
                                         samples.size(), &o));
        EXPECT_TRUE(image.object().get("Filter").isName("DCTDecode"));
        const std::vector<uint8_t> px = decoded(image);
        // JPEG does not keep single pixels, so the mean over all channel values is bounded. At 64
        // x 48 x 3 = 9216 values the sum of the differences must stay below 36864. For gray, each
        // of the three decoded channels is held against the one sample.
        long total = 0;
        for (size_t k = 0; k < size_t(width) * height; ++k)
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(px[k * 4 + c]) - int(samples[k * n + (n == 3 ? c : 0)]));
        EXPECT_LT(double(total) / (width * height * 3), 4.0) << "mean error at quality 90";
    }
}

namespace {

struct JbigSize {
    const char* name;
    uint32_t width, height;
};

// The widths cover a single bit, a byte partly used, a byte exactly filled, and rows with 3 and 2
// padding bits: 333 pixels take 42 bytes, 2550 take 319.
const JbigSize kJbigSizes[] = {{"OnePixel", 1, 1},
                               {"SevenByThree", 7, 3},
                               {"EightByEight", 8, 8},
                               {"OddSizes", 333, 211},
                               {"AWideStrip", 2550, 120}};

class ImageEncodingJbig : public ImageEncoding, public ::testing::WithParamInterface<JbigSize> {};

} // namespace

// Encodes the same bits as an image and as a stencil mask, and has each stream decoded by a
// program that shares no code with the encoder, so that an error made alike in our encoder and
// reader would still show.
TEST_P(ImageEncodingJbig, StreamsDecodeIdenticallyWithJbig2dec)
{
    kestrova::test::TempFolder dir;
    const JbigSize& s = GetParam();
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    const std::string bits = bilevelPage(s.width, s.height);
    // 2 for the image and 11 for the stencil both ask for JBIG2, so one set of options serves both
    // passes.
    const PdfImageEncodeOptions o = options(2, 4, 7, 11);
    for (bool stencil : {false, true}) {
        tk::Image image;
        ASSERT_TRUE(stencil
                        ? edit::PdfImageEncodeStencilMask(doc(), image, s.width, s.height, bits.data(), bits.size(), &o)
                        : edit::PdfImageEncode(doc(), image, edit::kEncodeSamples, 1, s.width, s.height, bits.data(),
                                               bits.size(), &o));
        const tk::Obj dict = image.object();
        EXPECT_TRUE(dict.get("Filter").isName("JBIG2Decode"));
        EXPECT_EQ(dict.get("ImageMask").asBool(), stencil);
        // An image mask has no colour space in PDF; the entry may be there for the plain image
        // only.
        EXPECT_EQ(dict.get("ColorSpace").isName("DeviceGray"), !stencil);
        EXPECT_EQ(dict.get("BitsPerComponent").asInt(), 1);

        // A PDF holds JBIG2 segments without the file header of a standalone file. The `-e` option
        // below tells jbig2dec to expect this embedded form; without it the decoder would look for
        // the header.
        const std::string stream = dict.rawStreamBytes();
        kestrova::test::writeFile(dir.file("page.jb2"), stream);
        const std::string command =
            "jbig2dec -q -e -t pbm -o '" + dir.file("page.pbm") + "' '" + dir.file("page.jb2") + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string pbm = kestrova::test::readFile(dir.file("page.pbm"));
        const std::string header = "P4\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n";
        // The header is compared as a whole, so it proves the decoded width and height before any
        // pixel is read.
        ASSERT_EQ(pbm.substr(0, header.size()), header);
        const std::string pixels = pbm.substr(header.size());
        // Both sides pad rows to bytes, so equal sizes let the same offsets be used in both.
        ASSERT_EQ(pixels.size(), bits.size());
        // PBM: 1 is black; our samples: 0 is black.
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x)
                ASSERT_NE(sampleBit(pixels, s.width, x, y), sampleBit(bits, s.width, x, y)) << x << "," << y;
        // And through the toolkit's JBIG2Decode, as a reader draws it.
        if (!stencil) {
            // The first byte of each pixel is enough, since a gray pixel has the same value in its
            // colour channels.
            const std::vector<uint8_t> px = decoded(image);
            for (uint32_t y = 0; y < s.height; ++y)
                for (uint32_t x = 0; x < s.width; ++x)
                    ASSERT_EQ(px[(y * s.width + x) * 4], sampleBit(bits, s.width, x, y) ? 255 : 0);
        }
    }
}

// GoogleTest puts the generator's text into the test names, where it must be unique and may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageEncodingJbig, ::testing::ValuesIn(kJbigSizes), kestrova::test::RowName());

namespace {

// One decision between two encoded sizes. The rows fit the rule first x 100 <= flate x percent,
// with equality keeping the first.
struct CandidateSizes {
    const char* name;
    uint64_t first, flate;
    // How large the first candidate may be in per cent of the Flate size; at 0 only a first
    // candidate of size 0 is kept.
    uint8_t percent;
    bool keepsFirst;
};

// The last two rows sit on either side of the limit: 1500 x 100 equals 1000 x 150 and is kept,
// 1501 x 100 is 100 more and is not.
const CandidateSizes kCandidateSizes[] = {
    {"FlateSmaller", 10000, 9999, 100, false},          {"EqualSizes", 10000, 10000, 100, true},
    {"NoFirstNoThreshold", 0, 5000, 0, true},           {"FirstAtNoThreshold", 1, 5000, 0, false},
    {"FirstWithinTheThreshold", 1500, 1000, 150, true}, {"FirstBeyondTheThreshold", 1501, 1000, 150, false},
};

class ImageEncodingCandidate : public ImageEncoding, public ::testing::WithParamInterface<CandidateSizes> {};

} // namespace

TEST_P(ImageEncodingCandidate, TheSmallerOfTwoByThreshold)
{
    const CandidateSizes& c = GetParam();
    // The percentage is cast for the message, as a uint8_t would be printed as a character.
    EXPECT_EQ(edit::keepsFirstCandidate(c.first, c.flate, c.percent), c.keepsFirst)
        << c.first << " vs " << c.flate << " at " << int(c.percent);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageEncodingCandidate, ::testing::ValuesIn(kCandidateSizes),
                         kestrova::test::RowName());

TEST_F(ImageEncoding, OnlyTheSmallerEncodingIsStored)
{
    // A flat image: Flate wins; a textured one: JPEG wins. Only the kept one is stored.
    const uint32_t width = 96;
    const uint32_t height = 96;
    std::vector<uint8_t> flat(width * height * 3, 0x80);
    std::vector<uint8_t> noisy(width * height * 3);
    // A fixed seed gives the same noise on every run. The unsigned product wraps at 32 bits as the
    // generator needs, and bits 16 to 23 are taken because the low bits of such a generator repeat
    // after short periods.
    uint32_t seed = 7;
    for (uint8_t& v : noisy) {
        seed = seed * 1103515245 + 12345;
        v = static_cast<uint8_t>((seed >> 16) & 0xFF);
    }
    // Colour method 9 encodes both ways and keeps one. Noise hardly shrinks under Flate, while the
    // lower quality set next lets JPEG drop much of it.
    PdfImageEncodeOptions o = options(1, 4, 9);
    o.colorQuality = 50;
    for (const auto& [samples, filter] : {std::pair{&flat, "FlateDecode"}, std::pair{&noisy, "DCTDecode"}}) {
        SCOPED_TRACE(filter);
        // Counted before each encoding, so that one more object means the image alone was added.
        const int before = doc().objectCount();
        tk::Image image;
        ASSERT_TRUE(edit::PdfImageEncode(doc(), image, edit::kEncodeSamples, 24, width, height, samples->data(),
                                         samples->size(), &o));
        EXPECT_TRUE(image.object().get("Filter").isName(filter));
        EXPECT_EQ(doc().objectCount(), before + 1) << "the losing candidate is never stored";
    }
}

TEST_F(ImageEncoding, QualityIsClampedAndRefusalsMakeNothing)
{
    const std::vector<uint8_t> rgb = picture(16, 16, 3);
    PdfImageEncodeOptions o = options(1, 4, 8);
    o.colorQuality = 150;
    tk::Image over;
    ASSERT_TRUE(edit::PdfImageEncode(doc(), over, edit::kEncodeSamples, 24, 16, 16, rgb.data(), rgb.size(), &o));
    // Comparing whole streams works because the same samples at the same quality give the same
    // bytes; a value passed on unclamped or wrapped would differ.
    EXPECT_EQ(over.object().rawStreamBytes(), tk::encodeJpeg(rgb.data(), 16, 16, 3, 100)) << "150 counts as 100";
    o.colorQuality = 0;
    tk::Image zero;
    ASSERT_TRUE(edit::PdfImageEncode(doc(), zero, edit::kEncodeSamples, 24, 16, 16, rgb.data(), rgb.size(), &o));
    EXPECT_EQ(decoded(zero).size(), 16u * 16 * 4) << "quality 0 still decodes";

    // A set that is accepted, so each refusal below is due to the one value changed in its row.
    const PdfImageEncodeOptions good = options(1, 4, 7);
    PdfImageEncodeOptions grayForColour = good;
    grayForColour.colorMethod = 4;
    struct Case {
        const char* name;
        int32_t kind, depth;
        // 0x10000 x 0x10000 is 2^32, which becomes 0 in 32 bits: computed that way the required
        // size would seem to fit the buffer. The shortened buffer has 767 bytes where 16 x 16 x 3
        // = 768 are needed.
        uint32_t width, height, size;
        const void* buffer;
        const PdfImageEncodeOptions* o;
    } cases[] = {
        {"depth 16", 0, 16, 16, 16, uint32_t(rgb.size()), rgb.data(), &good},
        {"source kind 2", 2, 24, 16, 16, uint32_t(rgb.size()), rgb.data(), &good},
        {"gray method for colour", 0, 24, 16, 16, uint32_t(rgb.size()), rgb.data(), &grayForColour},
        {"width 0", 0, 24, 0, 16, uint32_t(rgb.size()), rgb.data(), &good},
        {"a buffer shorter than its rows", 0, 24, 16, 16, uint32_t(rgb.size() - 1), rgb.data(), &good},
        {"a size past 32 bits of samples", 0, 24, 0x10000, 0x10000, uint32_t(rgb.size()), rgb.data(), &good},
        {"no buffer", 0, 8, 16, 16, 256, nullptr, &good},
        {"no options", 0, 8, 16, 16, 256, rgb.data(), nullptr},
    };
    // Taken after the two accepted images, so the count at the end covers just the refusals, those
    // of the stencil and the soft mask included.
    const int before = doc().objectCount();
    for (const Case& c : cases) {
        tk::Image image;
        EXPECT_FALSE(edit::PdfImageEncode(doc(), image, c.kind, c.depth, c.width, c.height, c.buffer, c.size, c.o))
            << c.name;
    }
    tk::Image image;
    // 16 pixels are 2 bytes, so 16 rows need 32. The next call passes the full 32, which leaves
    // its method as the only reason to refuse.
    EXPECT_FALSE(edit::PdfImageEncodeStencilMask(doc(), image, 16, 16, rgb.data(), 31, &good)) << "short mask";
    PdfImageEncodeOptions badStencil = good;
    badStencil.stencilMethod = 13;
    EXPECT_FALSE(edit::PdfImageEncodeStencilMask(doc(), image, 16, 16, rgb.data(), 32, &badStencil));
    PdfImageEncodeOptions badSoft = good;
    badSoft.softMaskMethod = 12;
    EXPECT_FALSE(edit::PdfImageEncodeSoftMask(doc(), image, 16, 16, rgb.data(), 256, &badSoft));
    EXPECT_EQ(doc().objectCount(), before);
}

TEST_F(ImageEncoding, JpegFilesAreEmbeddedAsTheyAre)
{
    const std::vector<uint8_t> gray = picture(20, 10, 1);
    const std::vector<uint8_t> rgb = picture(20, 10, 3);
    const std::string grayJpeg = tk::encodeJpeg(gray.data(), 20, 10, 1, 80);
    const std::string rgbJpeg = tk::encodeJpeg(rgb.data(), 20, 10, 3, 80);
    const uint8_t cyan[4] = {255, 0, 0, 0};
    const std::string cmykJpeg = adobeCmykJpeg(20, 10, cyan);
    // These options name Flate throughout; the stored streams must be the given files all the
    // same, so a method does not cause a JPEG file to be encoded again.
    const PdfImageEncodeOptions o = options(1, 4, 7);

    struct Case {
        // Points to the strings above, which outlive the table.
        const std::string* file;
        const char* space;
        int components;
    } cases[] = {{&grayJpeg, "DeviceGray", 1}, {&rgbJpeg, "DeviceRGB", 3}, {&cmykJpeg, "DeviceCMYK", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space);
        tk::Image image;
        // The depth class given does not matter: the file says what it holds.
        ASSERT_TRUE(edit::PdfImageEncode(doc(), image, edit::kEncodeJpegFile, 24, 20, 10, c.file->data(),
                                         uint32_t(c.file->size()), &o));
        const tk::Obj dict = image.object();
        EXPECT_TRUE(dict.get("ColorSpace").isName(c.space));
        EXPECT_EQ(dict.rawStreamBytes(), *c.file);
        // The Decode array turns the inverted samples round again when the image is read; gray and
        // RGB files need none.
        EXPECT_EQ(dict.get("Decode").isArray(), c.components == 4) << "Adobe's inverted CMYK";
        PdfImageData info{};
        const std::vector<uint8_t> px = decoded(image, &info);
        EXPECT_EQ(info.components, c.components);
        if (c.components == 4) {
            // All pixels have the same colour, so any one will do. Read without the inversion, the
            // stored 0, 255, 255, 255 would be nearly black and miss the lower bounds on blue and
            // green. The bounds are wide because of JPEG loss and the conversion to RGB.
            const Rgba p = pixelAt(px, 20, 5, 5);
            EXPECT_LT(p.r, 60) << "cyan has little red";
            EXPECT_GT(p.b, 180);
            EXPECT_GT(p.g, 100);
        }
    }
    tk::Image image;
    // The width and height passed must agree with the file's own frame header, here 21 against 20.
    EXPECT_FALSE(edit::PdfImageEncode(doc(), image, edit::kEncodeJpegFile, 24, 21, 10, rgbJpeg.data(),
                                      uint32_t(rgbJpeg.size()), &o))
        << "another width than the file's";
    EXPECT_FALSE(edit::PdfImageEncode(doc(), image, edit::kEncodeJpegFile, 24, 20, 10, rgb.data(), 200, &o))
        << "no JPEG file";
    EXPECT_FALSE(edit::PdfImageEncode(doc(), image, edit::kEncodeJpegFile, 24, 20, 10, rgbJpeg.data(), 40, &o))
        << "cut before its frame";
}

TEST_F(ImageEncoding, MasksAndSoftMasksRoundTrip)
{
    // `#` is a sample of 1; ten pixels take two bytes a row, so this row length has padding as
    // well.
    const std::string mask = kestrova::test::bitRows({"#..#....##", ".##......#"});
    const PdfImageEncodeOptions o = options(1, 4, 7, 12, 13);
    tk::Image stencil;
    ASSERT_TRUE(edit::PdfImageEncodeStencilMask(doc(), stencil, 10, 2, mask.data(), uint32_t(mask.size()), &o));
    EXPECT_TRUE(stencil.object().get("ImageMask").asBool());
    const std::vector<uint8_t> px = decoded(stencil);
    // Default Decode: samples of 0 paint (black).
    EXPECT_EQ(pixelAt(px, 10, 0, 0), (Rgba{255, 255, 255, 255}));
    // The extraction shows a stencil as a picture: painted places black, the others white.
    EXPECT_EQ(pixelAt(px, 10, 1, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(px, 10, 9, 1), (Rgba{255, 255, 255, 255}));

    const std::vector<uint8_t> alpha = picture(30, 20, 1);
    for (uint8_t method : {uint8_t(13), uint8_t(14), uint8_t(15)}) {
        SCOPED_TRACE(int(method));
        // A copy for each pass, so the method set here does not reach the shared options.
        PdfImageEncodeOptions s = o;
        s.softMaskMethod = method;
        tk::Image soft;
        ASSERT_TRUE(edit::PdfImageEncodeSoftMask(doc(), soft, 30, 20, alpha.data(), uint32_t(alpha.size()), &s));
        EXPECT_TRUE(soft.object().get("ColorSpace").isName("DeviceGray"));
        const std::vector<uint8_t> back = decoded(soft);
        // Only 13 has to bring back the exact samples; for 14 and 15 the test asks for a gray
        // image that can be decoded.
        if (method == 13) {
            for (size_t k = 0; k < alpha.size(); ++k)
                ASSERT_EQ(back[4 * k], alpha[k]);
        }
    }
}

TEST_F(ImageEncoding, SoftMasksBecomeGrayImages)
{
    ImagePdf pdf;
    // The lengths are given because the data holds zero bytes, at which a string built from the
    // bare literal would end. The five pixels are two grays, pure red, pure green and a third
    // gray.
    const std::string rgbSoft = std::string("\x10\x10\x10\x20\x20\x20", 6) + std::string("\xFF\x00\x00", 3) +
                                std::string("\x00\xFF\x00", 3) + std::string("\x30\x30\x30", 3);
    const int coloured = pdf.stream("<< /Type /XObject /Subtype /Image /Width 5 /Height 1 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 >>",
                                    rgbSoft);
    const int graySoft = pdf.stream("<< /Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray "
                                    "/BitsPerComponent 8 >>",
                                    std::string("\x00\x7F\xFF", 3));
    const auto ref = kestrova::test::RawPdf::ref;
    const int a = pdf.image("/Width 5 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " + ref(coloured),
                            std::string(5, '\x40'));
    const int b = pdf.image("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " + ref(graySoft),
                            std::string(3, '\x40'));
    const int c = pdf.image("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string(3, '\x40'));
    // The drawing order fixes the indexes used below: 0 has the RGB soft mask, 1 the gray one, 2
    // none, and 3 is the inline image.
    pdf.page(kestrova::test::drawImage(a, 10, 10, 0, 0) + kestrova::test::drawImage(b, 10, 10, 20, 0) +
             kestrova::test::drawImage(c, 10, 10, 40, 0) +
             "q 10 0 0 10 60 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x40 EI Q\n");
    // Replaces the document from SetUp, so the reader, the conversion and `decoded()` all work on
    // this one.
    handle = std::make_unique<FormHandle>(pdf.bytes(), false);
    tk::ContentReader reader;
    reader.beginPage(doc(), doc().pageObject(1));
    std::vector<tk::Element> images;
    while (const tk::Element* e = reader.next())
        if (e->type() == tk::ElementType::Image || e->type() == tk::ElementType::InlineImage)
            images.push_back(*e);
    ASSERT_EQ(images.size(), 4u);

    tk::Image gray;
    ASSERT_TRUE(edit::PdfImageSoftMaskToGray(doc(), images[0], gray, 0));
    std::vector<uint8_t> px = decoded(gray);
    // Gray while the pixels are gray, then weighted from the first coloured pixel on.
    const uint8_t want[5] = {0x10, 0x20, 77, 150, 0x30};
    // Red 255 at a weight of 0.30 is 76.5, rounded to 77; green at 0.59 is 150.45, rounded to 150.
    // The last gray stays 0x30, since weights that add up to one leave equal channels as they are.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(px[4 * k], want[k]) << k;
    EXPECT_TRUE(gray.object().get("Filter").isName("FlateDecode"));

    // The last argument asks for inverted values, 255 minus the sample: 0, 127, 255 become 255,
    // 128, 0. `gray` is reused and then names the new image.
    ASSERT_TRUE(edit::PdfImageSoftMaskToGray(doc(), images[1], gray, 1));
    px = decoded(gray);
    EXPECT_EQ(px[0], 255) << "0 inverted";
    EXPECT_EQ(px[4], 0x80);
    EXPECT_EQ(px[8], 0);

    EXPECT_FALSE(edit::PdfImageSoftMaskToGray(doc(), images[2], gray, 0)) << "no soft mask";
    EXPECT_FALSE(edit::PdfImageSoftMaskToGray(doc(), images[3], gray, 0)) << "inline";
}
