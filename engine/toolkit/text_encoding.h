// Text conversions between the encodings that meet at the engine's boundary:
// UTF-16 (char16_t, what callers pass), UTF-8 (what MuPDF takes for paths and
// what the interface uses for 8-bit text) and PDF text strings (the bytes of a
// PDF string object: PDFDocEncoding, or UTF-16BE behind the FE FF mark).
//
// Use:
//   std::string path = utf8FromUtf16(u"/tmp/ä.pdf");
//   std::string bytes = pdfTextFromUtf8("Grüße");   // PDFDocEncoding: every character fits
//   std::string utf8 = utf8FromPdfText(bytes);       // back to "Grüße"
//
// Malformed input (lone surrogates, broken UTF-8, bytes without a meaning in
// PDFDocEncoding) becomes U+FFFD; the optional `ok` reports that it happened.
// Callers that must not guess (file paths) check `ok`.
#pragma once

#include <string>
#include <string_view>

namespace qv::toolkit {

std::string utf8FromUtf16(std::u16string_view text, bool* ok = nullptr);
std::u16string utf16FromUtf8(std::string_view text, bool* ok = nullptr);
// Code points, for laying out text character by character.
std::u32string utf32FromUtf8(std::string_view text, bool* ok = nullptr);

// Length of a zero-terminated UTF-16 string (the interface's wchar* text).
std::u16string_view utf16View(const char16_t* text);

// PDF text string bytes: PDFDocEncoding when every character has a code there,
// otherwise FE FF followed by UTF-16BE.
std::string pdfTextFromUtf16(std::u16string_view text);
std::string pdfTextFromUtf8(std::string_view text);

// Decodes the bytes of a PDF text string: UTF-16BE after FE FF, UTF-16LE after
// FF FE, UTF-8 after EF BB BF, PDFDocEncoding otherwise.
std::u16string utf16FromPdfText(std::string_view bytes);
std::string utf8FromPdfText(std::string_view bytes);

// True when every character of `text` has a PDFDocEncoding code.
bool fitsPdfDocEncoding(std::u16string_view text);

} // namespace qv::toolkit
