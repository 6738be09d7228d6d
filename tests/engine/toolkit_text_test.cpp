#include "support/environment.h"
#include "toolkit/numbers.h"
#include "toolkit/text_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tk = qv::toolkit;

TEST(TextEncoding, Utf16AndUtf8RoundTrip)
{
    const std::u16string samples[] = {u"", u"plain", u"Grüße €", u"日本語", u"\U0001F600 emoji", u"a\u0000b"};
    for (const auto& s : samples) {
        bool ok = false;
        std::string utf8 = tk::utf8FromUtf16(s, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(tk::utf16FromUtf8(utf8, &ok), s);
        EXPECT_TRUE(ok);
    }
    EXPECT_EQ(tk::utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(TextEncoding, MalformedInputIsReplacedAndReported)
{
    bool ok = true;
    std::u16string lone = u"a";
    lone += static_cast<char16_t>(0xD800);
    lone += u"b";
    EXPECT_EQ(tk::utf8FromUtf16(lone, &ok), "a\xEF\xBF\xBD"
                                            "b");
    EXPECT_FALSE(ok);

    struct Case {
        const char* bytes;
        const char* why;
    } cases[] = {
        {"\xC3", "truncated sequence"},        {"\xC0\xAF", "overlong form"},
        {"\xED\xA0\x80", "encoded surrogate"}, {"\xF4\x90\x80\x80", "beyond U+10FFFF"},
        {"\x80", "stray continuation byte"},
    };
    for (const auto& c : cases) {
        ok = true;
        std::u16string out = tk::utf16FromUtf8(c.bytes, &ok);
        EXPECT_FALSE(ok) << c.why;
        EXPECT_NE(out.find(u'\uFFFD'), std::u16string::npos) << c.why;
    }
}

TEST(TextEncoding, PdfTextStringsUsePdfDocEncodingWhenEveryCharacterFits)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"Hello", "Hello"},
        {u"Grüße", "Gr\xFC\xDF"
                   "e"},
        {u"€ • ‰", "\xA0 \x80 \x8B"}, // PDFDocEncoding's own codes above 0x7F
        {u"˘ˇ", "\x18\x19"},          // ... and below 0x20
        {u"Ω", std::string("\xFE\xFF\x03\xA9", 4)},
        {u"a€日", std::string("\xFE\xFF\x00\x61\x20\xAC\x65\xE5", 8)},
        {u"\U0001F600", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk::pdfTextFromUtf16(c.text), c.bytes);
        EXPECT_EQ(tk::utf16FromPdfText(c.bytes), c.text);
        EXPECT_EQ(tk::utf8FromPdfText(tk::pdfTextFromUtf8(tk::utf8FromUtf16(c.text))), tk::utf8FromUtf16(c.text));
    }
}

TEST(TextEncoding, PdfTextStringDecodesOtherMarks)
{
    EXPECT_EQ(tk::utf16FromPdfText(std::string("\xFF\xFE\x41\x00\xAC\x20", 6)), u"A€");
    EXPECT_EQ(tk::utf16FromPdfText("\xEF\xBB\xBF\xC3\xA4"), u"ä");
    // An odd trailing byte of UTF-16BE is dropped rather than read past the end.
    EXPECT_EQ(tk::utf16FromPdfText(std::string("\xFE\xFF\x00\x41\x00", 5)), u"A");
}

TEST(Numbers, FormattingTable)
{
    struct Case {
        double v;
        int decimals;
        const char* fixed;
        const char* shortest;
    } cases[] = {
        {0.5, 4, "0.5000", "0.5"},        {12.0, 3, "12.000", "12"},
        {-0.0000001, 4, "-0.0000", "0"},  {1234567.125, 2, "1234567.12", "1234567.12"},
        {-3.25, 6, "-3.250000", "-3.25"}, {1e20, 1, "100000000000000000000.0", "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tk::formatFixed(c.v, c.decimals), c.fixed) << c.v;
        EXPECT_EQ(tk::formatNumber(c.v, c.decimals), c.shortest) << c.v;
    }
    EXPECT_EQ(tk::formatNumber(NAN), "0");
    EXPECT_EQ(tk::formatInteger(-42), "-42");
}

TEST(Numbers, ParsingTable)
{
    struct Case {
        const char* text;
        double value;
        size_t used;
    } cases[] = {
        {"12.5 Tf", 12.5, 4},   {"  -3", -3, 4},  {"+.5x", 0.5, 3}, {"5.", 5, 2},  {"1e3", 1000, 3},
        {"abc", 0, 0},          {"", 0, 0},       {"-", 0, 0},      {"inf", 0, 0}, {"1,5", 1, 1},
        {"1e999", HUGE_VAL, 5}, {"1e-999", 0, 6},
    };
    for (const auto& c : cases) {
        size_t used = 99;
        EXPECT_EQ(tk::parseLeadingNumber(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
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
    ASSERT_TRUE(locale.inForce());

    EXPECT_EQ(tk::formatFixed(1.5, 2), "1.50");
    EXPECT_EQ(tk::formatNumber(-2.25), "-2.25");
    EXPECT_EQ(tk::parseLeadingNumber("1.5"), 1.5);
    EXPECT_EQ(tk::parseNumber("0.125"), 0.125);
}
