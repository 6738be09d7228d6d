/*
 * Checks fuzzy scoring, fuzzy word finding, exact search and the one-bit mask table they come
 * with. Fuzzy scores are compared with a table of fixed pairs, and fuzzy finds with hand-counted
 * positions in short sentences. Exact search is first held to literal positions, then to a plain
 * comparison loop that serves as the reference, over an exhaustive set of small inputs and over
 * random ones. The tests share no mutable state and can run in any order.
 */
#include "reader/document/text_search.h"

#include "reader/document/case_folding.h"
#include "reader/document/word_chars.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace kstv;

namespace {

struct FuzzyPair {
    const char* Name;
    // The views point at string literals, so they stay valid in the copies of the rows that the
    // parameterised tests hold.
    std::u16string_view Pattern, Word;
    int Score;
};

// The scores that come with S and D equal 100 * S / (S + D), rounded down: S 1000 and D 60 give
// 100000 / 1060 = 94.3, so 94, and S 800 and D 90 give 89.8, so 89.
const FuzzyPair kFuzzyPairs[] = {
    {"Same", u"house", u"house", 100},
    {"EmptyWord", u"house", u"", 0},
    {"EmptyPattern", u"", u"house", 0},
    {"OneCharacterWrong", u"house", u"housx", 94}, // S 1000, D 60
    {"OneShorter", u"hello", u"help", 89},         // S 800, D 90
    {"OneLetterLess", u"colour", u"color", 91},    // S 1000, D 90
    {"ASwapAtTheEnd", u"ab", u"ba", 0},            // a swap needs a character after the pair
    {"OtherCase", u"house", u"HOUSE", 100},
    {"GreekOtherCase", u"\u0391\u0398\u0397\u039D\u0391", u"\u03B1\u03B8\u03B7\u03BD\u03B1", 100}, // Greek
    {"CyrillicOtherCase", u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u043C\u041E\u0421\u041A\u0412\u0410",
     100}, // Cyrillic
    {"AccentsOtherCase", u"\u00C9T\u00C9", u"\u00E9t\u00E9", 100},
    {"ASwapInTheMiddle", u"abcdef", u"abdcef", 87},     // a swap in the middle: S 1100, D 80 + 80
    {"OneCharacterTooMany", u"abcdef", u"abxcdef", 94}, // one character too many in the word: S 1400, D 80
};

class FuzzyScoreOf : public ::testing::TestWithParam<FuzzyPair> {};

} // namespace

TEST_P(FuzzyScoreOf, PatternAndWord)
{
    const FuzzyPair& C = GetParam();
    EXPECT_EQ(FuzzyScore(C.Pattern, C.Word), C.Score)
        << std::string(C.Pattern.begin(), C.Pattern.end()) << " / " << std::string(C.Word.begin(), C.Word.end());
}

INSTANTIATE_TEST_SUITE_P(Pairs, FuzzyScoreOf, ::testing::ValuesIn(kFuzzyPairs), kestrova::test::RowName());

TEST(FuzzyScoreTest, NeverReadsBeyondEitherWord)
{
    // Words cut out of a longer buffer: the unit after each must not count.
    const std::u16string Buffer = u"abcabcab";
    // With M = 1 the pattern is "a" and the buffer goes on with "b"; even the longest word,
    // "bcab", has a "c" after it. A read past the end would therefore meet a letter that could
    // change the score.
    for (std::size_t M = 1; M <= 4; ++M)
        for (std::size_t N = 1; N <= 4; ++N) {
            // The copies end where the words end, so their score is the reference for the views
            // into the buffer.
            const std::u16string P(Buffer.substr(0, M)), W(Buffer.substr(1, N));
            EXPECT_EQ(FuzzyScore(std::u16string_view(Buffer).substr(0, M), std::u16string_view(Buffer).substr(1, N)),
                      FuzzyScore(P, W));
        }
}

TEST(FuzzyFindWordTest, FirstWordReachingTheThreshold)
{
    const std::u16string_view Text = u"The colr and the color don't matter";
    auto Found = FuzzyFindWord(u"color", Text, 80);
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Position, 4u); // "colr" (89) comes first; the exact "color" is not preferred
    EXPECT_EQ(Found->Length, 4u);
    EXPECT_EQ(Found->Score, 89);

    // A threshold of 90 is just above the 89 of "colr", so the search has to go on to the exact
    // word.
    Found = FuzzyFindWord(u"color", Text, 90);
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Position, 17u);
    EXPECT_EQ(Found->Score, 100);

    Found = FuzzyFindWord(u"don't", Text, 100); // the apostrophe joins the word
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Position, 23u);
    EXPECT_EQ(Found->Length, 5u);

    // "help" scores 89 against "hello", one short of the threshold.
    EXPECT_FALSE(FuzzyFindWord(u"hello", u"help me", 90));
    EXPECT_FALSE(FuzzyFindWord(u"word", u"", 10));
    // A trailing apostrophe is no part of the word, and the last word counts.
    Found = FuzzyFindWord(u"dogs", u"the dogs'", 100);
    ASSERT_TRUE(Found);
    EXPECT_EQ(Found->Length, 4u);
    // Even the lowest threshold finds nothing here, as the text holds punctuation but no word.
    EXPECT_FALSE(FuzzyFindWord(u"xyz", u"_-'", 1));
}

