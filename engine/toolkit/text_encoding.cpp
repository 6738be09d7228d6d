#include "toolkit/text_encoding.h"

#include <mupdf/fitz.h>


namespace qv::toolkit {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Reverse of MuPDF's PDFDocEncoding table for the code points above ASCII.
// Built once; PDFDocEncoding has fewer than 256 codes, so a linear search on
// the small non-ASCII part is enough.
int pdfDocCodeFor(char32_t cp)
{
    if (cp < 0x80 && cp != 0x7F && (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r' || cp == 0))
        return static_cast<int>(cp);
    if (cp > 0xFFFF)
        return -1;
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80 && b != 0x18 && b != 0x19 && b != 0x1A && b != 0x1B && b != 0x1C && b != 0x1D &&
            b != 0x1E && b != 0x1F)
            continue;
        if (fz_unicode_from_pdf_doc_encoding[b] == cp && cp != 0)
            return b;
    }
    return -1;
}

char32_t pdfDocCharacter(unsigned char b)
{
    unsigned short u = fz_unicode_from_pdf_doc_encoding[b];
    if (u == 0 && b != 0)
        return replacement;
    return u;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Calls f(code point) for each character of UTF-16 text; returns false when a
// lone surrogate was replaced.
template <class F>
bool forEachUtf16(std::u16string_view text, F&& f)
{
    bool clean = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            f(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            f(replacement);
            clean = false;
        } else {
            f(u);
        }
    }
    return clean;
}

template <class F>
bool forEachUtf8(std::string_view text, F&& f)
{
    bool clean = true;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra;
        char32_t cp;
        if (b < 0x80) {
            f(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            f(replacement);
            clean = false;
            ++i;
            continue;
        }
        bool good = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; good && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                good = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (good && (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            good = false;
        if (!good) {
            f(replacement);
            clean = false;
            ++i;
            continue;
        }
        f(cp);
        i += extra + 1;
    }
    return clean;
}

} // namespace

std::string utf8FromUtf16(std::u16string_view text, bool* ok)
{
    std::string out;
    out.reserve(text.size());
    bool clean = forEachUtf16(text, [&](char32_t cp) { appendUtf8(out, cp); });
    if (ok)
        *ok = clean;
    return out;
}

std::u16string utf16FromUtf8(std::string_view text, bool* ok)
{
    std::u16string out;
    out.reserve(text.size());
    bool clean = forEachUtf8(text, [&](char32_t cp) { appendUtf16(out, cp); });
    if (ok)
        *ok = clean;
    return out;
}

std::u32string utf32FromUtf8(std::string_view text, bool* ok)
{
    std::u32string out;
    out.reserve(text.size());
    bool clean = forEachUtf8(text, [&](char32_t cp) { out += cp; });
    if (ok)
        *ok = clean;
    return out;
}

std::u16string_view utf16View(const char16_t* text)
{
    if (!text)
        return {};
    size_t n = 0;
    while (text[n])
        ++n;
    return {text, n};
}

bool fitsPdfDocEncoding(std::u16string_view text)
{
    bool fits = true;
    forEachUtf16(text, [&](char32_t cp) {
        if (fits && pdfDocCodeFor(cp) < 0)
            fits = false;
    });
    return fits;
}

std::string pdfTextFromUtf16(std::u16string_view text)
{
    std::string out;
    if (fitsPdfDocEncoding(text)) {
        forEachUtf16(text, [&](char32_t cp) { out += static_cast<char>(pdfDocCodeFor(cp)); });
        // A PDFDocEncoding string must not start with a byte order mark.
        if (!(out.size() >= 2 && static_cast<unsigned char>(out[0]) == 0xFE &&
              static_cast<unsigned char>(out[1]) == 0xFF))
            return out;
        out.clear();
    }
    out += '\xFE';
    out += '\xFF';
    forEachUtf16(text, [&](char32_t cp) {
        std::u16string units;
        appendUtf16(units, cp);
        for (char16_t u : units) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        }
    });
    return out;
}

std::string pdfTextFromUtf8(std::string_view text)
{
    return pdfTextFromUtf16(utf16FromUtf8(text));
}

std::u16string utf16FromPdfText(std::string_view bytes)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::u16string out;
    if (bytes.size() >= 2 && (byte(0) == 0xFE && byte(1) == 0xFF)) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<char16_t>((byte(i) << 8) | byte(i + 1));
        return out;
    }
    if (bytes.size() >= 2 && (byte(0) == 0xFF && byte(1) == 0xFE)) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out += static_cast<char16_t>(byte(i) | (byte(i + 1) << 8));
        return out;
    }
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return utf16FromUtf8(bytes.substr(3));
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        appendUtf16(out, pdfDocCharacter(byte(i)));
    return out;
}

std::string utf8FromPdfText(std::string_view bytes)
{
    return utf8FromUtf16(utf16FromPdfText(bytes));
}

} // namespace qv::toolkit
