/*
 * Builds PDF documents in memory from short page descriptions, supplies a set of page contents
 * that exercise many content stream operators, and turns pages into pixels that can be compared.
 * Page contents refer to fonts, images, forms, patterns and graphics states by names such as /F3
 * or /Fm1, and those names resolve in one resource dictionary that buildFixture writes for the
 * whole document. Text in the composite fonts has to be encoded as glyph ids first, so
 * fixtureFonts comes before cidCodes, and its table is built from the same font file and character
 * list that buildFixture embeds. The rendering half is independent of the builder and accepts any
 * open document.
 */
#include "content_fixtures.h"

#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "toolkit/context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kestrova::test {
namespace tk = qv::toolkit;
using namespace std::string_literals;

namespace {

// Advance widths in thousandths of the font size, indexed by character code minus 32. The table
// serves both helveticaWidth and the /Widths array of /F1, so widths that a test calculates agree
// with those in the file.
const int kHelvetica[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // 32-47
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // 64-79
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // 80-95
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // 96-111
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,      // 112-126
};

std::string readBinary(const std::string& path)
{
    // Binary mode keeps line-end translation from altering font data on platforms that do it.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators copy every byte, whereas formatted extraction would skip whitespace
    // bytes.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Encodes bytes for streams that use /ASCIIHexDecode. The closing > is that filter's end-of-data
// mark, so the bytes 81 and 42 become 8142> and empty input becomes a lone >.
std::string hexOf(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The loop variable has to be unsigned: with a signed char, a byte above 127 would be negative
    // and its shifted value would index before the start of the digit table.
    for (unsigned char ch : bytes) {
        out += hex[ch >> 4];
        out += hex[ch & 15];
    }
    return out + ">";
}

// The 70 characters that the composite fonts can show. cidCodes throws for a character that is not
// listed here, so extend this list before using a new one in page text. It is a UTF-32 string so
// that each element is one whole character, including the umlauts and the euro sign.
const std::u32string kSerifChars = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,äöüß€";

// Returns the dictionary text for an embedded TrueType font. It contains the font file's object
// number, so the stream has to be added before this is called.
std::string fontDescriptor(const std::string& name, int fontFile)
{
    return "<< /Type /FontDescriptor /FontName /" + name +
           " /Flags 32 /FontBBox [-570 -300 2000 1000] /ItalicAngle 0 /Ascent 891 /Descent -216 "
           "/CapHeight 662 /StemV 80 /FontFile2 " +
           std::to_string(fontFile) + " 0 R >>";
}

} // namespace

int helveticaWidth(unsigned char code)
{
    // The bounds match /FirstChar 32 and /LastChar 126 of /F1, and they keep the lookup below
    // inside its 95 entries.
    if (code < 32 || code > 126)
        return 0;
    // For example, A has code 65 and so takes entry 33, which is 667.
    return kHelvetica[code - 32];
}

const FixtureFonts& fixtureFonts()
{
    // The font file is measured on the first call only, and the returned reference stays valid
    // until the program ends. If the initializer throws, the static stays unset and the next call
    // tries again.
    static const FixtureFonts fonts = [] {
        FixtureFonts f;
        std::string serif = kestrova::test::liberationFontPath("LiberationSerif-Regular.ttf");
        auto glyphs = kestrova::test::glyphMetrics(serif, kSerifChars);
        // Relies on glyphMetrics returning one entry per requested character in the requested
        // order; buildFixture makes the same assumption.
        for (size_t i = 0; i < kSerifChars.size(); ++i)
            f.serifGids[kSerifChars[i]] = glyphs[i].gid;
        return f;
    }();
    return fonts;
}

// Returns the text as a hexadecimal PDF string for use with /F3 and /F6. Their Identity encodings
// read two bytes as a CID, and the identity CIDToGIDMap takes the CID as the glyph id, so the
// glyph ids can be written directly. Empty text gives <>.
std::string cidCodes(const FixtureFonts& fonts, const std::u32string& text)
{
    std::string out = "<";
    char buf[8];
    for (char32_t ch : text) {
        // Four digits make exactly one two-byte code: glyph id 36 is written as 0024. Without the
        // padding, the codes after a small id would be split at the wrong places. The at() call
        // throws std::out_of_range for a character outside kSerifChars.
        std::snprintf(buf, sizeof buf, "%04X", fonts.serifGids.at(ch));
        out += buf;
    }
    return out + ">";
}

// Assembles the whole file: shared objects first, then one object per page, then the page tree and
// catalog that tie them together. The result is the bytes of the finished PDF. Object numbers are
// used as soon as they are known, so an object normally has to be added before another can mention
// it.
std::string buildFixture(const std::vector<FixturePage>& pages, FixtureFonts* fontsOut)
{
    const FixtureFonts& fonts = fixtureFonts();
    // The caller may pass null. Otherwise it receives the same glyph table that cidCodes needs to
    // encode text for this document.
    if (fontsOut)
        *fontsOut = fonts;
    RawPdf pdf;
    // These three numbers are reserved up front because the objects refer to each other in
    // circles: forms name the resource dictionary that lists them, and pages name the parent that
    // lists them. Each number is given its content by pdf.set once everything it refers to has a
    // number.
    int catalog = pdf.reserve();
    int pagesNode = pdf.reserve();
    int resources = pdf.reserve();

    // Fonts.
    std::string widths;
    // Writes 95 widths, which has to agree with /FirstChar 32 and /LastChar 126 below. This font
    // has no embedded font file, so a renderer has to supply the glyph shapes itself.
    for (int w : kHelvetica)
        widths += std::to_string(w) + " ";
    int f1 = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                     "/FirstChar 32 /LastChar 126 /Widths [" +
                     widths + "] >>");

