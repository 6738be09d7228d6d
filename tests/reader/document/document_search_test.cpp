/*
 * Exercises text search over hand-written page text: each test opens a document of blank numbered
 * pages, stores lines with IndexLines and then checks the hits SearchText returns. The text must
 * be indexed before the search, and pages count from 1. Expected rectangles follow from a fixed
 * layout in page units: a line starts at x = 50 and each character is 10 wide. A hit that crosses
 * a line or page is one list entry whose further parts hang off Next. The last tests carry hits on
 * into highlighting and cover unbuilt pages and an unreadable index.
 */
#include "reader/document/document_file.h"
#include "reader/document/text_search.h"

#include "text_fixtures.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

class DocumentSearchTest : public ::testing::Test {
protected:
    void Open(std::int32_t Pages) { OpenDocument(Doc_, Pages, Root_.Temp()); }
    // Drops SearchText's return value, so tests that care about success or failure call SearchText
    // directly. The defaults give an exact search that ignores case.
    TSearchResultList Search(const std::u16string& Pattern, bool Exact = true, bool CaseSensitive = false,
                             std::int32_t ContextLength = 80)
    {
        TSearchResultList Results;
        Doc_.SearchText(Pattern, &Results, Partial_, ContextLength, Exact, CaseSensitive);
        return Results;
    }

    TestRoot Root_;
    // Declared after Root_, so it is destroyed first, while the root whose Temp() it was opened
    // with still exists.
    TDocumentFile Doc_;
    // Passed to SearchText by reference and so holds the outcome of the latest search. Each test
    // gets a new fixture and starts with false.
    bool Partial_ = false;
};

TEST_F(DocumentSearchTest, ExactHitsAreWidenedToWholeWords)
{
    Open(1);
    IndexLines(Doc_, 1, {u"concatenate the cat catalog"});
    // A word at the start of the chunk has no space before it within reach:
    // it is widened to the right only.
    const TSearchResultList Results = Search(u"cat", true, false, 12);
    ASSERT_EQ(Results.size(), 3u);
    const std::u16string Texts[] = {u"catenate", u"cat", u"catalog"};
    const std::int32_t Positions[] = {3, 16, 20};
    for (std::size_t K = 0; K < 3; ++K) {
        EXPECT_EQ(Results[K]->Text, Texts[K]) << K;
        EXPECT_EQ(Results[K]->Pos, Positions[K]) << K;
        EXPECT_EQ(Results[K]->Len, static_cast<std::int32_t>(Texts[K].size())) << K;
        EXPECT_EQ(Results[K]->Page, 1);
        EXPECT_FALSE(Results[K]->Next);
    }
    // Exactly the 12 characters asked for as context length, counted from the start of the widened
    // hit.
    EXPECT_EQ(Results[0]->Context, u"catenate the");
    EXPECT_EQ(Results[2]->Context, u"catalog "); // the chunk's end comes first
    EXPECT_EQ(Results[1]->Left, 50 + 16 * TextRuns::CharWidth);
    EXPECT_EQ(Results[1]->Right, 50 + 19 * TextRuns::CharWidth + 3); // widened by 35 % of the last letter
    EXPECT_EQ(Results[1]->Top, TextRuns::TopOfLine(1));
    EXPECT_FALSE(Partial_);

    // The old text has to go before page 1 is indexed again. Here a space does precede the word,
    // so the hit at 7 is widened to the left as well and yields the whole word.
    Doc_.GetPageObject(1)->ClearSearchText();
    IndexLines(Doc_, 1, {u"the concatenate"});
    const TSearchResultList Inside = Search(u"cat");
    ASSERT_EQ(Inside.size(), 1u);
    EXPECT_EQ(Inside[0]->Text, u"concatenate");
}

