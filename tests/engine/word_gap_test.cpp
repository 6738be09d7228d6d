// Words of the page model on lines whose producers place their words in
// each of the usual ways: blanks made by moving the next glyph on inside one
// string, one string per word or per character, moves back, blanks without
// width, letter and word spacing. Each line must give its words, kerning must
// keep a word whole, and lines end where the layout finds them.
#include "content_fixtures.h"
#include "conversion_test_support.h"

#include "support/raw_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrova::test::RawPdf;

// Helvetica at 10 points on a 400 x 200 page (F1); F2 is the same font with
// a blank of no width.
std::string onePage(const std::string& content)
{
    RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int helvetica = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string widths;
    for (int code = 32; code < 127; ++code)
        widths +=
            std::to_string(code == 32 ? 0 : kestrova::test::helveticaWidth(static_cast<unsigned char>(code))) + " ";
    const int noBlank = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                                "/FirstChar 32 /LastChar 126 /Widths [" +
                                widths + "] >>");
    const int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 400 200] /Contents " +
                             RawPdf::ref(pdf.addStream("<< >>", content)) + " /Resources << /Font << /F1 " +
                             RawPdf::ref(helvetica) + " /F2 " + RawPdf::ref(noBlank) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
    return pdf.bytes(catalog);
}

// The width of `s` in Helvetica at 10 points.
double width(const std::string& s)
{
    double w = 0;
    for (unsigned char c : s)
        w += kestrova::test::helveticaWidth(c) / 100.0;
    return w;
}

std::string number(double v) { return std::to_string(v); }

// One string per word, each placed with Td a blank's width after the last.
std::string wordPerString(const std::vector<std::string>& words)
{
    std::string c = "BT /F1 10 Tf 10 100 Td";
    for (const std::string& w : words)
        c += " (" + w + ") Tj " + number(width(w) + width(" ")) + " 0 Td";
    return c + " ET";
}

// One string per character, each placed with Tm; words a blank's width apart.
std::string charPerString(const std::vector<std::string>& words)
{
    std::string c = "BT /F1 10 Tf";
    double x = 10;
    for (const std::string& w : words) {
        for (char ch : w) {
            c += " 1 0 0 1 " + number(x) + " 100 Tm (" + std::string(1, ch) + ") Tj";
            x += width(std::string(1, ch));
        }
        x += width(" ");
    }
    return c + " ET";
}

class WordGaps : public kestrova::test::ConversionTest {
protected:
    // The page's words as the page model gives them: a run's text, and a
    // blank after a run that ends a line or is followed by a word gap.
    std::vector<std::string> words(const std::string& content)
    {
        open(onePage(content));
        EXPECT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
        EXPECT_EQ(convert(1, 1), 1);
        std::u16string text;
        for (const PowerDocTextRun* r : runs(page(0))) {
            text += ConversionTest::text(r);
            if (r->flags & (POWERDOC_RUN_WORD_GAP | POWERDOC_RUN_LINE_END))
                text += u' ';
        }
        std::vector<std::string> out(1);
        for (char16_t ch : text) {
            if (ch > 32)
                out.back() += static_cast<char>(ch);
            else if (!out.back().empty())
                out.emplace_back();
        }
        if (out.back().empty())
            out.pop_back();
        return out;
    }
    // The page's text with the blanks the page model shows, for counting them.
    std::u16string shown()
    {
        std::u16string text;
        for (const PowerDocTextRun* r : runs(page(0))) {
            text += ConversionTest::text(r);
            if (r->flags & POWERDOC_RUN_WORD_GAP)
                text += u' ';
        }
        return text;
    }
};