    std::string sansPath = kestrova::test::liberationFontPath("LiberationSans-Regular.ttf");
    std::string sans = readBinary(sansPath);
    int sansFile = pdf.addStream("<< /Length1 " + std::to_string(sans.size()) + " >>", sans);
    std::u32string ascii;
    // WinAnsiEncoding agrees with ASCII from 32 to 126, so the widths can be looked up by Unicode
    // value and still line up with the character codes.
    for (char32_t code = 32; code <= 126; ++code)
        ascii += code;
    std::string sansWidths;
    // Advances are written unscaled, so they have to be in thousandths of the font size already,
    // as /Widths expects.
    for (const kestrova::test::GlyphMetrics& g : kestrova::test::glyphMetrics(sansPath, ascii))
        sansWidths += std::to_string(g.advance) + " ";
    int sansDesc = pdf.add(fontDescriptor("LiberationSans", sansFile));
    int f2 = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
                     "/FirstChar 32 /LastChar 126 /Widths [" +
                     sansWidths + "] /FontDescriptor " + std::to_string(sansDesc) + " 0 R >>");

    std::string serifPath = kestrova::test::liberationFontPath("LiberationSerif-Regular.ttf");
    std::string serif = readBinary(serifPath);
    int serifFile = pdf.addStream("<< /Length1 " + std::to_string(serif.size()) + " >>", serif);
    int serifDesc = pdf.add(fontDescriptor("LiberationSerif", serifFile));
    std::string w = "[";
    std::string bfchar;
    // The CMap has to state the number of entries ahead of the list, so they are counted while the
    // list is built. The 70 characters fit into one bfchar block, which may hold at most 100
    // entries; a longer list would have to be divided.
    int mapped = 0;
    char buf[64];
    auto serifGlyphs = kestrova::test::glyphMetrics(serifPath, kSerifChars);
    for (size_t i = 0; i < kSerifChars.size(); ++i) {
        char32_t ch = kSerifChars[i];
        const kestrova::test::GlyphMetrics& g = serifGlyphs[i];
        // Each item has the form gid [width] and sets the width of a single CID. CIDs that are not
        // listed fall back to the /DW value of 1000.
        w += std::to_string(g.gid) + " [" + std::to_string(g.advance) + "] ";
        // Maps the glyph id used as character code back to Unicode, so that text can be extracted.
        // Four digits are enough because the listed characters all lie below U+10000, the euro
        // sign being 20AC; a character above that would need a surrogate pair.
        std::snprintf(buf, sizeof buf, "<%04X> <%04X>\n", g.gid, static_cast<unsigned>(ch));
        bfchar += buf;
        ++mapped;
    }
    w += "]";
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                       std::to_string(mapped) + " beginbfchar\n" + bfchar +
                       "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    int toUnicode = pdf.addStream("<< >>", cmap);
    int cidFont = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSerif "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                          "/FontDescriptor " +
                          std::to_string(serifDesc) + " 0 R /DW 1000 /W " + w + " /CIDToGIDMap /Identity >>");
    int f3 = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSerif /Encoding /Identity-H "
                     "/DescendantFonts [" +
                     std::to_string(cidFont) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");
    // Shares the descendant font and the ToUnicode map with /F3 and differs only in Identity-V,
    // which selects vertical writing. The codes from cidCodes therefore work in both fonts.
    int f6 = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSerif /Encoding /Identity-V "
                     "/DescendantFonts [" +
                     std::to_string(cidFont) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R >>");

    // Glyph procedures of the Type 3 font. The first operand of d1 or d0 is the advance and has to
    // match /Widths below: 1000, 800 and 600. The d1 glyphs take their colour from the text's fill
    // colour, while d0 would also allow a glyph to set its own. /Differences assigns them to the
    // codes 65 to 67, so the text ABC draws square, triangle and dot.
    int sq = pdf.addStream("<< >>", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
    int tri = pdf.addStream("<< >>", "800 0 0 0 800 1000 d1 0 0 m 800 0 l 400 1000 l f");
    int dot = pdf.addStream("<< >>", "600 0 d0 100 100 400 400 re f");
    int f4 = pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << /sq " +
                     std::to_string(sq) + " 0 R /tri " + std::to_string(tri) + " 0 R /dot " + std::to_string(dot) +
                     " 0 R >> /Encoding << /Type /Encoding /Differences [65 /sq /tri /dot] >> "
                     "/FirstChar 65 /LastChar 67 /Widths [1000 800 600] /Resources << >> >>");
    // Has neither widths nor a font file, so a reader has to use its own metrics for this standard
    // font.
    int f5 = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");

    // Images.
    std::string rgb;
    // Sixteen RGB pixels, no two alike, so a flipped, rotated or shifted image gives different
    // output. Pixel 5, for example, is red 80, green 175 and blue 80.
    for (int i = 0; i < 16; ++i) {
        rgb += static_cast<char>(i * 16);
        rgb += static_cast<char>(255 - i * 16);
        rgb += static_cast<char>((i % 4) * 80);
    }
    int im1 = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8 /Filter /ASCIIHexDecode >>",
                            hexOf(rgb));
    std::string gray, alpha;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Grey rises from left to right, 0 to 224, while the alpha falls from top to bottom,
            // 255 to 45. The two gradients run at right angles, so image and soft mask can be told
            // apart in the result.
            gray += static_cast<char>(x * 32);
            alpha += static_cast<char>(255 - y * 30);
        }
    int smask = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Filter /ASCIIHexDecode >>",
                              hexOf(alpha));
    int im2 = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8 /Filter /ASCIIHexDecode /SMask " +
                                std::to_string(smask) + " 0 R >>",
                            hexOf(gray));
    // One byte per row of eight one-bit pixels. None of the bytes is zero, which matters because
    // constructing the string from a plain literal stops at the first zero byte. With the default
    // decoding of an image mask, 0 bits are painted in the current fill colour and 1 bits leave
    // the page untouched.
    std::string mask = "\x81\x42\x24\x18\x18\x24\x42\x81";
    int im3 = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true "
                            "/BitsPerComponent 1 /Filter /ASCIIHexDecode >>",
                            hexOf(mask));
    std::string indices;
    // The indices repeat 0 to 3 in each row of four and so give vertical stripes in red, green,
    // blue and yellow. They must not exceed 3, the highest index the palette declares.
    for (int i = 0; i < 16; ++i)
        indices += static_cast<char>(i % 4);
    int im4 = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 "
                            "/ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ffffff00>] "
                            "/BitsPerComponent 8 /Filter /ASCIIHexDecode >>",
                            hexOf(indices));

    // Forms.
    std::string res = std::to_string(resources) + " 0 R";
    // The /Matrix applies before the transformation in force at the Do operator: the corner 100
    // 100 of the box lands at 60 60 in the caller's space.
    int fm1 = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [0.5 0 0 0.5 10 10] "
                            "/Resources " +
                                res + " >>",
                            "0 0 1 rg 0 0 100 100 re f BT /F1 24 Tf 1 1 0 rg 10 40 Td (Fm) Tj ET");
    // Draws /Fm1 twice to test nesting. In the second call the corner 100 100 goes to 60 60
    // through the form's own matrix, to 48 48 through the 0.8 scale and to 98 98 through the
    // translation.
    int fm2 = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources " + res + " >>",
                            "q 1 0 0 1 0 0 cm /Fm1 Do Q q 1 0 0 1 50 50 cm 0.8 0 0 0.8 0 0 cm /Fm1 Do Q");
    int fm3 = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                            "/Group << /S /Transparency /I true >> /Resources " +
                                res + " >>",
                            "1 0 0 rg 0 0 60 60 re f 0 0 1 rg 30 30 60 60 re f");
    // Has no /Resources entry although it uses /F1, so the name can only be found if the reader
    // falls back to the resources of the page.
    int fm4 = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>",
                            "BT /F1 12 Tf 0 0 Td (nores) Tj ET 0 1 0 rg 0 20 30 10 re f");
    // Group behind the luminosity mask of /GS2. Its brightness becomes opacity: painting under the
    // mask is kept in full for x from 0 to 100 and at 40 percent from 100 to 200.
    int smg = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                            "/Group << /S /Transparency /CS /DeviceGray >> >>",
                            "1 g 0 0 100 200 re f 0.4 g 100 0 100 200 re f");

    // Shadings and patterns.
    std::string axial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 "
                        "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >>";
    int sh1 = pdf.add(axial);
    int sh2 = pdf.add("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 80] /Function "
                      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> /Extend [false true] >>");
    int p1 = pdf.add("<< /Type /Pattern /PatternType 2 /Shading " + std::to_string(sh1) + " 0 R >>");
    // A coloured tiling pattern, whose cell sets its own colours. The steps equal the cell size,
    // so the tiles meet without gaps.
    int p2 = pdf.addStream("<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] "
                           "/XStep 20 /YStep 20 /Resources << >> >>",
                           "1 0 0 rg 0 0 10 10 re f 0 0 1 rg 10 10 10 10 re f");
    // An uncoloured pattern: the cell must not set a colour, because the colour comes from the
    // operands of scn. It is therefore used with /CS1, a pattern space with an underlying RGB
    // space.
    int p3 = pdf.addStream("<< /Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 16 16] "
                           "/XStep 16 /YStep 16 /Resources << >> >>",
                           "0 0 8 8 re f 8 8 8 8 re f");

    int oc1 = pdf.add("<< /Type /OCG /Name (Hidden) >>");

    std::string r = "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    r += " /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) + " /F3 " + ref(f3) + " /F4 " + ref(f4) + " /F5 " + ref(f5) +
         " /F6 " + ref(f6) + " >>";
    r += " /XObject << /Im1 " + ref(im1) + " /Im2 " + ref(im2) + " /Im3 " + ref(im3) + " /Im4 " + ref(im4) + " /Fm1 " +
         ref(fm1) + " /Fm2 " + ref(fm2) + " /Fm3 " + ref(fm3) + " /Fm4 " + ref(fm4) + " >>";
    r += " /Shading << /Sh1 " + ref(sh1) + " /Sh2 " + ref(sh2) + " >>";
    r += " /Pattern << /P1 " + ref(p1) + " /P2 " + ref(p2) + " /P3 " + ref(p3) + " >>";
    // In /CS3 the tint runs linearly from no ink to full magenta and yellow, so a tint of 0.7
    // becomes 0 0.7 0.7 0 in CMYK.
    r += " /ColorSpace << /CS1 [/Pattern /DeviceRGB] /CS3 [/Separation /Spot /DeviceCMYK << /FunctionType 2 "
         "/Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] /CS4 [/Indexed /DeviceRGB 2 <ff000000ff000000ff>] "
         "/CS5 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] /CS6 [/Lab << /WhitePoint [0.9505 1 1.089] "
         "/Range [-100 100 -100 100] >>] >>";
    // /GS4 exists to cancel the soft mask that /GS2 sets within the same graphics state level,
    // where no Q operator restores the earlier state.
    r += " /ExtGState << /GS1 << /Type /ExtGState /ca 0.5 /CA 0.3 /BM /Multiply >>"
         " /GS2 << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
         ref(smg) +
         " >> >>"
         " /GS3 << /Type /ExtGState /LW 4 /LC 1 /LJ 2 /D [[6 3] 0] >>"
         " /GS4 << /Type /ExtGState /SMask /None >>"
         " /GS5 << /Type /ExtGState /OP true /op true /OPM 1 /SA true /TK false /AIS false >> >>";
    r += " /Properties << /OC1 " + ref(oc1) + " /MC1 << /MCID 0 >> >>";
    r += " >>";
    // Fills in the number reserved at the start. This has to come after the fonts, images, forms,
    // shadings and patterns, since the text contains their object numbers.
    pdf.set(resources, r);

    std::string kids;
    std::string inheritedMediaBox;
    for (const FixturePage& page : pages) {
        int pageNum = pdf.reserve();
        std::string contents;
        int first = pdf.addStream("<< >>", page.content);
        // A page with a single stream refers to it directly, while further streams turn /Contents
        // into an array, so both forms allowed by PDF occur. The array order is the order of
        // execution.
        if (page.moreContents.empty()) {
            contents = ref(first);
        } else {
            contents = "[";
            contents += ref(first);
            for (const std::string& more : page.moreContents)
                contents += " " + ref(pdf.addStream("<< >>", more));
            contents += "]";
        }
        // An explicit box is taken as written, so it can have an origin other than 0 0; otherwise
        // the box runs from 0 0 to the page's width and height.
        const std::string mediaBox = page.mediaBox.empty()
                                         ? "0 0 " + std::to_string(page.width) + " " + std::to_string(page.height)
                                         : page.mediaBox;
        std::string dict = "<< /Type /Page /Parent " + ref(pagesNode) + " /Contents " + contents;
        // The box moves to the page tree node, which has room for just one. If several pages set
        // this flag, they all inherit the box of the last of them; pages with a box of their own
        // are unaffected.
        if (page.inheritMediaBox)
            inheritedMediaBox = " /MediaBox [" + mediaBox + "]";
        else
            dict += " /MediaBox [" + mediaBox + "]";
        // Leaving the entry out is enough for inheritance, because the page tree node always
        // carries the same resources.
        if (!page.inheritResources)
            dict += " /Resources " + res;
        if (page.rotate)
            dict += " /Rotate " + std::to_string(page.rotate);
        // The extra text is inserted verbatim inside the dictionary, so it has to be valid PDF
        // syntax and should not repeat a key written above.
        dict += " " + page.extra + " >>";
        pdf.set(pageNum, dict);
        kids += ref(pageNum) + " ";
    }
    // The tree is flat: each page is a direct child, so /Count equals the number of kids.
    pdf.set(pagesNode, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " /Resources " +
                           res + inheritedMediaBox + " >>");
    // Listing /OC1 under /OFF makes it hidden by default, so content marked with it is parsed but
    // should not be painted.
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pagesNode) + " /OCProperties << /OCGs [" + ref(oc1) +
                         "] /D << /OFF [" + ref(oc1) + "] /Order [" + ref(oc1) + "] >> >> >>");
    return pdf.bytes(catalog);
}