TEST_F(DocumentSearchTest, CaseFoldingAndCaseSensitiveSearch)
{
    Open(1);
    IndexLines(Doc_, 1, {u"Grüne ÄPFEL und äpfel"});
    EXPECT_EQ(Search(u"äpfel").size(), 2u);
    // With case respected only the last word matches; the capitalised one drops out. The folding
    // has to cover umlauts too, not just ASCII letters.
    EXPECT_EQ(Search(u"äpfel", true, true).size(), 1u);
    EXPECT_EQ(Search(u"GRÜNE").size(), 1u);
    EXPECT_TRUE(Search(u"GRÜNE", true, true).empty());
    EXPECT_TRUE(Search(u"birnen").empty());
    TSearchResultList Results;
    // An empty pattern and a missing result list are both refused with false.
    EXPECT_FALSE(Doc_.SearchText(u"", &Results, Partial_, 80, true, false));
    EXPECT_FALSE(Doc_.SearchText(u"x", nullptr, Partial_, 80, true, false));
}

TEST_F(DocumentSearchTest, FuzzyHitsKeepTheirOwnLengthAndScore)
{
    Open(1);
    IndexLines(Doc_, 1, {u"we recieved the parcel"});
    const TSearchResultList Results = Search(u"received", false);
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0]->Text, u"recieved");
    EXPECT_EQ(Results[0]->Len, 8);
    // Two swapped letters still match. The hit reports the text found on the page, not the
    // pattern, and its score must equal what FuzzyScore gives for the same pair.
    EXPECT_EQ(Results[0]->Score, FuzzyScore(u"received", u"recieved"));
    EXPECT_GE(Results[0]->Score, 90);
}

TEST_F(DocumentSearchTest, AHitOverTwoLinesGetsARectanglePerLine)
{
    Open(1);
    IndexLines(Doc_, 1, {u"one two", u"three four"});
    const TSearchResultList Results = Search(u"two three");
    ASSERT_EQ(Results.size(), 1u);
    const TSearchResult& First = *Results[0];
    EXPECT_EQ(First.Pos, 4);
    EXPECT_EQ(First.Len, 4); // "two " ends where the next line starts
    EXPECT_EQ(First.Left, 90);
    // The rectangle ends after the last visible letter: 50 + 7 * 10 = 120, plus 3 for the
    // widening. The trailing space counts in Len but not in Right.
    EXPECT_EQ(First.Right, 120 + 3);
    EXPECT_EQ(First.Top, TextRuns::TopOfLine(1));
    ASSERT_TRUE(First.Next);
    const TSearchResult& Second = *First.Next;
    EXPECT_TRUE(Second.Continued);
    EXPECT_EQ(Second.Page, 1);
    // Positions run on through the page's lines: "one two" takes 0 to 6, its separator 7, so the
    // second line starts at 8.
    EXPECT_EQ(Second.Pos, 8);
    EXPECT_EQ(Second.Len, 5);
    EXPECT_EQ(Second.Left, 50);
    EXPECT_EQ(Second.Right, 100 + 3);
    EXPECT_EQ(Second.Top, TextRuns::TopOfLine(2));
    EXPECT_NE(Second.LineKey, First.LineKey);
    EXPECT_FALSE(Second.Next);
}

TEST_F(DocumentSearchTest, AHitFromOnePageIntoTheNextIsContinuedThere)
{
    Open(4);
    IndexLines(Doc_, 1, {u"nothing"});
    IndexLines(Doc_, 2, {u"nothing"});
    IndexLines(Doc_, 3, {u"one alpha"});
    IndexLines(Doc_, 4, {u"beta two"});
    const TSearchResultList Results = Search(u"alpha beta");
    ASSERT_EQ(Results.size(), 1u);
    const TSearchResult& First = *Results[0];
    EXPECT_EQ(First.Page, 3);
    EXPECT_EQ(First.Pos, 4);
    // Five letters plus the separator at the page's end. Pos starts again at 0 on the next page.
    EXPECT_EQ(First.Len, 6);
    EXPECT_EQ(First.Left, 90);
    ASSERT_TRUE(First.Next);
    EXPECT_TRUE(First.Next->Continued);
    EXPECT_EQ(First.Next->Page, 4);
    EXPECT_EQ(First.Next->Pos, 0);
    EXPECT_EQ(First.Next->Len, 4);
    EXPECT_EQ(First.Next->Left, 50);
    EXPECT_EQ(First.Next->Right, 90 + 3);

    // Highlighting the hit marks each part on its own page.
    Doc_.AddHighlights(3, &First, true);
    EXPECT_TRUE(Doc_.GetPageObject(3)->HasHighlights());
    EXPECT_TRUE(Doc_.GetPageObject(4)->HasHighlights());
    EXPECT_FALSE(Doc_.GetPageObject(2)->HasHighlights());
    Doc_.ClearHighlights();
    EXPECT_FALSE(Doc_.GetPageObject(3)->HasHighlights());
    EXPECT_FALSE(Doc_.GetPageObject(4)->HasHighlights());

    // Pages searched in chunks of their own do not join.
    Doc_.SetSearchChunkBytes(2);
    EXPECT_TRUE(Search(u"alpha beta").empty());
    // The chunk size stops only joined hits: a word that lies within one page is still found on
    // pages 1 and 2.
    EXPECT_EQ(Search(u"nothing").size(), 2u);
}

