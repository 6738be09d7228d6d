/*
 * Runs CaseFold and IsWordChar over all 65536 UTF-16 code units. The totals catch a change
 * anywhere in the tables, and the listed examples help to show where it lies.
 */
#include "reader/document/case_folding.h"
#include "reader/document/word_chars.h"

#include <gtest/gtest.h>

namespace {

using kstv::CaseFold;
using kstv::IsWordChar;

TEST(CaseFoldTest, FoldsTheUnicode3LettersOfItsBlocksAndNothingElse)
{
    int Changed = 0;
    // The counter is wider than char16_t, which would wrap to 0 and never reach 65536.
    for (unsigned C = 0; C < 65536; ++C) {
        const char16_t F = CaseFold(static_cast<char16_t>(C));
        if (F != C)
            ++Changed;
        EXPECT_EQ(CaseFold(F), F) << std::hex << C; // folding twice changes nothing more
        // Outside these ranges a character must fold to itself; inside them it may also stay as it
        // is.
        const bool InBlocks = C < 0x0600 || (C >= 0x1E00 && C < 0x2000) || (C >= 0x2100 && C < 0x2200) || C >= 0xFF00;
        if (!InBlocks) {
            EXPECT_EQ(F, C) << std::hex << C;
        }
    }
    EXPECT_EQ(Changed, 627);
}

TEST(CaseFoldTest, Examples)
{
    // Pairs of a character and its expected fold. The result can lie in another block, as 0x212A
    // gives 0x006B.
    const char16_t Cases[][2] = {
        {0x0041, 0x0061},
        {0x005A, 0x007A},
        {0x0061, 0x0061},
        {0x00C0, 0x00E0},
        {0x00D7, 0x00D7},
        {0x0178, 0x00FF},
        {0x01C4, 0x01C6},
        {0x01C5, 0x01C6},
        {0x0130, 0x0069},
        {0x0391, 0x03B1},
        {0x03A3, 0x03C3},
        {0x0410, 0x0430},
        {0x0401, 0x0451},
        {0x2126, 0x03C9},
        {0x212A, 0x006B},
        {0x212B, 0x00E5},
        {0xFF21, 0xFF41},
        // Later additions to Unicode, and the letters that keep their case.
        {0x04C0, 0x04C0},
        {0x03F4, 0x03F4},
        {0x1F88, 0x1F88},
        {0x1FBC, 0x1FBC},
        {0x2160, 0x2160},
        {0x216F, 0x216F},
        {0x1E9E, 0x1E9E},
        {0x0531, 0x0561},
        {0x10A0, 0x10A0},
        {0x24B6, 0x24B6},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(CaseFold(Case[0]), Case[1]) << std::hex << unsigned(Case[0]);
}

TEST(WordCharTest, TheFixedTable)
{
    int Count = 0;
    for (unsigned C = 0; C < 65536; ++C)
        Count += IsWordChar(static_cast<char16_t>(C)) ? 1 : 0;
    EXPECT_EQ(Count, 39450);
    for (const char16_t C : {u'0', u'9', u'A', u'z', u'\u00AA', u'\u00E9', u'\u03B1', u'\u0436', u'\u05D0', u'\u4E00',
                             u'\u3400', u'\u4DB5', u'\uAC00', u'\uFF21'})
        EXPECT_TRUE(IsWordChar(C)) << std::hex << unsigned(C);
    // 0x3401 fails although 0x3400 and 0x4DB5 on either side pass, so the table must not be
    // replaced by a range check.
    for (const char16_t C : {u'_', u'\'', u'-', u' ', u'.', u'\u00D7', u'\u00F7', u'\u3401', u'\u2160', u'\uFFFF'})
        EXPECT_FALSE(IsWordChar(C)) << std::hex << unsigned(C);
}

} // namespace