std::optional<std::size_t> NaiveFind(std::u16string_view P, std::u16string_view T, bool CaseSensitive)
{
    // Without the first test an empty pattern would match at 0, while the search under test
    // reports no match for it.
    if (P.empty() || P.size() > T.size())
        return std::nullopt;
    // The sum keeps the bound free of an unsigned subtraction, and the last start tried is the one
    // where the pattern ends with the text.
    for (std::size_t Start = 0; Start + P.size() <= T.size(); ++Start) {
        bool Equal = true;
        for (std::size_t K = 0; K < P.size() && Equal; ++K)
            Equal = CaseSensitive ? P[K] == T[Start + K] : CaseFold(P[K]) == CaseFold(T[Start + K]);
        if (Equal)
            return Start;
    }
    return std::nullopt;
}

TEST(FindTextExactTest, FindsTheFirstOccurrence)
{
    EXPECT_EQ(FindTextExact(u"a", u"xxaxa", true), 2u);
    EXPECT_EQ(FindTextExact(u"aaa", u"baaa", true), 1u);
    EXPECT_EQ(FindTextExact(u"aaa", u"baaaa", true), 1u);
    // The pattern also occurs at 4, overlapping the match at 1; the earlier one must win.
    EXPECT_EQ(FindTextExact(u"abcab", u"xabcabcab", true), 1u);
    EXPECT_EQ(FindTextExact(u"\u00E9t\u00E9", u"L'\u00C9T\u00C9", false), 2u);
    EXPECT_EQ(FindTextExact(u"\u03B1\u03B2", u"\u0391\u0392", false), 0u);
    EXPECT_EQ(FindTextExact(u"\u0434\u0430", u"\u0414\u0410", false), 0u);
    EXPECT_FALSE(FindTextExact(u"\u0434\u0430", u"\u0414\u0410", true));
    EXPECT_FALSE(FindTextExact(u"", u"abc", true));
    EXPECT_FALSE(FindTextExact(u"abcd", u"abc", true));
}

TEST(FindTextExactTest, AgreesWithANaiveSearchOnEverySmallCase)
{
    // Every pattern over {a, b} up to 4 units against every text over {a, b, x} up to 7.
    const auto Words = [](std::u16string_view Alphabet, std::size_t MaxLength, std::size_t MinLength) {
        // The empty word is the seed from which all longer words grow.
        std::vector<std::u16string> All{u""}, Result;
        for (std::size_t L = 0; L < MaxLength; ++L) {
            // New words are gathered apart because growing All inside the loop over it would
            // invalidate the loop's iterators.
            std::vector<std::u16string> Longer;
            for (const auto& W : All)
                if (W.size() == L)
                    for (const char16_t C : Alphabet)
                        Longer.push_back(W + C);
            All.insert(All.end(), Longer.begin(), Longer.end());
        }
        for (auto& W : All)
            if (W.size() >= MinLength)
                Result.push_back(std::move(W));
        return Result;
    };
    const auto Patterns = Words(u"ab", 4, 1);
    const auto Texts = Words(u"abx", 7, 0);
    // Mismatches are counted rather than asserted one by one: 30 patterns against 3280 texts make
    // 98400 pairs, and a broken search would flood the output.
    int Wrong = 0;
    for (const auto& P : Patterns)
        for (const auto& T : Texts)
            if (FindTextExact(P, T, true) != NaiveFind(P, T, true))
                ++Wrong;
    EXPECT_EQ(Wrong, 0);
}

TEST(FindTextExactTest, AgreesWithANaiveSearchOnRandomTextsInSeveralScripts)
{
    // Alphabets mix cases and units 64 apart (the filter cannot tell them apart).
    const std::u16string_view Alphabets[] = {
        u"abAB\u00A1\u00A2",                     // Latin with filter twins of a and b
        u"\u00E9\u00C9e\u00E8\u00C8",            // Latin-1 accents
        u"\u03B1\u0391\u03B2\u0392\u03C3\u03A3", // Greek
        u"\u0434\u0414\u0436\u0416\u0430\u0410", // Cyrillic
    };
    // The fixed seed makes a failing round repeatable.
    std::mt19937 Random(20240305);
    for (const auto Alphabet : Alphabets)
        for (int Round = 0; Round < 3000; ++Round) {
            // Both bounds are inclusive, hence the size less one.
            std::uniform_int_distribution<std::size_t> Pick(0, Alphabet.size() - 1);
            // Patterns have 1 to 5 units and texts 0 to 39, so empty texts and texts shorter than
            // the pattern occur too.
            std::u16string P(1 + Random() % 5, u' '), T(Random() % 40, u' ');
            for (auto& C : P)
                C = Alphabet[Pick(Random)];
            for (auto& C : T)
                C = Alphabet[Pick(Random)];
            for (const bool CaseSensitive : {true, false})
                ASSERT_EQ(FindTextExact(P, T, CaseSensitive), NaiveFind(P, T, CaseSensitive))
                    << "round " << Round << (CaseSensitive ? " case-sensitive" : " case-blind");
        }
}

TEST(CharMaskTest, OneBitPerEntry)
{
    // The one is widened to 64 bits before the shift, since shifting a plain int by 32 or more is
    // undefined.
    for (unsigned K = 0; K < 64; ++K)
        EXPECT_EQ(CharMask[K], std::uint64_t{1} << K);
}

} // namespace