TEST_F(DocumentSearchTest, PagesNotBuiltYetAreSkippedAndMakeTheResultPartial)
{
    Open(10);
    // Pages 4 and 7 get text below like the others, so it is their built flag, not a lack of text,
    // that keeps them out of the results.
    Doc_.GetPageObject(4)->SetBuilt(false);
    Doc_.GetPageObject(7)->SetBuilt(false);
    for (std::int32_t Page = 1; Page <= 10; ++Page)
        IndexLines(Doc_, Page, {u"needle " + std::u16string(1, char16_t(u'0' + Page % 10))});
    const TSearchResultList Results = Search(u"needle");
    std::vector<std::int32_t> Pages;
    for (const auto& R : Results)
        Pages.push_back(R->Page);
    EXPECT_EQ(Pages, (std::vector<std::int32_t>{1, 2, 3, 5, 6, 8, 9, 10}));
    EXPECT_TRUE(Partial_);
    for (const auto& R : Results)
        EXPECT_EQ(R->Left, 50);
}

TEST_F(DocumentSearchTest, HighlightsAreShownInPixelsAndReplaced)
{
    Open(2);
    IndexLines(Doc_, 1, {u"mark this"});
    IndexLines(Doc_, 2, {u"mark that"});
    TDocumentPage& Page = *Doc_.GetPageObject(1);
    TDrawPage Request = DrawRequest({0, 0, 1224, 1584}, 1224, 1584, 2.0, 2000, 2000);
    // Sets up the request for RenderFor, so its result is not checked here. The same request is
    // asked again once the highlight exists, and then has to carry the mark.
    Page.GetDrawPageRegions(Request, DocumentViewKind);
    ASSERT_TRUE(RenderFor(Page, Request));
    const TSearchResultList Results = Search(u"mark");
    ASSERT_EQ(Results.size(), 2u);
    Doc_.AddHighlights(1, Results[0].get(), true);
    ASSERT_TRUE(Page.GetDrawPageRegions(Request, DocumentViewKind));
    ASSERT_TRUE(Request.MarkRects);
    ASSERT_EQ(Request.MarkRects->size(), 1u);
    // Page units (50, 120)-(93, 132) at zoom 2.
    const ViewRect& Mark = Request.MarkRects->front();
    EXPECT_EQ(Mark.Left, 100);
    EXPECT_EQ(Mark.Top, 240);
    EXPECT_EQ(Mark.Right, 186);
    EXPECT_EQ(Mark.Bottom, 264);
    // Passing true replaces what was marked before, even on another page: page 1 loses its
    // highlight when page 2 gets one.
    Doc_.AddHighlights(2, Results[1].get(), true);
    EXPECT_FALSE(Page.HasHighlights());
    EXPECT_TRUE(Doc_.GetPageObject(2)->HasHighlights());
}

TEST_F(DocumentSearchTest, AnUnreadableIndexEndsTheSearchWithoutResults)
{
    Open(2);
    IndexLines(Doc_, 1, {u"findable"});
    IndexLines(Doc_, 2, {u"findable"});
    // Shows that the index was readable beforehand, so the failure below comes from the truncation
    // alone.
    ASSERT_EQ(Search(u"findable").size(), 2u);
    ASSERT_TRUE(Doc_.TextFile().Truncate(10));
    TSearchResultList Results;
    EXPECT_FALSE(Doc_.SearchText(u"findable", &Results, Partial_, 80, true, false));
    EXPECT_TRUE(Results.empty());
}

} // namespace
