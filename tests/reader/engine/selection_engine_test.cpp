// Text selected with the mouse on the real engine: the copy holds the text
// between the press and the release, within a page and across page breaks,
// dragged down or up, however far from the press the pointer's first move is
// reported.
#include "reader/document/search_result.h"

#include "viewed_document_fixture.h"

#include "support/raw_pdf.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using namespace kestrova::test;

constexpr int SelectionPages = 4;
constexpr int SelectionLinesPerPage = 3;
constexpr int SelectionPageHeight = 160;

// "p2l3b": the second word of the third line of page 2.
std::string SelectionWord(int Page, int Line, char Word)
{
    return "p" + std::to_string(Page) + "l" + std::to_string(Line) + Word;
}

std::string SelectionLine(int Page, int Line)
{
    return SelectionWord(Page, Line, 'a') + " " + SelectionWord(Page, Line, 'b') + " " + SelectionWord(Page, Line, 'c');
}

// Short pages (612 x 160), so that three lie in the window, of three lines
// of three words each (Helvetica 14 pt).
std::string SelectionPdf()
{
    std::vector<PlainPage> Pages;
    for (int P = 1; P <= SelectionPages; ++P) {
        std::string Text = "BT /F1 14 Tf 20 TL 72 120 Td";
        for (int L = 1; L <= SelectionLinesPerPage; ++L)
            Text += " (" + SelectionLine(P, L) + ") Tj T*";
        Pages.push_back({612, SelectionPageHeight, 0, "", Text + " ET"});
    }
    return pagesPdf(Pages, helveticaF1);
}

// The document's text as a copy gives it: lines and pages each on a line.
std::string SelectionText()
{
    std::string Text;
    for (int P = 1; P <= SelectionPages; ++P)
        for (int L = 1; L <= SelectionLinesPerPage; ++L)
            Text += (Text.empty() ? "" : "\n") + SelectionLine(P, L);
    return Text;
}

struct SelectionCase {
    const char* Name;
    std::string Start, End; // the first and the last word selected
    bool Upward;            // pressed on the last word's end, released on the first word's start
    bool Slow;              // the first move is reported beside the press, else at the release
};

class SelectionEngineTest : public ViewedDocumentUseTest, public ::testing::WithParamInterface<SelectionCase> {
protected:
    // A point in the view, inside the first (or last) character of Word.
    static QPoint WordPoint(TViewedDocument& Doc, const std::string& Word, bool AtEnd)
    {
        TSearchResultList Hits;
        bool Partial = false;
        Doc.Model()->SearchText(std::u16string(Word.begin(), Word.end()), &Hits, Partial, 80, true, true);
        EXPECT_EQ(Hits.size(), 1u) << Word;
        if (Hits.empty())
            return {};
        const TSearchResult& Hit = *Hits[0];
        const TDocMView& View = *Doc.DocView();
        const TDocPageInfo& Info = View.Pages()[std::size_t(Hit.Page - 1)];
        const double Scale = double(Info.PageWidth) / 612.0;
        const double X = AtEnd ? Hit.Right - 2 : Hit.Left + 2;
        const double Y = (Hit.Top + Hit.Bottom) / 2.0;
        return QPoint(int(Info.PageLeft - View.ScrollX() + X * Scale), int(Info.PageTop - View.ScrollY() + Y * Scale));
    }
};

TEST_P(SelectionEngineTest, TheCopyHoldsTheTextBetweenPressAndRelease)
{
    const SelectionCase& Case = GetParam();
    const std::string File = Folder_.file("selection.pdf");
    writeFile(File, SelectionPdf());
    TViewedDocument& Doc = Open(File, 100);
    TDocMView& View = *Doc.DocView();
    View.GoToPage(1, 0, true, false, true, 0);
    Paint(Doc);
    Doc.SetMouseTool(MouseToolSelect);

    const QPoint First = WordPoint(Doc, Case.Start, false), Last = WordPoint(Doc, Case.End, true);
    const QPoint Press = Case.Upward ? Last : First, Release = Case.Upward ? First : Last;
    ASSERT_TRUE(View.viewport()->rect().contains(Press)) << Press.x() << "," << Press.y();
    ASSERT_TRUE(View.viewport()->rect().contains(Release)) << Release.x() << "," << Release.y();
    Mouse(View.viewport(), QEvent::MouseButtonPress, Press, Qt::LeftButton, Qt::LeftButton);
    if (Case.Slow)
        Mouse(View.viewport(), QEvent::MouseMove, Press + QPoint(Case.Upward ? -1 : 1, 0), Qt::NoButton,
              Qt::LeftButton);
    Mouse(View.viewport(), QEvent::MouseMove, Release, Qt::NoButton, Qt::LeftButton);
    Mouse(View.viewport(), QEvent::MouseButtonRelease, Release, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(Doc.HasSelection());

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&View, Qt::Key_C, Qt::ControlModifier);
    const std::string All = SelectionText();
    const std::size_t From = All.find(Case.Start), To = All.find(Case.End) + Case.End.size();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), All.substr(From, To - From));
}

INSTANTIATE_TEST_SUITE_P(Drags, SelectionEngineTest,
                         ::testing::Values(SelectionCase{"WithinAPage", "p2l1b", "p2l3a", false, false},
                                           SelectionCase{"WithinAPageSlowly", "p2l1b", "p2l3a", false, true},
                                           SelectionCase{"WithinAPageUpward", "p2l1b", "p2l3a", true, false},
                                           SelectionCase{"WithinALineUpwardSlowly", "p2l2b", "p2l2c", true, true},
                                           SelectionCase{"OverABreak", "p1l2b", "p2l1c", false, false},
                                           SelectionCase{"OverABreakSlowly", "p1l2b", "p2l1c", false, true},
                                           SelectionCase{"OverABreakUpward", "p1l2b", "p2l1c", true, false},
                                           SelectionCase{"OverTwoBreaks", "p1l3c", "p3l1a", false, false},
                                           SelectionCase{"OverTwoBreaksUpward", "p1l3c", "p3l1a", true, true}),
                         [](const ::testing::TestParamInfo<SelectionCase>& Info) { return Info.param.Name; });

} // namespace
