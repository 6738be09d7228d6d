/*
 * Pins text conversion, number formatting and number parsing to exact expected values. The larger
 * groups of cases are rows of a table that a parameterised suite feeds to one test body, so a new
 * case there is a new row. Strings go between UTF-16, UTF-8 and the PDF text form, and the UTF
 * conversions report malformed input through a flag. Numbers are checked both as they normally run
 * and under a locale with a decimal comma.
 */
#include "support/environment.h"
#include "support/row_name.h"
#include "toolkit/numbers.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tk = qv::toolkit;

namespace {

struct Utf16Sample {
    const char* name;
    std::u16string text;
};

const Utf16Sample kUtf16Samples[] = {
    {"Empty", u""},
    {"Plain", u"plain"},
    {"Umlauts", u"Grüße €"},
    {"Japanese", u"日本語"},
    {"Emoji", u"\U0001F600 emoji"},
    {"AZeroCharacter", u"a\u0000b"},
};

class TextEncodingRoundTrip : public ::testing::TestWithParam<Utf16Sample> {};

} // namespace

TEST_P(TextEncodingRoundTrip, Utf16AndUtf8)
{
    const std::u16string& text = GetParam().text;
    // The flag starts false, so the first check passes only if the call sets it.
    bool ok = false;
    std::string utf8 = tk::utf8FromUtf16(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tk::utf16FromUtf8(utf8, &ok), text);
    EXPECT_TRUE(ok);
}

INSTANTIATE_TEST_SUITE_P(Samples, TextEncodingRoundTrip, ::testing::ValuesIn(kUtf16Samples), kestrova::test::RowName());