TEST_F(WordGaps, EveryWayOfPlacingWordsGivesTheWords)
{
    const std::vector<std::string> line = {"Hello,", "here", "is", "a", "line"};
    struct Case {
        const char* style;
        std::string content;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"blanks as moves inside one string, as justified lines set them",
         "BT /F1 10 Tf 10 100 Td [(Hello,)-333(here)-250(is)-180(a)-400(line)] TJ ET", line},
        {"one string per word, placed with Td", wordPerString(line), line},
        {"one string per character, placed with Tm", charPerString(line), line},
        // "line" drawn first from x 40, then a move back to draw "Hello," from x 10.
        {"a large move back inside one string",
         "BT /F1 10 Tf 10 100 Td [-3000 (line) 4556 (Hello,)] TJ ET",
         {"line", "Hello,"}},
        {"blanks drawn with a glyph of no width and a move",
         "BT /F2 10 Tf 10 100 Td [(Hello, )-278(here )-278(is)] TJ ET",
         {"Hello,", "here", "is"}},
        {"letter spacing (Tc) with moves between words",
         "BT /F1 10 Tf 1.5 Tc 10 100 Td [(Hello,)-400(here)] TJ ET",
         {"Hello,", "here"}},
        {"word spacing (Tw) on drawn blanks",
         "BT /F1 10 Tf 6 Tw 10 100 Td (Hello, here is) Tj ET",
         {"Hello,", "here", "is"}},
        {"kerning inside a word stays one word",
         "BT /F1 10 Tf 10 100 Td [(T)120(y)-40(p)-60(o)20(g)-80(r)(aph)-30(y)] TJ ET",
         {"Typography"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(words(c.content), c.words);
    }
}

TEST_F(WordGaps, ABlankAlreadyDrawnStaysOneBlank)
{
    // A drawn blank followed by a move: the move adds no second blank.
    for (const char* content :
         {"BT /F1 10 Tf 10 100 Td [(Hello, )-500(here)] TJ ET", "BT /F2 10 Tf 10 100 Td [(Hello, )-500(here)] TJ ET"}) {
        SCOPED_TRACE(content);
        (void)words(content);
        EXPECT_EQ(shown(), u"Hello, here");
    }
}

TEST_F(WordGaps, EachWordBecomesARunOfItsOwn)
{
    open(onePage("BT /F1 10 Tf 10 100 Td [(Hello,)-333(here)] TJ ET"));
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocTextRun& first = run(page(0), u"Hello,");
    const PowerDocTextRun& second = run(page(0), u"here");
    ASSERT_EQ(first.next, &second);
    ASSERT_EQ(second.prev, &first);
    EXPECT_EQ(page(0).textRunTail, &second);

    // The marks of the string's start stay on the first word, those of its
    // end go to the last; between them lies a word gap.
    EXPECT_TRUE(first.flags & POWERDOC_RUN_FIRST_IN_OBJECT);
    EXPECT_TRUE(first.flags & POWERDOC_RUN_WORD_GAP);
    EXPECT_FALSE(first.flags & POWERDOC_RUN_OBJECT_ENDED);
    EXPECT_FALSE(second.flags & POWERDOC_RUN_FIRST_IN_OBJECT);
    EXPECT_TRUE(second.flags & POWERDOC_RUN_OBJECT_ENDED);

    // Boxes and positions of each word: "here" starts a blank of 3.33
    // points after "Hello," ends, its first character at offset 0.
    const double helloEnd = 10 + width("Hello,");
    EXPECT_NEAR(first.boxLeft, 10, 0.01);
    EXPECT_NEAR(first.boxRight, helloEnd, 0.01);
    EXPECT_NEAR(second.boxLeft, helloEnd + 3.33, 0.01);
    EXPECT_NEAR(second.boxRight, helloEnd + 3.33 + width("here"), 0.01);
    EXPECT_EQ(second.left, static_cast<int32_t>(helloEnd + 3.33 + 0.5));
    EXPECT_EQ(second.originX, second.left);
    EXPECT_EQ(second.baselineY, first.baselineY);
    ASSERT_EQ(second.charCount, 4);
    EXPECT_EQ(second.charX[0], 0);
    EXPECT_NEAR(second.charX[1] / 256.0, width("h"), 0.01);
    EXPECT_EQ(second.charY[3], 0);
    EXPECT_EQ(second.textBytes, 10);

    // Both words share the line's sizes, glyph band, style and threshold.
    EXPECT_EQ(second.flags & POWERDOC_RUN_POSITIONED, POWERDOC_RUN_POSITIONED);
    EXPECT_DOUBLE_EQ(second.fontSize, first.fontSize);
    EXPECT_DOUBLE_EQ(second.glyphTop, first.glyphTop);
    EXPECT_DOUBLE_EQ(second.glyphBottom, first.glyphBottom);
    EXPECT_DOUBLE_EQ(second.boxTop, first.boxTop);
    EXPECT_DOUBLE_EQ(second.gapThreshold, first.gapThreshold);
    EXPECT_EQ(second.fontId, first.fontId);
}

TEST_F(WordGaps, LinesEndWhereTheLayoutFindsThem)
{
    open(onePage("BT /F1 10 Tf 12 TL 10 150 Td [(one)-333(two)] TJ T* [(three)-333(four)] TJ ET"));
    ASSERT_EQ(convert(1, 1), 1);
    const std::vector<std::u16string> expected = {u"one", u"two", u"three", u"four"};
    EXPECT_EQ(texts(page(0)), expected);
    const uint32_t marks = POWERDOC_RUN_WORD_GAP | POWERDOC_RUN_LINE_END;
    EXPECT_EQ(run(page(0), u"one").flags & marks, POWERDOC_RUN_WORD_GAP);
    EXPECT_EQ(run(page(0), u"two").flags & marks, POWERDOC_RUN_LINE_END);
    EXPECT_TRUE(run(page(0), u"two").flags & POWERDOC_RUN_NEWLINE_OPERATOR);
    EXPECT_EQ(run(page(0), u"three").flags & marks, POWERDOC_RUN_WORD_GAP);
    EXPECT_EQ(run(page(0), u"four").flags & POWERDOC_RUN_LINE_END, 0u);
}

} // namespace
