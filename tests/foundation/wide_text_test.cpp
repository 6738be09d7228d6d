#include "foundation/wide_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace foundation;

TEST(WideText, TextsKeepTheirRulesForMarksAndMalformedInput)
{
    std::u16string Lone = u"a";
    Lone += static_cast<char16_t>(0xD800);
    Lone += u"b";
    std::u16string Marked = u"\uFEFFab\uFEFF";

    EXPECT_EQ(ToUtf8(u"Gr\u00FC\u00DFe \U0001F600"), "Gr\xC3\xBC\xC3\x9F"
                                                     "e \xF0\x9F\x98\x80");
    EXPECT_EQ(ToUtf8(Lone), "a?b");              // a lone surrogate is a question mark
    EXPECT_EQ(ToUtf8(Marked), "ab\xEF\xBB\xBF"); // only the leading mark is dropped
    EXPECT_EQ(ToUtf16("\xEF\xBB\xBF"
                      "ab"),
              u"ab");
    EXPECT_EQ(ToUtf16("a\xE2\x82(b"), u"a\uFFFD\uFFFD(b"); // each unreadable byte is U+FFFD
}
