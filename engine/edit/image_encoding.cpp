/*
 * Turns raw pixel rows, or a finished JPEG file, into new image XObjects of a PDF document. The
 * public encoders check the caller's buffer and method code, then meet in one routine that
 * compresses the samples, optionally a second time with Flate, and stores the candidate kept. JPEG
 * files bypass compression and are embedded byte for byte. Converting an existing soft mask to
 * gray decodes it to RGBA first and stores the result with Flate, whatever its former encoding.
 * Failures the toolkit tolerates, and unusable arguments, come back as false.
 */
#include "edit/image_encoding.h"

#include "core/base/image_colorspace.h"
#include "toolkit/flate_codec.h"
#include "toolkit/image_pixels.h"
#include "toolkit/jbig2_encoder.h"
#include "toolkit/jpeg_codec.h"
#include "toolkit/tolerated_failure.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::edit {

namespace tk = qv::toolkit;

namespace {

// Jpeg is paired here only with 8-bit samples and Jbig2 only with 1-bit ones, while Flate serves
// both depths.
enum class Codec { Flate, Jpeg, Jbig2 };

// What the samples are: bits and colour space (none for a stencil mask).
struct Samples {
    // Borrowed, not owned: the buffer must stay alive until encoding has finished.
    const uint8_t* bytes = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 8;
    int components = 1; // 3 RGB, 1 gray or mask
    bool stencil = false;