// Returns the pages in a fixed order that matches the numbers in the comments below. The font
// table has to come from fixtureFonts, as some pages embed encoded glyph ids.
std::vector<FixturePage> variedPages(const FixtureFonts& fonts)
{
    std::vector<FixturePage> pages;
    auto add = [&](std::string content) {
        FixturePage p;
        p.content = std::move(content);
        pages.push_back(std::move(p));
        // The pointer leads into the vector and is valid only until the next add, which may move
        // the elements. Callers use it at once to adjust the page just added.
        return &pages.back();
    };
    // 1 text operators
    add("BT /F1 14 Tf 10 170 Td (Hello, World) Tj 0 -20 Td [(Ke) 120 (rn) -300 (ing)] TJ 16 TL T* (Next line) Tj "
        "(quote) ' 2 1 (dquote) \" ET");
    // 2 text state parameters and render modes
    add("BT /F1 12 Tf 2 Tc 8 Tw 80 Tz 14 TL 10 180 Td (Spaced text here) Tj T* 3 Ts (Risen) Tj 0 Ts "
        "1 Tr 0.5 w 1 0 0 RG T* (Stroked) Tj 2 Tr 0 0 1 rg T* (Both) Tj 3 Tr T* (Invisible) Tj "
        "0 Tr 100 Tz 0 Tc 0 Tw ET "
        "BT 7 Tr /F1 40 Tf 10 20 Td (CLIP) Tj ET 0 1 0 rg 0 0 200 80 re f");
    // 3 embedded TrueType, rotated and scaled text matrices
    add("BT /F2 16 Tf 10 170 Td (Liberation Sans) Tj 0.866 0.5 -0.5 0.866 40 60 Tm (Rotated) Tj "
        "1 0 0 -1 20 40 Tm (Mirrored) Tj 2 0 0 1 10 120 Tm (Wide) Tj ET");
    // 4 composite font, two-byte codes
    add("BT /F3 18 Tf 10 160 Td " + cidCodes(fonts, U"Identity äöü") + " Tj 0 -30 Td [" + cidCodes(fonts, U"Kern") +
        " 200 " + cidCodes(fonts, U"ed €") + "] TJ ET");
    // 5 Type 3 font
    add("BT /F4 20 Tf 1 0 0 rg 10 150 Td (ABCABC) Tj 0 0 1 rg 0 -40 Td 2 Tc (CBA) Tj ET");
    // 6 path construction and painting operators
    add("1 0 0 rg 0 0 1 RG 2 w 10 10 m 60 10 l 60 60 l h f 70 10 m 120 10 l 95 60 l s "
        "130 10 m 150 60 170 -20 190 40 c S 10 70 m 30 120 60 90 v 90 120 100 70 y b "
        "110 70 40 40 re 120 80 20 20 re f* 10 130 40 40 re B 60 130 m 100 170 l 100 130 l 60 170 l h B* "
        "110 130 m 150 170 l 150 130 l 110 170 l b* 160 130 30 30 re n");
    // 7 line styles
    add("0 0 0 RG 8 w 0 J 10 180 m 190 180 l S 1 J 10 160 m 190 160 l S 2 J 10 140 m 190 140 l S "
        "0 j 10 w 20 20 m 50 100 l 80 20 l S 1 j 100 20 m 130 100 l 160 20 l S 2 j 3 M 130 60 m 160 110 l 190 60 l S "
        "2 w [6 3] 0 d 10 120 m 190 120 l S [2 4 8] 3 d 10 110 m 190 110 l S [] 0 d 10 100 m 190 100 l S");
    // 8 clipping, nested
    add("q 20 20 160 160 re W n 1 0 0 rg 0 0 200 200 re f q 50 50 m 150 50 l 100 150 l h W* n "
        "0 0 1 rg 0 0 200 200 re f Q 0 1 0 rg 0 0 60 60 re f Q 0 g 150 150 40 40 re f");
    // 9 device colours
    add("0.5 g 10 10 50 50 re f 1 0 0 rg 70 10 50 50 re f 0 1 1 0 k 130 10 50 50 re f 4 w 0.2 G 10 80 50 50 re S "
        "0 0 1 RG 70 80 50 50 re S 1 0 0 0 K 130 80 50 50 re S");
    // 10 colour spaces
    add("/CS3 cs 0.7 sc 10 10 50 50 re f /CS4 cs 1 sc 70 10 50 50 re f /CS5 cs 0.2 0.6 0.9 sc 130 10 50 50 re f "
        "/CS6 cs 50 20 -30 sc 10 80 50 50 re f /CS3 CS 4 w 70 80 50 50 re S /CS4 cs 130 80 50 50 re f");
    // 11 patterns
    add("/Pattern cs /P2 scn 10 10 80 80 re f /CS1 cs 0 0.6 0 /P3 scn 110 10 80 80 re f "
        "/Pattern cs /P1 scn 10 110 80 80 re f /Pattern CS /P2 SCN 10 w 120 120 60 60 re S");
    // 12 shadings
    add("q 10 10 180 80 re W n /Sh1 sh Q q 0.5 0 0 0.5 50 100 cm 0 0 200 200 re W n /Sh2 sh Q");
    // 13 image XObjects
    add("q 80 0 0 80 10 10 cm /Im1 Do Q q 80 0 0 80 110 10 cm /Im2 Do Q q 1 0 0 rg 80 0 0 80 10 110 cm /Im3 Do Q "
        "q 0 80 -80 0 190 110 cm /Im4 Do Q");
    // 14 inline images
    add("q 60 0 0 60 10 130 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID ff000000ff000000ffffffff> EI Q "
        "q 0 0 1 rg 60 0 0 60 80 130 cm BI /W 8 /H 2 /IM true /BPC 1 /D [1 0] ID \xaa\x55 EI Q "
        "q 60 0 0 60 10 60 cm BI /W 3 /H 1 /CS [/I /RGB 2 <ff000000ff000000ff>] /BPC 8 ID \x00\x01\x02 EI Q "
        "q 60 0 0 60 80 60 cm BI /W 2 /H 2 /CS /G /BPC 8 /I true ID \x00\x55\xaa\xff EI Q "
        "q 60 0 0 60 140 60 cm BI /W 3 /H 1 /CS /CS4 /BPC 8 ID \x02\x01\x00 EI Q"s);
    // 15 forms, nested
    add("/Fm1 Do q 1 0 0 1 60 0 cm /Fm2 Do Q q 0.7 0 0 0.7 120 120 cm /Fm1 Do Q");
    // 16 transparency
    add("/GS1 gs 1 0 0 rg 10 10 100 100 re f 0 0 1 rg 60 60 100 100 re f 0 1 0 RG 10 w 20 150 m 180 150 l S "
        "q /GS2 gs 0 0.5 0 rg 0 0 200 200 re f Q q 0.5 0 0 0.5 100 0 cm /Fm3 Do Q");
    // 17 marked content, optional content
    add("/Span BMC 1 0 0 rg 10 10 40 40 re f EMC /P /MC1 BDC 0 1 0 rg 60 10 40 40 re f EMC "
        "/Tag << /MCID 3 /Alt (x) >> BDC 0 0 1 rg 110 10 40 40 re f EMC /OC /OC1 BDC 0 g 0 0 200 200 re f EMC "
        "/Point MP /Point2 << /A 1 >> DP /Point3 /MC1 DP 0.5 g 10 100 40 40 re f");
    // 18 line state from an ExtGState
    add("/GS3 gs 0 0 1 RG 20 20 m 100 180 l 180 20 l S");
    // 19 text and cm inside a text object
    add("BT /F1 12 Tf 10 10 Td (before) Tj 1 0 0 1 20 100 cm (after cm) Tj ET");
    // 20 rendering intent and flatness
    add("/Perceptual ri 5 i 1 0 0 rg 10 10 m 190 100 10 190 190 190 c f /AbsoluteColorimetric ri 1 i "
        "0 0 1 rg 10 10 50 50 re f");
    // 21 deep q nesting with transformations, left open at the end
    add("q 1 0 0 1 10 10 cm q 0.9 0.1 -0.1 0.9 0 0 cm q 1 0 0 rg 0 0 50 50 re f Q 0 1 0 rg 60 0 50 50 re f Q "
        "0 0 1 rg 0 60 50 50 re f q 2 0 0 2 60 60 cm 0 0 20 20 re f");
    // 22 stroked text with dashes
    add("BT /F2 40 Tf 1 Tr 2 w [3 2] 0 d 1 0 0 RG 10 100 Td (Dash) Tj 5 Tr 0 0 1 rg 0 -60 Td (Clip) Tj ET "
        "0 1 0 rg 0 0 200 100 re f");
    // 23 a paragraph with kerning
    add("BT /F2 9 Tf 11 TL 10 185 Td [(Lorem ip) -20 (sum dolor sit amet, con) 15 (sectetur)] TJ T* "
        "[(adipiscing elit, sed do ei) -40 (usmod tempor)] TJ T* (incididunt ut labore et dolore) Tj T* "
        "(magna aliqua. Ut enim ad minim veniam,) Tj T* (quis nostrud exercitation ullamco) Tj ET");
    // 24 vertical writing
    add("BT /F6 16 Tf 100 180 Td " + cidCodes(fonts, U"Vertical") + " Tj ET");
    // 25 rise and horizontal scaling
    add("BT /F1 16 Tf 10 100 Td (E = mc) Tj 8 Ts /F1 10 Tf (2) Tj 0 Ts /F1 16 Tf 50 Tz 0 -40 Td (Narrow) Tj "
        "200 Tz 0 -40 Td (Wide) Tj ET");
    // 26 text painted with patterns
    add("BT /F2 48 Tf /Pattern cs /P2 scn 10 120 Td (Pat) Tj /CS1 cs 1 0 0 /P3 scn 0 -80 Td (Unc) Tj ET");
    // 27 empty page
    add("");
    // 28 contents split over several streams
    {
        FixturePage* p = add("q 1 0 0 rg 10 10 50 50 re");
        // The first break separates a path from its fill operator and the second falls inside a
        // string, so the streams make sense only when read as one continuous sequence.
        p->moreContents = {" f Q BT /F1 12 Tf 10 100 Td (split", ") Tj ET 0 0 1 rg 100 100 50 50 re f"};
    }
    // 29 resources inherited from the page tree
    add("BT /F5 14 Tf 10 100 Td (Inherited) Tj ET /Im1 Do")->inheritResources = true;
    // 30 rotated page
    {
        FixturePage* p = add("BT /F1 14 Tf 10 100 Td (Rotated page) Tj ET q 50 0 0 50 100 20 cm /Im1 Do Q");
        p->rotate = 90;
    }
    // 31 a form without resources
    add("q 1 0 0 1 50 50 cm /Fm4 Do Q");
    // 32 a font that does not exist
    add("BT /F99 14 Tf 10 100 Td (Missing font) Tj ET");
    // 33 radial shading under a rotated transformation
    add("q 0.7 0.7 -0.7 0.7 100 0 cm 0 0 140 140 re W n /Sh2 sh Q");
    // 34 soft mask set and removed
    add("/GS2 gs 1 0 0 rg 0 0 100 200 re f /GS4 gs 0 0 1 rg 100 0 100 200 re f");
    // 35 overprint, knockout and stroke adjustment flags
    add("/GS5 gs 0 1 0 0 k 10 10 100 100 re f 1 0 0 0 k 50 50 100 100 re f 0.3 w 0 0 0 1 K 10 150 m 190 150 l S");
    // 36 the same text in different fonts
    add("BT /F1 12 Tf 10 180 Td (Helvetica) Tj /F2 12 Tf 0 -20 Td (Sans) Tj /F5 12 Tf 0 -20 Td (Courier) Tj "
        "/F3 12 Tf 0 -20 Td " +
        cidCodes(fonts, U"Serif") + " Tj /F4 12 Tf 0 -20 Td (ABC) Tj ET");
    return pages;
}

} // namespace kestrova::test