// In UTF-16 this is the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. It must come out
// as one four-byte sequence, not as two encoded surrogates.
TEST(TextEncoding, Utf8OfACharacterBeyondTheBmp) { EXPECT_EQ(tk::utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80"); }

TEST(TextEncoding, MalformedUtf16IsReplacedAndReported)
{
    bool ok = true;
    std::u16string lone = u"a";
    lone += static_cast<char16_t>(0xD800);
    lone += u"b";
    // EF BF BD is U+FFFD, and the letters on both sides survive. The literal is split because a
    // hex escape swallows the hex digits that follow it, and "b" is one.
    EXPECT_EQ(tk::utf8FromUtf16(lone, &ok), "a\xEF\xBF\xBD"
                                            "b");
    EXPECT_FALSE(ok);
}

namespace {

struct MalformedUtf8 {
    const char* name;
    const char* bytes;
};

// Every row breaks a different rule: C3 lacks its second byte, C0 AF spells "/" in two bytes, ED
// A0 80 encodes D800, F4 90 80 80 would be 110000, and 80 continues nothing.
const MalformedUtf8 kMalformedUtf8[] = {
    {"TruncatedSequence", "\xC3"},         {"OverlongForm", "\xC0\xAF"},      {"EncodedSurrogate", "\xED\xA0\x80"},
    {"BeyondU10FFFF", "\xF4\x90\x80\x80"}, {"StrayContinuationByte", "\x80"},
};

class TextEncodingMalformedUtf8 : public ::testing::TestWithParam<MalformedUtf8> {};

} // namespace

TEST_P(TextEncodingMalformedUtf8, IsReplacedAndReported)
{
    bool ok = true;
    std::u16string out = tk::utf16FromUtf8(GetParam().bytes, &ok);
    EXPECT_FALSE(ok);
    // How many replacement characters one bad sequence yields is left open.
    EXPECT_NE(out.find(u'\uFFFD'), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Bytes, TextEncodingMalformedUtf8, ::testing::ValuesIn(kMalformedUtf8),
                         kestrova::test::RowName());

namespace {

struct PdfTextString {
    const char* name;
    std::u16string text;
    // A row with zero bytes must pass its length, or the string would end at the first zero.
    std::string bytes;
};

// One character without a PDFDocEncoding code moves the whole string to UTF-16BE behind FE FF: in
// "a€日" only the last needs it, yet "a" becomes 00 61 and the euro 20 AC.
const PdfTextString kPdfTextStrings[] = {
    {"Ascii", u"Hello", "Hello"},
    {"Latin1", u"Grüße",
     "Gr\xFC\xDF"
     "e"},
    {"PdfDocEncodingsOwnCodesAbove7F", u"€ • ‰", "\xA0 \x80 \x8B"},
    {"PdfDocEncodingsOwnCodesBelow20", u"˘ˇ", "\x18\x19"},
    {"GreekAsUtf16", u"Ω", std::string("\xFE\xFF\x03\xA9", 4)},
    {"MixedAsUtf16", u"a€日", std::string("\xFE\xFF\x00\x61\x20\xAC\x65\xE5", 8)},
    {"BeyondTheBmpAsUtf16", u"\U0001F600", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
};

class TextEncodingPdfText : public ::testing::TestWithParam<PdfTextString> {};

} // namespace

TEST_P(TextEncodingPdfText, UsesPdfDocEncodingWhenEveryCharacterFits)
{
    const PdfTextString& c = GetParam();
    EXPECT_EQ(tk::pdfTextFromUtf16(c.text), c.bytes);
    EXPECT_EQ(tk::utf16FromPdfText(c.bytes), c.text);
    EXPECT_EQ(tk::utf8FromPdfText(tk::pdfTextFromUtf8(tk::utf8FromUtf16(c.text))), tk::utf8FromUtf16(c.text));
}

INSTANTIATE_TEST_SUITE_P(Strings, TextEncodingPdfText, ::testing::ValuesIn(kPdfTextStrings), kestrova::test::RowName());

TEST(TextEncoding, PdfTextStringDecodesOtherMarks)
{
    // FF FE marks little-endian units, so AC 20 reads as U+20AC; EF BB BF on the next line marks
    // UTF-8.
    EXPECT_EQ(tk::utf16FromPdfText(std::string("\xFF\xFE\x41\x00\xAC\x20", 6)), u"A€");
    EXPECT_EQ(tk::utf16FromPdfText("\xEF\xBB\xBF\xC3\xA4"), u"ä");
    // An odd trailing byte of UTF-16BE is dropped rather than read past the end.
    EXPECT_EQ(tk::utf16FromPdfText(std::string("\xFE\xFF\x00\x41\x00", 5)), u"A");
}

namespace {

struct NumberFormat {
    const char* name;
    double v;
    // Digits after the point: exactly this many for formatFixed, at most this many for
    // formatNumber, which drops trailing zeros.
    int decimals;
    const char* fixed;
    const char* shortest;
};

// A tiny negative keeps its sign in the fixed form but becomes a plain "0" in the short one.
// 1234567.125 is exact in binary, hence a true tie, and goes to the even digit: .12, not .13.
const NumberFormat kNumberFormats[] = {
    {"Half", 0.5, 4, "0.5000", "0.5"},
    {"Whole", 12.0, 3, "12.000", "12"},
    {"BelowTheLastDecimal", -0.0000001, 4, "-0.0000", "0"},
    {"HalfwayBetweenTwoDecimals", 1234567.125, 2, "1234567.12", "1234567.12"},
    {"Negative", -3.25, 6, "-3.250000", "-3.25"},
    {"NoExponent", 1e20, 1, "100000000000000000000.0", "100000000000000000000"},
};

class NumberFormatting : public ::testing::TestWithParam<NumberFormat> {};

} // namespace

TEST_P(NumberFormatting, FixedAndShortest)
{
    const NumberFormat& c = GetParam();
    EXPECT_EQ(tk::formatFixed(c.v, c.decimals), c.fixed);
    EXPECT_EQ(tk::formatNumber(c.v, c.decimals), c.shortest);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberFormatting, ::testing::ValuesIn(kNumberFormats), kestrova::test::RowName());

TEST(Numbers, FormattingOfNanAndIntegers)
{
    EXPECT_EQ(tk::formatNumber(NAN), "0");
    EXPECT_EQ(tk::formatInteger(-42), "-42");
}

namespace {

struct NumberParse {
    const char* name;
    const char* text;
    double value;
    // Characters consumed, leading blanks included: "  -3" uses 4. It tells a failure from a real
    // zero: "abc" gives 0 with 0 used, "1e-999" gives 0 with 6 used.
    size_t used;
};

const NumberParse kNumberParses[] = {
    {"BeforeAnOperator", "12.5 Tf", 12.5, 4},
    {"AfterBlanks", "  -3", -3, 4},
    {"SignAndLeadingPoint", "+.5x", 0.5, 3},
    {"TrailingPoint", "5.", 5, 2},
    {"Exponent", "1e3", 1000, 3},
    {"Letters", "abc", 0, 0},
    {"Empty", "", 0, 0},
    {"ASignAlone", "-", 0, 0},
    {"Infinity", "inf", 0, 0},
    {"ADecimalComma", "1,5", 1, 1},
    {"Overflow", "1e999", HUGE_VAL, 5},
    {"Underflow", "1e-999", 0, 6},
};

class NumberParsing : public ::testing::TestWithParam<NumberParse> {};

} // namespace

TEST_P(NumberParsing, LeadingNumber)
{
    const NumberParse& c = GetParam();
    // No row expects 99, so a call that leaves the count unwritten fails even where 0 is expected.
    size_t used = 99;
    EXPECT_EQ(tk::parseLeadingNumber(c.text, &used), c.value);
    EXPECT_EQ(used, c.used);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberParsing, ::testing::ValuesIn(kNumberParses), kestrova::test::RowName());

TEST(Numbers, ParsingAWholeText)
{
    EXPECT_EQ(tk::parseNumber(" 2.25 "), 2.25);
    EXPECT_FALSE(tk::parseNumber("2.25 Tf"));
    EXPECT_FALSE(tk::parseNumber(""));
}

// Under a locale with a decimal comma, printf and strtod change; our numbers
// must not. The German locale is compiled into the test's own folder.
TEST(Numbers, IndependentOfTheProcessLocale)
{
    kestrova::test::DecimalCommaLocale locale;
    if (!locale.built())
        GTEST_SKIP() << "localedef cannot build de_DE (package locales)";
    // Without this, a locale that never took hold would let the checks below pass while testing
    // nothing.
    ASSERT_TRUE(locale.inForce());

    // With the comma in force, printf would write "1,50" and strtod would stop at the point in
    // "1.5" and return 1.
    EXPECT_EQ(tk::formatFixed(1.5, 2), "1.50");
    EXPECT_EQ(tk::formatNumber(-2.25), "-2.25");
    EXPECT_EQ(tk::parseLeadingNumber("1.5"), 1.5);
    EXPECT_EQ(tk::parseNumber("0.125"), 0.125);
}