    // Rows are padded to whole bytes. A 1-bit row of 10 pixels takes (10 + 7) / 8 = 2 bytes, an
    // RGB row of 3 pixels (72 + 7) / 8 = 9. The cast comes first so that the product is formed in
    // size_t and not in 32 bits.
    size_t rowBytes() const { return (static_cast<size_t>(width) * components * bits + 7) / 8; }
};

// The samples of a caller's buffer, or nullopt when it is null or shorter than its rows.
std::optional<Samples> samplesOf(const void* buffer, uint32_t size, uint32_t width, uint32_t height, int bits,
                                 int components, bool stencil = false)
{
    // An empty image is refused here too, so the encoders get at least one row and one pixel.
    if (!buffer || width == 0 || height == 0)
        return std::nullopt;
    // A buffer longer than the rows is accepted and its tail ignored: 10 by 4 pixels at 1 bit need
    // 2 × 4 = 8 bytes.
    Samples s{static_cast<const uint8_t*>(buffer), width, height, bits, components, stencil};
    // 64-bit: width × height × depth never wraps.
    if (static_cast<uint64_t>(s.rowBytes()) * height > size)
        return std::nullopt;
    return s;
}

// One encoded candidate: the stream data and the Filter entries that decode it.
struct Encoded {
    std::string data;
    // Codec and predictor flag must describe how the data was really made, since the Filter and
    // DecodeParms entries are written from them alone.
    Codec codec = Codec::Flate;
    bool predicted = false; // Flate with PNG predictors
};

// Compresses the samples with one codec, without touching the document, so that a candidate can be
// dropped at no cost. Quality matters to JPEG only.
Encoded encode(const Samples& s, Codec codec, int quality)
{
    Encoded e;
    e.codec = codec;
    const size_t total = s.rowBytes() * s.height;
    switch (codec) {
    case Codec::Flate:
        // Row prediction is used for 8-bit samples only; 1-bit rows are deflated as they are and
        // need no DecodeParms.
        if (s.bits == 8) {
            e.data = tk::deflateImageRows(s.bytes, s.rowBytes(), s.height, s.components);
            e.predicted = true;
        } else {
            e.data = tk::deflateBytes(std::string_view(reinterpret_cast<const char*>(s.bytes), total));
        }
        break;
    // Quality above 100 is lowered to 100; no lower limit is applied here.
    case Codec::Jpeg: e.data = tk::encodeJpeg(s.bytes, s.width, s.height, s.components, std::min(quality, 100)); break;
    case Codec::Jbig2: e.data = tk::encodeJbig2(s.bytes, s.rowBytes(), s.width, s.height); break;
    }
    return e;
}

// Adds the image XObject of `e` for the samples `s`.
tk::Image store(const tk::Document& doc, const Samples& s, const Encoded& e)
{
    tk::Obj dict = doc.newDict();
    dict.put("Type", tk::Obj::name("XObject"));
    dict.put("Subtype", tk::Obj::name("Image"));
    dict.put("Width", tk::Obj::integer(s.width));
    dict.put("Height", tk::Obj::integer(s.height));
    // A stencil mask carries ImageMask in place of ColorSpace, because PDF does not allow a colour
    // space on an image mask.
    if (s.stencil)
        dict.put("ImageMask", tk::Obj::boolean(true));
    else
        dict.put("ColorSpace", tk::Obj::name(s.components == 3 ? "DeviceRGB" : "DeviceGray"));
    dict.put("BitsPerComponent", tk::Obj::integer(s.bits));
    switch (e.codec) {
    case Codec::Flate:
        dict.put("Filter", tk::Obj::name("FlateDecode"));
        // The decoder finds the row boundaries from these values, so they have to match the rows
        // that were deflated; a wrong Colors or Columns would shift each following row. Predictor
        // 15 announces PNG prediction, where each row begins with a byte naming its own filter.
        if (e.predicted) {
            tk::Obj parms = doc.newDict();
            parms.put("Predictor", tk::Obj::integer(15));
            parms.put("Colors", tk::Obj::integer(s.components));
            parms.put("BitsPerComponent", tk::Obj::integer(s.bits));
            parms.put("Columns", tk::Obj::integer(s.width));
            dict.put("DecodeParms", parms);
        }
        break;
    case Codec::Jpeg: dict.put("Filter", tk::Obj::name("DCTDecode")); break;
    case Codec::Jbig2: dict.put("Filter", tk::Obj::name("JBIG2Decode")); break;
    }
    return tk::Image(doc.addEncodedStream(e.data, dict));
}

// A method of one group of the options: which codec, or the smaller of the
// group's first codec and Flate.
struct Method {
    Codec codec = Codec::Flate;
    // When set, the codec above is tried first and Flate second, and the group's percentage
    // decides between them.
    bool smallerOfTwo = false;
};

// `code` read against the group whose codes start at `first` (Flate, the
// other codec, the smaller of both); nullopt for a code of another group.
std::optional<Method> methodOf(uint8_t code, uint8_t first, Codec other)
{
    // Each group owns three codes in a row. With first = 4 and JPEG as the other codec, 4 is
    // Flate, 5 is JPEG and 6 tries both.
    if (code == first)
        return Method{Codec::Flate, false};
    if (code == first + 1)
        return Method{other, false};
    if (code == first + 2)
        return Method{other, true};
    // A valid code of a different group ends here as well: 9 is a colour method, but read against
    // the gray group (4 to 6) it matches nothing and the encoding is refused.
    return std::nullopt;
}

// Encodes by `method` and adds the image kept; false on an encoding failure.
bool make(const tk::Document& doc, tk::Image& out, const Samples& s, const Method& method, int quality,
          uint8_t threshold)
{
    // Two kinds of failure become false: those the toolkit tolerates, reported by the return
    // value, and invalid_argument, caught below. Other exceptions pass through to the caller.
    try {
        const bool stored = tk::tolerate([&] {
            Encoded kept = encode(s, method.codec, quality);
            if (method.smallerOfTwo) {
                Encoded flate = encode(s, Codec::Flate, quality);
                // The comparison is on compressed data alone; dictionary entries do not count.
                if (!keepsFirstCandidate(kept.data.size(), flate.data.size(), threshold))
                    kept = std::move(flate);
            }
            // Assigned only after encoding and storing succeeded, so a failed attempt leaves the
            // caller's image as it was, and only the kept candidate becomes an object in the
            // document.
            out = store(doc, s, kept);
        });
        if (!stored)
            return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    core::PdfImageObjDirectColorSpace(out);
    return true;
}

// A JPEG file embedded as it is.
bool makeFromJpeg(const tk::Document& doc, tk::Image& out, uint32_t width, uint32_t height, const void* buffer,
                  uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    const std::string_view file(static_cast<const char*>(buffer), size);
    const std::optional<tk::JpegHeader> header = tk::readJpegHeader(file);
    // The caller's size must agree with the JPEG's own header, as the dictionary is written from
    // the former while the decoder reads the latter. Only 8 bits a component are taken, matching
    // the fixed BitsPerComponent below.
    if (!header || header->width != width || header->height != height || header->precision != 8)
        return false;
    const bool stored = tk::tolerate([&] {
        tk::Obj dict = doc.newDict();
        dict.put("Type", tk::Obj::name("XObject"));
        dict.put("Subtype", tk::Obj::name("Image"));
        dict.put("Width", tk::Obj::integer(width));
        dict.put("Height", tk::Obj::integer(height));
        dict.put("BitsPerComponent", tk::Obj::integer(8));
        const char* space = header->components == 1   ? "DeviceGray"
                            : header->components == 3 ? "DeviceRGB"
                                                      : "DeviceCMYK";
        dict.put("ColorSpace", tk::Obj::name(space));
        // Adobe-marked CMYK JPEGs conventionally hold inverted ink values. The array 1 0 1 0 1 0 1
        // 0 turns each component round on display, so the file's data can stay unchanged; without
        // it the picture would appear as a negative.
        if (header->components == 4 && header->adobe) {
            tk::Obj decode = doc.newArray();
            for (int k = 0; k < 4; ++k) {
                decode.push(tk::Obj::integer(1));
                decode.push(tk::Obj::integer(0));
            }
            dict.put("Decode", decode);
        }
        dict.put("Filter", tk::Obj::name("DCTDecode"));
        out = tk::Image(doc.addEncodedStream(file, dict));
    });
    if (!stored)
        return false;
    core::PdfImageObjDirectColorSpace(out);
    return true;
}

// The soft mask of an image element as a new gray image; false when there is none.
bool softMaskToGray(const tk::Document& doc, const tk::Element& element, tk::Image& out, uint8_t invert)
{
    if (element.type() != tk::ElementType::Image)
        return false;
    const tk::ImageData& data = element.image();
    if (data.width < 1 || data.height < 1 || data.xobject.empty())
        return false;
    // The mask is looked up in the image's own dictionary, and the new image takes the mask's
    // dimensions, which may differ from those of the image it belongs to.
    const tk::Obj softMask = data.xobject.get("SMask");
    if (softMask.empty() || softMask.isNull())
        return false;
    const auto image = tk::loadImage(softMask);
    const tk::ImageFacts facts = tk::imageFacts(*image);
    if (facts.width < 1 || facts.height < 1)
        return false;
    // For 8-bit DeviceGray the three decoded channels are equal, so the per-pixel colour test can
    // be skipped.
    const bool plainGray = facts.bitsPerComponent == 8 && facts.components == 1 && facts.deviceGray;
    const size_t count = static_cast<size_t>(facts.width) * static_cast<size_t>(facts.height);
    std::vector<uint8_t> rgba(count * 4);
    tk::decodeRgba(*image, rgba.data(), rgba.size());
    std::vector<uint8_t> gray(count);
    bool colour = false;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* px = &rgba[4 * k];
        // Once one coloured pixel is met, the weighted formula serves all later pixels. Those
        // already copied need no second pass: the weights add up to 1, so an equal-channel pixel
        // of 200 gives 200.5, cut to the same 200.
        if (!plainGray && !colour && !(px[0] == px[1] && px[1] == px[2]))
            colour = true;
        if (colour) {
            // The added 0.5 makes the truncation round to nearest. Red 10, green 20, blue 30 gives
            // 3.3 + 11.8 + 3 + 0.5 = 18.6, stored as 18.
            const double sum = 0.11 * px[2] + 0.59 * px[1] + 0.3 * px[0] + 0.5;
            gray[k] = static_cast<uint8_t>(std::min(255.0, std::trunc(sum)));
        } else {
            gray[k] = px[2];
        }
        // Inversion comes after the reduction to gray, so 18 becomes 237.
        if (invert)
            gray[k] = static_cast<uint8_t>(255 - gray[k]);
    }
    const Samples s{gray.data(), static_cast<uint32_t>(facts.width), static_cast<uint32_t>(facts.height), 8, 1, false};
    out = store(doc, s, encode(s, Codec::Flate, 0));
    return true;
}

} // namespace

