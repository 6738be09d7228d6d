#include "reader/document/text_index.h"

#include "text_fixtures.h"

#include "support/test_root.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace kstv;
using namespace kestrova::test;

std::string Utf8(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

TEST(TextIndexTest, TwoLinesOfFiveLettersBecomeTwoWordsEachFollowedByASpace)
{
    TextRuns Runs;
    Runs.Line(u"Hello").Line(u"World");
    const TPageText Page = IndexTextRuns(Runs.First());
    EXPECT_EQ(Page.Text, u"Hello World ");
    ASSERT_EQ(Page.Records.size(), 10u);
    EXPECT_EQ(Page.Records[5].TextPos, 6);
    EXPECT_EQ(Page.Records[5].Char, u'W');
    EXPECT_EQ(Page.Records[0].Flags, CharRunFirst);
    EXPECT_EQ(Page.Records[4].Flags, CharRunLast | CharLineEnd | CharSpaceAfter);
    EXPECT_EQ(Page.Records[9].Flags, CharRunLast | CharLineEnd | CharSpaceAfter);
    EXPECT_NE(Page.Records[0].LineKey, Page.Records[5].LineKey);
}

namespace {

struct IndexedRun {
    const char* Name;
    std::u16string Text;
    std::uint32_t Flags;
    std::u16string Indexed;
    std::vector<char16_t> Chars; // of the records
    std::uint16_t LastFlags;     // of the last record
};

const IndexedRun kIndexedRuns[] = {
    // Leading blanks dropped, runs of blanks collapse, a closing space added.
    {"LeadingAndRepeatedBlanks", u" ab  cd", 0, u"ab cd ", {u'a', u'b', u' ', u'c', u'd'}, CharRunLast},
    // A tab stays a tab (and counts as blank).
    {"ATab", u"ab\tcd", 0, u"ab\tcd ", {u'a', u'b', u'\t', u'c', u'd'}, CharRunLast},
    // A line-end hyphen is dropped; the letter before it ends the run.
    {"ALineEndHyphen",
     u"hyph-",
     POWERDOC_RUN_HYPHEN_JOIN,
     u"hyph ",
     {u'h', u'y', u'p', u'h'},
     CharHyphenJoin | CharRunLast},
    // Only the first character of an all-blank run counts.
    {"AllBlank", u"   x", POWERDOC_RUN_ALL_BLANK, u"", {}, 0},
    // A word gap puts a space after the last character.
    {"AWordGap", u"ab", POWERDOC_RUN_WORD_GAP, u"ab ", {u'a', u'b'}, CharRunLast | CharWordGap | CharSpaceAfter},
    // A line end followed by a blank adds nothing of its own.
    {"ALineEndBeforeABlank",
     u"ab",
     POWERDOC_RUN_LINE_END | POWERDOC_RUN_NEXT_CHAR_BLANK,
     u"ab ",
     {u'a', u'b'},
     CharRunLast | CharLineEnd | CharNextBlank},
    // A line end on a blank keeps it once ...
    {"ALineEndOnABlank", u"ab ", POWERDOC_RUN_LINE_END, u"ab ", {u'a', u'b', u' '}, CharRunLast | CharLineEnd},
    // ... and a second blank is dropped, its line end going to the record before.
    {"ALineEndOnTwoBlanks", u"a  ", POWERDOC_RUN_LINE_END, u"a ", {u'a', u' '}, CharLineEnd},
};

class TextIndexRun : public ::testing::TestWithParam<IndexedRun> {};

} // namespace

TEST_P(TextIndexRun, BlanksLineEndsWordGapsAndHyphensByItsFlags)
{
    const IndexedRun& C = GetParam();
    TextRuns Runs;
    Runs.Run(C.Text, C.Flags);
    const TPageText Page = IndexTextRuns(Runs.First());
    EXPECT_EQ(Page.Text, C.Indexed) << Utf8(C.Text);
    ASSERT_EQ(Page.Records.size(), C.Chars.size()) << Utf8(C.Text);
    for (std::size_t K = 0; K < C.Chars.size(); ++K) {
        EXPECT_EQ(Page.Records[K].Char, C.Chars[K]) << Utf8(C.Text) << " " << K;
        // Each record's position is its character's place in the text.
        EXPECT_EQ(Page.Text[std::size_t(Page.Records[K].TextPos)], C.Chars[K]) << Utf8(C.Text) << " " << K;
    }
    if (!C.Chars.empty()) {
        EXPECT_EQ(Page.Records.back().Flags, C.LastFlags) << Utf8(C.Text);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, TextIndexRun, ::testing::ValuesIn(kIndexedRuns), kestrova::test::RowName());

TEST(TextIndexTest, CharacterBoxesLineKeysAndFlagsOfTheRun)
{
    TextRuns Runs;
    Runs.Run(u"abc",
             POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_STYLE_CHANGED | POWERDOC_RUN_FONT_CHANGED |
                 POWERDOC_RUN_PRIVATE_TEXT | POWERDOC_RUN_OBJECT_ENDED | POWERDOC_RUN_NEWLINE_OPERATOR,
             100);
    Runs.Run(u"abcd", POWERDOC_RUN_POSITIONED, 0, false, false);
    PowerDocTextRun* First = const_cast<PowerDocTextRun*>(Runs.First());
    // Uneven offsets (1/256 units) on the first run, 42 units evenly shared by the second.
    std::int32_t Offsets[] = {0, 10 * 256, 25 * 256};
    First->charX = Offsets;
    First->right = 140;
    First->next->right = 42;
    const TPageText Page = IndexTextRuns(First);
    ASSERT_EQ(Page.Records.size(), 7u);
    const std::int32_t Expected[][2] = {{100, 110}, {110, 125}, {125, 140}, {0, 10}, {10, 20}, {20, 30}, {30, 40}};
    for (std::size_t K = 0; K < 7; ++K) {
        EXPECT_EQ(Page.Records[K].Left, Expected[K][0]) << K;
        EXPECT_EQ(Page.Records[K].X, Expected[K][0]) << K;
        EXPECT_EQ(Page.Records[K].Right, Expected[K][1]) << K;
    }
    EXPECT_EQ(Page.Records[0].LineKey, First->bottom);
    EXPECT_EQ(Page.Records[3].LineKey, First->next->baselineY);
    EXPECT_EQ(Page.Records[0].Flags,
              CharRunFirst | CharFirstInObject | CharStyleChanged | CharFontChanged | CharPrivateText);
    EXPECT_EQ(Page.Records[2].Flags, CharRunLast | CharObjectEnded | CharNewlineOperator | CharPrivateText);
}

class TextIndexFilesTest : public ::testing::Test {
protected:
    void SetUp() override { OpenDocument(Doc_, 3, Root_.Temp()); }

    TestRoot Root_;
    TDocumentFile Doc_;
};

TEST_F(TextIndexFilesTest, APageIsIndexedOnceAndAgainOnlyAfterItsTextWasDropped)
{
    ASSERT_TRUE(IndexLines(Doc_, 1, {u"first"}));
    const TPageTextIndex First = Doc_.GetPageObject(1)->TextIndex();
    EXPECT_TRUE(First.Indexed);
    EXPECT_EQ(First.TextOffset, 0); // at the start of the file and still indexed
    EXPECT_EQ(First.TextBytes, 12);
    EXPECT_EQ(First.BoxBytes, 5 * 32);
    EXPECT_EQ(IndexedText(Doc_, 1), u"first ");
    ASSERT_TRUE(IndexLines(Doc_, 1, {u"ignored"}));
    EXPECT_EQ(Doc_.TextFile().Size(), 12);

    Doc_.GetPageObject(1)->ClearSearchText();
    EXPECT_TRUE(Doc_.GetPageObject(1)->GetSearchTextCleared());
    TextRuns Again;
    Again.Line(u"second");
    ASSERT_TRUE(Doc_.AddSearchText(1, true, Again.First()));
    EXPECT_FALSE(Doc_.GetPageObject(1)->GetSearchTextCleared());
    EXPECT_EQ(Doc_.GetPageObject(1)->TextIndex().TextOffset, 12); // appended; the old text stays unreferenced
    EXPECT_EQ(IndexedText(Doc_, 1), u"second ");

    // Pages that are not built, or failed, are not indexed.
    Doc_.GetPageObject(2)->SetBuilt(false);
    Doc_.GetPageObject(3)->SetStatus(PageFailed);
    IndexLines(Doc_, 2, {u"two"});
    IndexLines(Doc_, 3, {u"three"});
    EXPECT_FALSE(Doc_.GetPageObject(2)->TextIndex().Indexed);
    EXPECT_FALSE(Doc_.GetPageObject(3)->TextIndex().Indexed);
}

TEST_F(TextIndexFilesTest, AShortWriteLeavesThePageUnindexedAndTheNextPageRight)
{
    // Half of the text reaches the disk, then it is full.
    const auto HalfThenFull = [](int Fd, const void* Data, std::size_t Bytes, std::int64_t Offset) -> long {
        if (Offset > 0) {
            errno = ENOSPC;
            return -1;
        }
        return ::pwrite(Fd, Data, Bytes / 2, Offset);
    };
    for (TIndexFile* Failing : {&Doc_.TextFile(), &Doc_.BoxFile()}) {
        Failing->SetWriteFunction(HalfThenFull);
        EXPECT_FALSE(IndexLines(Doc_, 1, {u"lost words"}));
        EXPECT_FALSE(Doc_.GetPageObject(1)->TextIndex().Indexed);
        EXPECT_EQ(Doc_.TextFile().Size(), 0);
        EXPECT_EQ(Doc_.BoxFile().Size(), 0);
        Failing->SetWriteFunction(nullptr);
    }
    ASSERT_TRUE(IndexLines(Doc_, 2, {u"kept words"}));
    EXPECT_EQ(IndexedText(Doc_, 2), u"kept words ");
    TSearchResultList Results;
    bool Partial = false;
    ASSERT_TRUE(Doc_.SearchText(u"words", &Results, Partial, 80, true, false));
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0]->Page, 2);
    EXPECT_EQ(Results[0]->Left, 50 + 5 * TextRuns::CharWidth);
}