namespace kestrova::test {

// The index counts from zero, while Document::pageObject takes page numbers from one; the corpus
// test passes n - 1 here for that reason.
Raster renderPage(const qv::toolkit::Document& doc, int index, double dpi)
{
    kestrova::test::RgbImage image = kestrova::test::renderPageRgb(doc, index, dpi);
    return Raster{image.width, image.height, std::move(image.rgb)};
}

// Counts the pixels in which at least one channel differs by more than the threshold. Both rasters
// have to hold three values per pixel without row padding, since they are walked with one shared
// index.
PixelDiff comparePixels(const Raster& a, const Raster& b, int threshold)
{
    PixelDiff d;
    if (a.width != b.width || a.height != b.height) {
        // Different sizes are reported as -1, with no pixel examined. Callers therefore have to
        // test for a value other than 0, because a test for more than 0 would take this case for a
        // match.
        d.differing = -1;
        return d;
    }
    d.total = static_cast<long>(a.width) * a.height;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int delta = 0;
        for (int k = 0; k < 3; ++k)
            delta = std::max(delta, std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k])));
        // Recorded before the threshold is applied, so small differences that are not counted
        // still show up here. Channel differences of 2, 0 and 5 give a delta of 5, which counts at
        // a threshold of 4 but not at 5.
        d.maxDelta = std::max(d.maxDelta, delta);
        if (delta > threshold)
            ++d.differing;
    }
    return d;
}

} // namespace kestrova::test