// Decides whether the first codec's result is small enough, as a percentage of the Flate size, to
// be preferred to lossless Flate data.
bool keepsFirstCandidate(uint64_t first, uint64_t flate, uint8_t percent)
{
    // The limit is cut to whole bytes and is inclusive. At 50 percent and a Flate size of 1001, it
    // is 500: a first candidate of 500 bytes is kept, one of 501 loses. At 100 a tie goes to the
    // first codec; above 100 it may even be larger than Flate; at 0 only an empty result would
    // pass.
    const double threshold = std::trunc(percent * 0.01 * static_cast<double>(flate));
    return static_cast<double>(first) <= threshold;
}

// Picks the option group by depth class: 24 for RGB, 8 for gray, 1 for bilevel. Both the buffer
// and the method code must fit that class.
bool PdfImageEncode(const tk::Document& doc, tk::Image& out, int32_t sourceKind, int32_t depthClass, uint32_t width,
                    uint32_t height, const void* buffer, uint32_t size, const PdfImageEncodeOptions* options)
{
    if (width == 0 || height == 0)
        return false;
    // Handled before the options are looked at: a JPEG file needs none, and its depth class is
    // ignored.
    if (sourceKind == kEncodeJpegFile)
        return makeFromJpeg(doc, out, width, height, buffer, size);
    if (sourceKind != kEncodeSamples || !options)
        return false;
    std::optional<Samples> samples;
    std::optional<Method> method;
    int quality = 0;
    uint8_t threshold = 0;
    switch (depthClass) {
    case 24:
        samples = samplesOf(buffer, size, width, height, 8, 3);
        method = methodOf(options->colorMethod, 7, Codec::Jpeg);
        quality = options->colorQuality;
        threshold = options->colorThreshold;
        break;
    case 8:
        samples = samplesOf(buffer, size, width, height, 8, 1);
        method = methodOf(options->grayMethod, 4, Codec::Jpeg);
        quality = options->grayQuality;
        threshold = options->grayThreshold;
        break;
    case 1:
        samples = samplesOf(buffer, size, width, height, 1, 1);
        method = methodOf(options->bilevelMethod, 1, Codec::Jbig2);
        // Quality stays 0 in this case, since neither Flate nor JBIG2 reads it.
        threshold = options->bilevelThreshold;
        break;
    default: return false;
    }
    if (!samples || !method)
        return false;
    return make(doc, out, *samples, *method, quality, threshold);
}

