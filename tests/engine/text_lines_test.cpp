// Where the page model ends lines, on pages drawn the ways producers draw
// them: the next line placed below or above the last one at several
// distances, letters raised or lowered inside a word, sub- and superscripts,
// a symbol set a little off the baseline, the TeX and LaTeX logos as pdfTeX
// draws them, and glyphs of a bitmap font that map to no character between
// words. Each case gives its words and its line breaks.
#include "content_fixtures.h"
#include "conversion_test_support.h"

#include "support/raw_pdf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using kestrova::test::RawPdf;

// A Type 3 font as pdfTeX writes a bitmap font: glyphs named /a27 .. /a126
// after their codes, every one 500 units wide, no ToUnicode. Codes 27 to 31
// are the ligatures of the T1 encoding, whose names give no character.
int addBitmapFont(RawPdf& pdf)
{
    const int square = pdf.addStream("<< >>", "500 0 0 -200 500 700 d1 50 0 400 600 re f");
    std::string names, procs, widths;
    for (int code = 27; code < 127; ++code) {
        const std::string name = "/a" + std::to_string(code);
        names += name + " ";
        procs += name + " " + RawPdf::ref(square) + " ";
        widths += "500 ";
    }
    return pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << " +
                   procs + ">> /Encoding << /Type /Encoding /Differences [27 " + names +
                   "] >> /FirstChar 27 /LastChar 126 /Widths [" + widths + "] /Resources << >> >>");
}

// A Type 3 font of one glyph that hangs below its baseline, as the radical
// sign of TeX's math symbols does: code 114 draws it, 833 units wide.
int addHangingRadicalFont(RawPdf& pdf)
{
    const int radical = pdf.addStream("<< >>", "833 0 0 -960 833 40 d1 0 -960 833 1000 re f");
    return pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 -960 833 40] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /radical " +
                   RawPdf::ref(radical) +
                   " >> /Encoding << /Type /Encoding /Differences [114 /radical] >> /FirstChar 114 /LastChar 114 "
                   "/Widths [833] /Resources << >> >>");
}

// A 400 x 200 page drawing `content` with Helvetica (F1), Symbol (F2), the
// bitmap font (F3) and the hanging radical (F4).
std::string linesPage(const std::string& content)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int symbol = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
    const int bitmap = addBitmapFont(pdf);
    const int radical = addHangingRadicalFont(pdf);
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 400 200] /Contents " +
                             RawPdf::ref(pdf.addStream("<< >>", content)) + " /Resources << /Font << /F1 " +
                             RawPdf::ref(helvetica) + " /F2 " + RawPdf::ref(symbol) + " /F3 " + RawPdf::ref(bitmap) +
                             " /F4 " + RawPdf::ref(radical) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return pdf.bytes(catalog);
}

// Text shown piece after piece, each piece placed with its own text matrix
// where the last one ended (plus a move), as typesetters place kerned and
// raised letters. F1 and F3 pieces are measured; F2 and F4 hold one symbol. A
// slanted strip leans its letters as an oblique face made from an upright
// one does.
class LineStrip {
public:
    LineStrip& slanted(double slant)
    {
        slant_ = slant;
        return *this;
    }
    LineStrip& at(double x, double baseline)
    {
        x_ = x;
        baseline_ = baseline;
        return *this;
    }
    LineStrip& show(const std::string& text, double size = 12, double dx = 0, double dy = 0, const char* font = "F1")
    {
        content_ += std::string(" /") + font + " " + std::to_string(size) + " Tf 1 0 " + std::to_string(slant_) +
                    " 1 " + std::to_string(x_ + dx) + " " + std::to_string(baseline_ + dy) + " Tm (" + text + ") Tj";
        double units = 0;
        for (unsigned char c : text)
            units += font == std::string("F1")   ? kestrova::test::helveticaWidth(c)
                     : font == std::string("F2") ? 549
                     : font == std::string("F4") ? 833
                                                 : 500;
        x_ += dx + units * size / 1000;
        return *this;
    }
    std::string content() const { return "BT" + content_ + " ET"; }

private:
    std::string content_;
    double slant_ = 0;
    double x_ = 10;
    double baseline_ = 100;
};

