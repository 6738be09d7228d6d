/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32, and the decoders that read one character at
 * a time. Whole-string conversions go on past bad input, put U+FFFD in its place and report it
 * through Ok. The decoders instead return the number of units they used, or 0 for malformed input.
 */
#include "platform/unicode_text.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// UTF-8 bytes, the text they read as, and whether every byte was readable.
struct Utf8Reading {
    const char* Name;
    std::string Bytes;
    std::u16string Text;
    bool Ok;
};

// Replacement goes by bytes, not by sequences: E2 82 followed by a bracket gives two U+FFFD and
// keeps the bracket. The last row passes its length of 3, since a plain literal would end at the
// zero byte.
const Utf8Reading Utf8Readings[] = {
    {"OneToFourBytes", "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E4\u20AC\U0001F600", true},
    {"TruncatedAtTheEnd", "\xC3", u"\uFFFD", false},
    {"TruncatedBeforeAPlainByte", "\xE2\x82(", u"\uFFFD\uFFFD(", false},
    {"OverlongForm", "\xC0\x80", u"\uFFFD\uFFFD", false},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"BeyondU10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"ContinuationAndInvalidLeadBytes", "\x80\xFF", u"\uFFFD\uFFFD", false},
    {"AZeroByteIsACharacter", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
};

class UnicodeTextUtf8 : public ::testing::TestWithParam<Utf8Reading> {};

} // namespace

TEST_P(UnicodeTextUtf8, EachUnreadableByteBecomesOneReplacementCharacter)
{
    const Utf8Reading& C = GetParam();
    // Starting from the opposite of the expected value catches a conversion that never writes the
    // flag.
    bool Ok = !C.Ok;
    EXPECT_EQ(Utf16FromUtf8(C.Bytes, &Ok), C.Text);
    EXPECT_EQ(Ok, C.Ok);
    Ok = !C.Ok;
    Utf32FromUtf8(C.Bytes, &Ok);
    EXPECT_EQ(Ok, C.Ok);
}

INSTANTIATE_TEST_SUITE_P(Bytes, UnicodeTextUtf8, ::testing::ValuesIn(Utf8Readings), kestrova::test::RowName());

TEST(UnicodeText, LoneSurrogatesAndInvalidCodePointsBecomeReplacementCharacters)
{
    std::u16string Lone = u"a";
    // In this order, low before high, the two surrogates form no pair, so each is replaced by
    // itself.
    Lone += static_cast<char16_t>(0xDC00);
    Lone += static_cast<char16_t>(0xD800);
    bool Ok = true;
    EXPECT_EQ(Utf8FromUtf16(Lone, &Ok), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(Ok);
    EXPECT_EQ(Utf8FromUtf16(u"\U0001F600", &Ok), "\xF0\x9F\x98\x80");
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Utf32FromUtf8("\xF0\x9F\x98\x80\xFF"), (std::u32string{0x1F600, 0xFFFD}));

    // 0x110000 is one past the last code point, and 0xD800 is a surrogate.
    const std::u32string Points = {U'a', 0xD800, 0x110000, 0x1F600};
    EXPECT_EQ(Utf16FromUtf32(Points, &Ok), u"a\uFFFD\uFFFD\U0001F600");
    EXPECT_FALSE(Ok);
}

TEST(UnicodeText, DecodersAnswerZeroAndKeepTheCodeForMalformedInput)
{
    char32_t Code = U'x';
    EXPECT_EQ(DecodeUtf8("\xE2\x82", 0, Code), 0u);
    EXPECT_EQ(Code, U'x');
    // Decoding starts at index 1, behind the letter, and uses the three bytes of the euro sign.
    EXPECT_EQ(DecodeUtf8("a\xE2\x82\xAC", 1, Code), 3u);
    EXPECT_EQ(Code, U'\u20AC');

    std::u16string Lone(1, static_cast<char16_t>(0xD800));
    Code = U'x';
    EXPECT_EQ(DecodeUtf16(Lone, 0, Code), 0u);
    EXPECT_EQ(Code, U'x');
    EXPECT_EQ(DecodeUtf16(u"\U0001F600", 0, Code), 2u);
    EXPECT_EQ(Code, U'\U0001F600');
}
