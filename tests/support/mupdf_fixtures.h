// Fixtures and pictures made with MuPDF directly, for tests that check the
// engine against MuPDF's own fonts and drawing. This header shows nothing of
// MuPDF, so the tests that use it are compiled without MuPDF's headers.
//
//   Obj font = embedSimpleFont(doc, liberationFontPath());
//   RgbImage page = renderPageRgb(doc, 0, 72);            // first page, 72 dpi
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrova::test {

// A simple font (Latin encoding) made from the font file at `path`, embedded
// in `doc`; returns the reference to its dictionary.
qv::toolkit::Obj embedSimpleFont(const qv::toolkit::Document& doc, const std::string& path);
// A composite font (Type0, Identity-H) made from the font file at `path`.
qv::toolkit::Obj embedCompositeFont(const qv::toolkit::Document& doc, const std::string& path);
// The bytes of MuPDF's built-in program for one of the 14 standard fonts (a bare CFF).
std::string standardFontProgram(const char* baseFont);

struct GlyphMetrics {
    int gid;
    int advance; // thousandths of an em
};
// Glyph ids and advances of `chars` in the font file at `path`, loading the font once.
std::vector<GlyphMetrics> glyphMetrics(const std::string& path, const std::u32string& chars);

// An RGB picture: rows top to bottom, 3 bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
// One pixel's colour (0..255 each), comparable and printable.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);
// The pixel at (x, y) of `image`, y counted from the top.
Rgb pixel(const RgbImage& image, int x, int y);
// Writes `image` as a PNG file.
void writePng(const std::string& path, const RgbImage& image);
// Page `index` (0-based) at `dpi`, through MuPDF's own page loading.
RgbImage renderPageRgb(const qv::toolkit::Document& doc, int index, double dpi);
// Draws form XObject `form` over `image` (its size and background kept): the
// point (left, bottom) of form space lands on the bottom left pixel corner,
// `scale` pixels per unit, y up.
void drawForm(const qv::toolkit::Document& doc, const qv::toolkit::Obj& form, double left, double bottom, double scale,
              RgbImage& image);

} // namespace kestrova::test
