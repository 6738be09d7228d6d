#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(UnicodeText, EachUnreadableUtf8ByteBecomesOneReplacementCharacter)
{
    const struct {
        std::string Bytes;
        std::u16string Text;
        bool Ok;
        const char* Why;
    } Cases[] = {
        {"a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E4\u20AC\U0001F600", true, "one to four bytes"},
        {"\xC3", u"\uFFFD", false, "truncated at the end"},
        {"\xE2\x82(", u"\uFFFD\uFFFD(", false, "truncated before a plain byte"},
        {"\xC0\x80", u"\uFFFD\uFFFD", false, "overlong form"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false, "encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false, "beyond U+10FFFF"},
        {"\x80\xFF", u"\uFFFD\uFFFD", false, "continuation and invalid lead bytes"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true, "a zero byte is a character"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Why);
        bool Ok = !C.Ok;
        EXPECT_EQ(Utf16FromUtf8(C.Bytes, &Ok), C.Text);
        EXPECT_EQ(Ok, C.Ok);
        Ok = !C.Ok;
        Utf32FromUtf8(C.Bytes, &Ok);
        EXPECT_EQ(Ok, C.Ok);
    }
}

TEST(UnicodeText, LoneSurrogatesAndInvalidCodePointsBecomeReplacementCharacters)
{
    std::u16string Lone = u"a";
    Lone += static_cast<char16_t>(0xDC00);
    Lone += static_cast<char16_t>(0xD800);
    bool Ok = true;
    EXPECT_EQ(Utf8FromUtf16(Lone, &Ok), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(Ok);
    EXPECT_EQ(Utf8FromUtf16(u"\U0001F600", &Ok), "\xF0\x9F\x98\x80");
    EXPECT_TRUE(Ok);
    EXPECT_EQ(Utf32FromUtf8("\xF0\x9F\x98\x80\xFF"), (std::u32string{0x1F600, 0xFFFD}));

    const std::u32string Points = {U'a', 0xD800, 0x110000, 0x1F600};
    EXPECT_EQ(Utf16FromUtf32(Points, &Ok), u"a\uFFFD\uFFFD\U0001F600");
    EXPECT_FALSE(Ok);
}

TEST(UnicodeText, DecodersAnswerZeroAndKeepTheCodeForMalformedInput)
{
    char32_t Code = U'x';
    EXPECT_EQ(DecodeUtf8("\xE2\x82", 0, Code), 0u);
    EXPECT_EQ(Code, U'x');
    EXPECT_EQ(DecodeUtf8("a\xE2\x82\xAC", 1, Code), 3u);
    EXPECT_EQ(Code, U'\u20AC');

    std::u16string Lone(1, static_cast<char16_t>(0xD800));
    Code = U'x';
    EXPECT_EQ(DecodeUtf16(Lone, 0, Code), 0u);
    EXPECT_EQ(Code, U'x');
    EXPECT_EQ(DecodeUtf16(u"\U0001F600", 0, Code), 2u);
    EXPECT_EQ(Code, U'\U0001F600');
}