struct LineCase {
    const char* name;
    std::string content;
    std::u16string lines; // words apart by one blank, lines by a line feed
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

std::string twoLines(double rise)
{
    return LineStrip().show("Alpha beta").at(10, 100 + rise).show("gamma delta").content();
}

std::vector<LineCase> lineCases()
{
    const std::u16string apart = u"Alpha beta\ngamma delta";
    return {
        {"NextLineOneEmBelow", twoLines(-12), apart},
        {"NextLineTwoEmBelow", twoLines(-24), apart},
        {"NextLineOneEmAbove", twoLines(12), apart},
        {"NextLineFourteenPointsAbove", twoLines(14), apart},
        {"NextLineOneAndAThirdEmAbove", twoLines(16), apart},
        {"NextLineFarAbove", twoLines(60), apart},
        {"SecondColumnDrawnAfterTheFirst",
         LineStrip().show("left one").at(10, 86).show("left two").at(200, 100).show("right one").content(),
         u"left one\nleft two\nright one"},
        // An overlay's text set over the page's own, on the same baseline.
        {"TextDrawnOverTextOnItsBaseline", LineStrip().show("Potato").at(10, 100).show("Original page").content(),
         u"Potato\nOriginal page"},
        // An acute accent (WinAnsi 264) drawn before its letter, which moves
        // back under it; "caf" ends at 26.008.
        {"AccentDrawnBeforeItsLetter",
         LineStrip().show("caf").at(27.5, 100).show("\\264").at(26.008, 100).show("e").content(), u"caf\u00B4e"},
        {"WordSetAQuarterEmLower", LineStrip().show("Alpha").show("beta", 12, 4, -3).content(), u"Alpha beta"},
        {"RaisedLetter", LineStrip().show("Hig").show("h", 12, 0, 3).show("er", 12, 0, 0).content(), u"Higher"},
        {"LoweredLetter", LineStrip().show("lo").show("w", 12, 0, -3).show("er").content(), u"lower"},
        {"Superscript", LineStrip().show("E = mc").show("2", 8, 0.5, 4.8).show(" holds").content(), u"E = mc2 holds"},
        {"Subscript", LineStrip().show("H").show("2", 8, 0, -3).show("O is water").content(), u"H2O is water"},
        {"SubscriptAndSuperscript",
         LineStrip().show("x").show("i", 8, 0, -2.9).show("2", 8, -1.8, 4.8).show(" + y").content(), u"xi2 + y"},
        {"SuperscriptOfASuperscript", LineStrip().show("x").show("a", 8, 0.3, 4.8).show("b", 6, 0.2, 7.8).content(),
         u"xab"},
        {"SymbolOffTheBaseline", LineStrip().show("Raum,").show("~", 12, 4, 1.5, "F2").show("eine", 12, 4, 0).content(),
         u"Raum, \u223C eine"},
        // pdfTeX: T, E kerned in by a sixth of an em and lowered by half an ex, X kerned in by an eighth.
        {"TeXLogo", LineStrip().show("T").show("E", 12, -2, -2.58).show("X", 12, -1.5).show(" logo").content(),
         u"TEX logo"},
        // L, a smaller A raised to the L's height, T, then the TeX logo.
        {"LaTeXLogo",
         LineStrip()
             .show("L")
             .show("A", 8.4, -4.3, 2.46)
             .show("T", 12, -1.8)
             .show("E", 12, -2, -2.58)
             .show("X", 12, -1.5)
             .content(),
         u"LATEX"},
        // "the ff, fi and fl ligatures", blanks as moves, as pdfTeX sets it in a bitmap font.
        {"UnmappedGlyphsBetweenWords",
         "BT /F3 12 Tf 10 100 Td [(the)-333(\\033,)-333(\\034)-333(and)-333(\\035)-333(ligatures)] TJ ET",
         u"the \u001B, \u001C and \u001D ligatures"},
        {"UnmappedGlyphInsideAWord", "BT /F3 12 Tf 10 100 Td [(e\\033ect)-333(of)] TJ ET", u"e\u001Bect of"},
        // A sign of a symbol font between words of a typewriter face, the
        // blanks a fifth of an em as a justified line shrinks them: neither
        // font's narrowest glyph measures the blanks of the text around.
        {"SymbolBetweenTypewriterWords",
         LineStrip()
             .show("ghostscript", 12, 0, 0, "F3")
             .show("\xB3", 12, 2.4, 0, "F2")
             .show("5.10", 12, 2.4, 0, "F3")
             .content(),
         u"ghostscript \u2265 5.10"},
        // TeX's radical sign hangs from a baseline almost an em above the
        // radicand's: it shares the line's height, but is a word of its own
        // as text extractors read it.
        {"RadicalSignOnItsOwnBaseline", LineStrip().show("x =").show("r", 12, 3.3, 9.9, "F4").show("2").content(),
         u"x = \u221A 2"},
        // A running head in a slanted face: blanks as moves inside the string.
        {"SlantedLineOfWords", "BT /F1 12 Tf 1 0 0.167 1 10 100 Tm [(CHAPTER)-248(1.)-559(TEMPLATE)] TJ ET",
         u"CHAPTER 1. TEMPLATE"},
        // A face condensed by the text matrix, its blanks condensed with it.
        {"CondensedLineOfWords", "BT /F1 12 Tf 0.6 0 0 1 10 100 Tm [(Condensed)-300(line)-300(of)-300(words)] TJ ET",
         u"Condensed line of words"},
        // A slanted heading with the LaTeX logo: pieces placed one after another.
        {"SlantedLaTeXLogo",
         LineStrip()
             .slanted(0.167)
             .show("1.3.")
             .show("L", 12, 6.7)
             .show("A", 8.4, -4.3, 2.46)
             .show("T", 12, -1.8)
             .show("E", 12, -2, -2.58)
             .show("X", 12, -1.5)
             .show("AND", 12, 3)
             .content(),
         u"1.3. LATEX AND"},
        // A line turned upright in the margin beside the page's line: its
        // words part, and it stays a line of its own.
        {"TurnedLineBesideALine",
         LineStrip().show("Alpha beta").content() + " BT /F1 12 Tf 0 1 -1 0 300 60 Tm [(side)-333(note)] TJ ET",
         u"Alpha beta\nside note"},
    };
}

class TextLines : public kestrova::test::ConversionTest, public testing::WithParamInterface<LineCase> {
protected:
    // The page's text: each run's text, a line feed after a run that ends
    // a line and a blank after one followed by a word gap; blanks around a
    // line feed and repeated blanks go.
    std::u16string lines()
    {
        std::u16string marked;
        for (const PowerDocTextRun* r : runs(page(0))) {
            marked += text(r);
            if (r->flags & POWERDOC_RUN_LINE_END)
                marked += u'\n';
            else if (r->flags & POWERDOC_RUN_WORD_GAP)
                marked += u' ';
        }
        std::u16string out;
        bool blank = false, lineFeed = false;
        for (char16_t ch : marked) {
            if (ch == u' ' || ch == u'\n') {
                blank = true;
                lineFeed = lineFeed || ch == u'\n';
                continue;
            }
            if (blank && !out.empty())
                out += lineFeed ? u'\n' : u' ';
            blank = lineFeed = false;
            out += ch;
        }
        return out;
    }
};

TEST_P(TextLines, WordsAndLineBreaks)
{
    open(linesPage(GetParam().content));
    ASSERT_EQ(convert(1, 1), 1);
    EXPECT_EQ(lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextLines, testing::ValuesIn(lineCases()),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

} // namespace