// Works like the bilevel case, but with method codes 10 to 12 and a threshold of its own, and the
// result is marked as a stencil instead of getting a colour space.
bool PdfImageEncodeStencilMask(const tk::Document& doc, tk::Image& out, uint32_t width, uint32_t height,
                               const void* buffer, uint32_t size, const PdfImageEncodeOptions* options)
{
    if (width == 0 || height == 0 || !options)
        return false;
    const std::optional<Samples> samples = samplesOf(buffer, size, width, height, 1, 1, true);
    const std::optional<Method> method = methodOf(options->stencilMethod, 10, Codec::Jbig2);
    if (!samples || !method)
        return false;
    return make(doc, out, *samples, *method, 0, options->stencilThreshold);
}

// Encodes 8-bit gray rows by method codes 13 to 15. The caller still has to attach the result as
// the SMask of an image; here it is only created.
bool PdfImageEncodeSoftMask(const tk::Document& doc, tk::Image& out, uint32_t width, uint32_t height,
                            const void* buffer, uint32_t size, const PdfImageEncodeOptions* options)
{
    if (width == 0 || height == 0 || !options)
        return false;
    const std::optional<Samples> samples = samplesOf(buffer, size, width, height, 8, 1);
    const std::optional<Method> method = methodOf(options->softMaskMethod, 13, Codec::Jpeg);
    if (!samples || !method)
        return false;
    return make(doc, out, *samples, *method, options->softMaskQuality, options->softMaskThreshold);
}

// A missing mask and a failed decoding both give false, so the caller cannot tell them apart. Any
// nonzero `invert` reverses the gray values.
bool PdfImageSoftMaskToGray(const tk::Document& doc, const tk::Element& element, tk::Image& out, uint8_t invert)
{
    try {
        return tk::valueOr(false, [&] { return softMaskToGray(doc, element, out, invert); });
    } catch (const std::invalid_argument&) {
        return false;
    }
}

} // namespace qv::edit
