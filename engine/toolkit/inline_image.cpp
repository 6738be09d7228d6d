/*
 * Builds the inline image text in two stages. First, one guarded MuPDF call collects the stored
 * bytes, their compression parameters and the colour space into an InlineParts. Then the key lines
 * are appended to a string, followed by the data. A test of the bytes for a false end marker
 * decides between raw and hexadecimal output, and that one decision shapes both the filter entries
 * and the data, so the two must agree. Whatever has no inline form gives nullopt, and the text
 * built so far is dropped.
 */
#include "toolkit/inline_image.h"

#include "toolkit/content_syntax.h"
#include "toolkit/private/mupdf_call.h"

#include <cstring>

namespace qv::toolkit {
namespace {

enum class Space { None, Gray, RGB, CMYK, Indexed, Other };

// The pointers refer to storage that belongs to the MuPDF image. Nothing here frees them, so they
// are usable only while that image lives.
struct InlineParts {
    int known; // 0: cannot be written inline
    fz_compressed_buffer* cbuf;
    const unsigned char* data;
    size_t length;
    Space space;
    Space indexedBase;
    int indexedHigh;
    const unsigned char* lookup;
};

Space deviceSpace(fz_context* c, fz_colorspace* cs)
{
    if (!cs)
        return Space::None;
    // Device spaces are recognised by identity with the context's own objects, not by component
    // count, so a different three-component space yields Other and not RGB.
    if (cs == fz_device_gray(c))
        return Space::Gray;
    if (cs == fz_device_rgb(c))
        return Space::RGB;
    if (cs == fz_device_cmyk(c))
        return Space::CMYK;
    if (fz_colorspace_is_indexed(c, cs))
        return Space::Indexed;
    return Space::Other;
}

const char* abbreviation(Space s)
{
    switch (s) {
    case Space::Gray: return "/G";
    case Space::RGB: return "/RGB";
    case Space::CMYK: return "/CMYK";
    // None, Indexed and Other share the null result, which callers use as the test for "not a
    // plain device space".
    default: return nullptr;
    }
}

void appendHex(std::string& out, const unsigned char* data, size_t length)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('<');
    for (size_t i = 0; i < length; ++i) {
        out.push_back(hex[data[i] >> 4]);
        out.push_back(hex[data[i] & 15]);
        // Breaks the line after each 40 bytes, that is 80 digits; white space inside a hexadecimal
        // string is ignored by readers.
        if (i % 40 == 39)
            out.push_back('\n');
    }
    out.push_back('>');
}

// Binary data can hold "EI" followed by white space, which would end the image
// early for a reader; such data is written in hexadecimal instead.
bool safeBinary(const unsigned char* data, size_t length)
{
    // Written as i + 1 < length because length - 1 would wrap around for empty data.
    for (size_t i = 0; i + 1 < length; ++i) {
        if (data[i] == 'E' && data[i + 1] == 'I') {
            // An "EI" in the last two bytes counts too, since the newline written after the data
            // would complete the end marker.
            if (i + 2 >= length)
                return false;
            unsigned char next = data[i + 2];
            if (next <= 32 || next == '/' || next == '<')
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> inlineImageOperators(const ImageData& image, std::string_view colorSpaceName)
{
    if (!image.image)
        return std::nullopt;
    fz_image* img = image.image->image();
    bool named = !colorSpaceName.empty();
    InlineParts parts = call([&](fz_context* c) {
        // Zeroed, so the early return below leaves known at 0 and the caller gives up.
        InlineParts r{};
        r.cbuf = fz_compressed_image_buffer(c, img);
        if (!r.cbuf || !r.cbuf->buffer)
            return r;
        unsigned char* data = nullptr;
        r.length = fz_buffer_storage(c, r.cbuf->buffer, &data);
        r.data = data;
        r.space = img->imagemask ? Space::None : deviceSpace(c, img->colorspace);
        if (r.space == Space::Indexed) {
            r.indexedBase = deviceSpace(c, img->colorspace->u.indexed.base);
            r.indexedHigh = img->colorspace->u.indexed.high;
            r.lookup = img->colorspace->u.indexed.lookup;
        }
        r.known = 1;
        return r;
    });
    if (!parts.known)
        return std::nullopt;

    std::string out = "BI\n/W ";
    content::appendNumber(out, image.width);
    out += "\n/H ";
    content::appendNumber(out, image.height);
    out += "\n/BPC ";
    content::appendNumber(out, image.bitsPerComponent);
    out += '\n';
    // The order of the branches matters. A mask carries no colour space at all, a registered name
    // wins over a device abbreviation, and an indexed space is spelled out only when it has no
    // name.
    if (image.imageMask) {
        out += "/IM true\n";
    } else if (const char* abbr = abbreviation(parts.space); abbr && !named) {
        out += "/CS ";
        out += abbr;
        out += '\n';
    } else if (named) {
        out += "/CS ";
        content::appendName(out, colorSpaceName);
        out += '\n';
    } else if (parts.space == Space::Indexed && abbreviation(parts.indexedBase)) {
        // The final 4 can only mean CMYK, because the branch condition admits no other base than
        // gray, RGB or CMYK.
        int baseComponents = parts.indexedBase == Space::Gray ? 1 : parts.indexedBase == Space::RGB ? 3 : 4;
        out += "/CS [/I ";
        out += abbreviation(parts.indexedBase);
        out += ' ';
        content::appendNumber(out, parts.indexedHigh);
        out += ' ';
        // The table has indexedHigh + 1 entries: a high of 15 over RGB gives 16 * 3 = 48 bytes, or
        // 96 digits.
        appendHex(out, parts.lookup, static_cast<size_t>(parts.indexedHigh + 1) * baseComponents);
        out += "]\n";
    } else {
        return std::nullopt;
    }
    if (image.interpolate)
        out += "/I true\n";
    out += "/D [";
    for (size_t i = 0; i < image.decode.size(); ++i) {
        if (i)
            out += ' ';
        content::appendNumber(out, image.decode[i]);
    }
    out += "]\n";

    // Only the stored, possibly compressed bytes are tested, as these are what a reader scans for
    // the end marker.
    bool binary = safeBinary(parts.data, parts.length);
    const fz_compression_params& p = parts.cbuf->params;
    std::string filter;
    std::string params;
    switch (p.type) {
    case FZ_IMAGE_RAW: break;
    case FZ_IMAGE_JPEG:
        filter = "/DCT";
        if (p.u.jpeg.color_transform != -1)
            params = "<</ColorTransform " + content::number(p.u.jpeg.color_transform) + ">>";
        break;
    case FZ_IMAGE_FAX:
        filter = "/CCF";
        params = "<</K " + content::number(p.u.fax.k);
        // 1728 is the PDF default for Columns; the other entries are likewise left out when they
        // equal their default.
        if (p.u.fax.columns != 1728)
            params += " /Columns " + content::number(p.u.fax.columns);
        if (p.u.fax.rows > 0)
            params += " /Rows " + content::number(p.u.fax.rows);
        if (p.u.fax.end_of_line)
            params += " /EndOfLine true";
        if (p.u.fax.encoded_byte_align)
            params += " /EncodedByteAlign true";
        if (!p.u.fax.end_of_block)
            params += " /EndOfBlock false";
        if (p.u.fax.black_is_1)
            params += " /BlackIs1 true";
        if (p.u.fax.damaged_rows_before_error > 0)
            params += " /DamagedRowsBeforeError " + content::number(p.u.fax.damaged_rows_before_error);
        params += ">>";
        break;
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW: {
        bool flate = p.type == FZ_IMAGE_FLATE;
        filter = flate ? "/Fl" : "/LZW";
        int predictor = flate ? p.u.flate.predictor : p.u.lzw.predictor;
        int columns = flate ? p.u.flate.columns : p.u.lzw.columns;
        int colors = flate ? p.u.flate.colors : p.u.lzw.colors;
        int bpc = flate ? p.u.flate.bpc : p.u.lzw.bpc;
        // Predictor 1 means no prediction and EarlyChange defaults to 1, so a dictionary is needed
        // only when one of them differs. Flate data with predictor 1 gets none.
        if (predictor > 1 || (!flate && p.u.lzw.early_change != 1)) {
            params = "<<";
            if (predictor > 1) {
                params += "/Predictor " + content::number(predictor);
                if (columns != 1)
                    params += " /Columns " + content::number(columns);
                if (colors != 1)
                    params += " /Colors " + content::number(colors);
                if (bpc != 8)
                    params += " /BitsPerComponent " + content::number(bpc);
            }
            if (!flate && p.u.lzw.early_change != 1)
                params += " /EarlyChange " + content::number(p.u.lzw.early_change);
            params += ">>";
        }
        break;
    }
    case FZ_IMAGE_RLD: filter = "/RL"; break;
    // Compression types without a case above have no inline filter here, so the caller must use
    // another form.
    default: return std::nullopt;
    }
    if (binary) {
        if (!filter.empty())
            out += "/F " + filter + "\n";
        if (!params.empty())
            out += "/DP " + params + "\n";
    } else {
        // Filters are undone in the order listed, so the hexadecimal layer comes first. Flate data
        // with a predictor becomes /F [/AHx /Fl] with /DP [null <<...>>], where null fills the
        // slot of the filter without parameters.
        out += "/F [/AHx" + (filter.empty() ? std::string() : " " + filter) + "]\n";
        if (!params.empty())
            out += "/DP [null " + params + "]\n";
    }
    // Exactly one white-space character separates ID from the data; a second one would be read as
    // part of raw data.
    out += "ID ";
    if (binary) {
        out.append(reinterpret_cast<const char*>(parts.data), parts.length);
    } else {
        std::string hex;
        appendHex(hex, parts.data, parts.length);
        out.append(hex, 1, hex.size() - 1); // no leading '<'; the '>' ends the data
    }
    out += "\nEI\n";
    return out;
}

} // namespace qv::toolkit
