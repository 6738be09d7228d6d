#include "reader/document/document_file.h"

#include "text_fixtures.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

class TextSelectionTest : public ::testing::Test {
protected:
    void Open(std::int32_t Pages)
    {
        OpenDocument(Doc_, Pages, Root_.Temp());
        for (std::int32_t Page = 1; Page <= Pages; ++Page) {
            // Zoom 1 without crop or rotation: page pixels are page units.
            TDocPageInfo Layout;
            Layout.Zoom = 1.0;
            Doc_.GetPageObject(Page)->UpdateCoords(Layout, DocumentViewKind, false);
        }
    }
    // The view's drag over the characters First..Last of a page (every
    // character for Last -2): characters first, then the selection.
    TDrawPage Select(std::int32_t Page, std::int32_t First, std::int32_t Last)
    {
        TDrawPage Request = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
        Request.PageNumber = Page;
        if (!Request.CharRects)
            Doc_.SelectLoad(&Request);
        Request.SelectionFirst = First;
        Request.SelectionLast = Last == -2 && Request.CharRects ? std::int32_t(Request.CharRects->size()) - 1 : Last;
        Doc_.SelectChars(&Request);
        return Request;
    }
    std::vector<std::u16string> Lines(std::int32_t Page)
    {
        std::vector<std::u16string> Out;
        Doc_.GetPageObject(Page)->GetSelectedText(Out);
        return Out;
    }

    TestRoot Root_;
    TDocumentFile Doc_;
};

TEST_F(TextSelectionTest, LinesOfTheSelectedCharactersAsTextAndRectangles)
{
    Open(1);
    IndexLines(Doc_, 1, {u"one two", u"three four"});
    TDrawPage Request = Select(1, 0, -2);
    ASSERT_TRUE(Request.CharRects);
    EXPECT_EQ(Request.CharRects->size(), 17u);
    ASSERT_TRUE(Request.SelRects);
    ASSERT_EQ(Request.SelRects->size(), 2u);
    const ViewRect& First = Request.SelRects->at(0);
    EXPECT_EQ(First.Left, 50);
    EXPECT_EQ(First.Top, 120);
    EXPECT_EQ(First.Right, 120);
    EXPECT_EQ(First.Bottom, 132);
    EXPECT_EQ(Request.SelRects->at(1).Right, 150);
    EXPECT_EQ(Lines(1), (std::vector<std::u16string>{u"one two", u"three four"}));
    EXPECT_EQ(Doc_.GetPageObject(1)->SelectionCount(), 2);

    // From the middle of one line to the middle of the next.
    Request = Select(1, 4, 11);
    EXPECT_EQ(Lines(1), (std::vector<std::u16string>{u"two", u"three"}));
    ASSERT_EQ(Request.SelRects->size(), 2u);
    EXPECT_EQ(Request.SelRects->at(0).Left, 90);
    EXPECT_EQ(Request.SelRects->at(1).Right, 100);

    // An empty range selects nothing.
    Request = Select(1, -1, -1);
    EXPECT_FALSE(Request.SelRects);
    EXPECT_TRUE(Lines(1).empty());
}

TEST_F(TextSelectionTest, AWordJoinedOverALineEndHyphenStaysOneWord)
{
    Open(1);
    TextRuns Runs;
    Runs.Run(u"first hyph-", POWERDOC_RUN_LINE_END | POWERDOC_RUN_HYPHEN_JOIN).Line(u"enated more");
    Doc_.AddSearchText(1, false, Runs.First());
    const TDrawPage Request = Select(1, 0, -2);
    EXPECT_EQ(Lines(1), (std::vector<std::u16string>{u"first hyphenated", u"more"}));
    ASSERT_TRUE(Request.SelRects);
    ASSERT_EQ(Request.SelRects->size(), 2u);
    const ViewRect& Line1 = Request.SelRects->at(0);
    const ViewRect& Line2 = Request.SelRects->at(1);
    EXPECT_EQ(Line1.Right, 150); // the hyphen is not part of the text
    EXPECT_EQ(Line1.Top, TextRuns::TopOfLine(1));
    EXPECT_EQ(Line2.Left, 50);
    EXPECT_EQ(Line2.Right, 160);
    EXPECT_EQ(Line2.Top, TextRuns::TopOfLine(2));

    // The joined word alone: its second half ends the selection.
    Select(1, 6, 16);
    EXPECT_EQ(Lines(1), (std::vector<std::u16string>{u"hyphenated"}));
}

TEST_F(TextSelectionTest, TheSelectedTextOfSeveralPagesInPageOrder)
{
    Open(2);
    IndexLines(Doc_, 1, {u"page one"});
    IndexLines(Doc_, 2, {u"page two", u"second line"});
    // As an upward drag selects: the lower page first.
    Select(2, 0, -2);
    Select(1, 0, -2);
    EXPECT_EQ(Doc_.SelectedText(), u"page one\npage two\nsecond line");

    Doc_.ClearSelection();
    EXPECT_EQ(Doc_.SelectedText(), u"");
    EXPECT_EQ(Doc_.GetPageObject(1)->SelectionCount(), 0);
    // A page without indexed characters cannot be selected in.
    TDrawPage Request = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
    Request.PageNumber = 2;
    Doc_.GetPageObject(2)->ClearSearchText();
    EXPECT_FALSE(Doc_.SelectLoad(&Request));
    EXPECT_FALSE(Doc_.SelectLoad(nullptr));
}

} // namespace
