#include "toolkit/text_encoding.h"

#include "platform/unicode_text.h"

#include <mupdf/fitz.h>

namespace qv::toolkit {
namespace {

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
        if (b < 0x80 && b != 0x18 && b != 0x19 && b != 0x1A && b != 0x1B && b != 0x1C && b != 0x1D && b != 0x1E &&
            b != 0x1F)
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
        return platform::ReplacementCharacter;
    return u;
}

} // namespace

std::string utf8FromUtf16(std::u16string_view text, bool* ok) { return platform::Utf8FromUtf16(text, ok); }

std::u16string utf16FromUtf8(std::string_view text, bool* ok) { return platform::Utf16FromUtf8(text, ok); }

std::u32string utf32FromUtf8(std::string_view text, bool* ok) { return platform::Utf32FromUtf8(text, ok); }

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
    platform::ForEachUtf16(text, [&](char32_t cp) {
        if (fits && pdfDocCodeFor(cp) < 0)
            fits = false;
    });
    return fits;
}

std::string pdfTextFromUtf16(std::u16string_view text)
{
    std::string out;
    if (fitsPdfDocEncoding(text)) {
        platform::ForEachUtf16(text, [&](char32_t cp) { out += static_cast<char>(pdfDocCodeFor(cp)); });
        // A PDFDocEncoding string must not start with a byte order mark.
        if (!(out.size() >= 2 && static_cast<unsigned char>(out[0]) == 0xFE &&
              static_cast<unsigned char>(out[1]) == 0xFF))
            return out;
        out.clear();
    }
    out += '\xFE';
    out += '\xFF';
    platform::ForEachUtf16(text, [&](char32_t cp) {
        std::u16string units;
        platform::AppendUtf16(units, cp);
        for (char16_t u : units) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        }
    });
    return out;
}

std::string pdfTextFromUtf8(std::string_view text) { return pdfTextFromUtf16(utf16FromUtf8(text)); }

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
        platform::AppendUtf16(out, pdfDocCharacter(byte(i)));
    return out;
}

std::string utf8FromPdfText(std::string_view bytes) { return utf8FromUtf16(utf16FromPdfText(bytes)); }

} // namespace qv::toolkit