TEST_F(TextIndexFilesTest, TwoDocumentsInOneFolderKeepTheirOwnFilesAndLeaveNoNames)
{
    TDocumentFile Other;
    OpenDocument(Other, 1, Root_.Temp());
    ASSERT_TRUE(IndexLines(Doc_, 1, {u"mine"}));
    ASSERT_TRUE(IndexLines(Other, 1, {u"theirs"}));
    EXPECT_EQ(IndexedText(Doc_, 1), u"mine ");
    EXPECT_EQ(IndexedText(Other, 1), u"theirs ");
    // Nothing of the documents' text can be found in the folder, now or after a crash.
    EXPECT_TRUE(std::filesystem::is_empty(Root_.Temp()));
}

TEST_F(TextIndexFilesTest, AFolderWhereNoFileCanBeMadeLeavesPagesUnindexedQuietly)
{
    TDocumentFile Doc;
    OpenDocument(Doc, 1, Root_.Temp() / "missing");
    EXPECT_TRUE(IndexLines(Doc, 1, {u"text"}));
    EXPECT_FALSE(Doc.GetPageObject(1)->TextIndex().Indexed);
    EXPECT_TRUE(Doc.GetPageObject(1)->Built());
    TSearchResultList Results;
    bool Partial = true;
    EXPECT_FALSE(Doc.SearchText(u"text", &Results, Partial, 80, true, false));
    EXPECT_FALSE(Partial);
}

} // namespace
