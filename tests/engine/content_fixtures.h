// PDFs for the content reader and writer tests, written as PDF text so that
// every operator and resource kind can be put on a page exactly as wanted.
#pragma once

#include "support/raw_pdf.h"
#include "toolkit/document.h"

#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

struct FixturePage {
    std::string content;                   // the page's content stream (or the first of several)
    std::vector<std::string> moreContents; // further streams of a Contents array
    double width = 200;
    double height = 200;
    int rotate = 0;
    bool inheritResources = false; // take /Resources from the page tree node
    bool inheritMediaBox = false;  // take /MediaBox from the page tree node (the page's own box goes there)
    std::string mediaBox;          // "x1 y1 x2 y2" in place of "0 0 width height"
    std::string extra;             // further entries of the page dictionary
};

// The shared resources of the varied fixture. The names are the resource names
// usable in page contents:
//   fonts  F1 Helvetica with explicit /Widths, F2 Liberation Sans embedded (TrueType),
//          F3 Liberation Serif as Type0 Identity-H (codes are glyph ids, see cidCode),
//          F4 a Type 3 font (A square, B triangle, C a d0 glyph painted in the current colour),
//          F5 Courier (no widths), F6 Liberation Serif as Type0 Identity-V
//   images Im1 4x4 RGB, Im2 8x8 gray with a soft mask, Im3 8x8 image mask, Im4 indexed
//   forms  Fm1 (rectangle and text, scaled Matrix), Fm2 (draws Fm1 twice), Fm3 (transparency group)
//   shadings Sh1 axial RGB, Sh2 radial extended
//   patterns P1 shading pattern, P2 coloured tiling, P3 uncoloured tiling
//   colour spaces CS1 [/Pattern /DeviceRGB], CS3 Separation, CS4 Indexed RGB, CS5 CalRGB, CS6 Lab
//   ExtGStates GS1 (ca .5 CA .3 Multiply), GS2 (luminosity soft mask), GS3 (LW LC LJ D),
//              GS4 (SMask /None), GS5 (OP op OPM SA TK AIS)
//   properties OC1 (an optional content group that is off), MC1 (a plain dictionary)
struct FixtureFonts {
    // Glyph ids of characters in Liberation Serif (the codes of F3 and F6).
    std::map<char32_t, int> serifGids;
};

// Builds a document of `pages` on the shared resources.
std::string buildFixture(const std::vector<FixturePage>& pages, FixtureFonts* fonts = nullptr);
// The varied page set used by the round-trip tests (more than thirty pages).
std::vector<FixturePage> variedPages(const FixtureFonts& fonts);
// Glyph ids of Liberation Serif, computed once.
const FixtureFonts& fixtureFonts();
// Hex code string "<0024 0025>" for `text` in F3/F6.
std::string cidCodes(const FixtureFonts& fonts, const std::u32string& text);

// Helvetica widths of F1 for codes 32..126.
int helveticaWidth(unsigned char code);

} // namespace kestrova::test

namespace kestrova::test {

// Rendering and pixel comparison for the round-trip tests.

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Page `index` (0-based) at `dpi`, RGB without alpha, through MuPDF's own page loading.
Raster renderPage(const qv::toolkit::Document& doc, int index, double dpi);

struct PixelDiff {
    long differing = 0; // pixels whose largest channel difference exceeds the threshold
    int maxDelta = 0;
    long total = 0;
};
PixelDiff comparePixels(const Raster& a, const Raster& b, int threshold);

} // namespace kestrova::test
