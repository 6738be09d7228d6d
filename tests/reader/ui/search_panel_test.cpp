/*
 * Tests the search panel without a document: each test sets OnSearch, which fills in the results,
 * says through Partial whether pages were left out, and returns whether anything was found. The
 * panel turns the typed text into a phrase, calls OnSearch, and shows the hits in a tree with a
 * label for the outcome. While a search is partial, RepeatSearch() asks again and merges the
 * answer into the tree. The layout of the option boxes is checked as well.
 */
#include "reader/ui/search_panel.h"

#include "qt_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kstv;
using kestrova::test::Application;

TEST(SearchPanelTest, QuotesAroundThePhraseAreDropped)
{
    // Spaces around the phrase are dropped only together with a pair of quotes, so they stay in "
    // abc  ". A single quote before text is kept, but a quote alone leaves nothing.
    const std::pair<const char*, const char16_t*> Cases[] = {
        {"\"abc\"", u"abc"}, {" \"a b\" ", u"a b"},   {"\"abc", u"\"abc"},
        {"\"", u""},         {"  abc  ", u"  abc  "}, {"\"\"", u""},
    };
    for (const auto& [Typed, Phrase] : Cases) {
        EXPECT_EQ(TSearchPanel::SearchPhrase(QString::fromUtf8(Typed)), Phrase) << Typed;
    }
}

TEST(SearchPanelTest, SearchShowsResultsAndNewSearchGoesBack)
{
    Application();
    TSearchPanel Panel(nullptr, 3, nullptr);
    // isVisible() is false for children of a hidden window, so the panel must be shown before the
    // labels are checked.
    Panel.show();
    EXPECT_NE(Panel.findChild<QLineEdit*>("viewSearchPanelParamEdtPhrase3"), nullptr);
    EXPECT_FALSE(Panel.SearchButton()->isEnabled());
    EXPECT_TRUE(Panel.ExactOption()->isChecked());
    Panel.ExactOption()->setChecked(false);
    // Case sensitivity switches exact back on, and the second click, which turns it off again,
    // leaves exact as it is.
    Panel.CaseOption()->click();
    EXPECT_TRUE(Panel.ExactOption()->isChecked()) << "case sensitive implies exact";
    Panel.CaseOption()->click();
    EXPECT_TRUE(Panel.ExactOption()->isChecked());

    std::vector<std::u16string> Searched;
    Panel.OnSearch = [&](const std::u16string& Phrase, bool Exact, bool Case, TSearchResultList& Results,
                         bool& Partial) {
        Partial = false;
        Searched.push_back(Phrase);
        EXPECT_TRUE(Exact);
        EXPECT_FALSE(Case);
        if (Phrase != u"fox")
            return false;
        for (int Page : {2, 5}) {
            auto Result = std::make_unique<TSearchResult>();
            Result->Page = Page;
            // A single character is built from the page number, so this works only for pages 0 to
            // 9.
            Result->Context = u"fox on page " + std::u16string(1, static_cast<char16_t>(u'0' + Page));
            Results.push_back(std::move(Result));
        }
        return true;
    };
    std::vector<int> Shown;
    Panel.OnResultFocused = [&](const TSearchResult& Result) { Shown.push_back(Result.Page); };
    bool Cleared = false;
    Panel.OnNewSearch = [&] { Cleared = true; };

    Panel.PhraseEdit()->setText(QStringLiteral("\"fox\""));
    EXPECT_TRUE(Panel.SearchButton()->isEnabled());
    Panel.SearchButton()->click();
    ASSERT_EQ(Searched, std::vector<std::u16string>{u"fox"});
    EXPECT_TRUE(Panel.FinishedLabel()->isVisible());
    EXPECT_FALSE(Panel.NotFoundLabel()->isVisible());
    EXPECT_FALSE(Panel.StillSearchingLabel()->isVisible());
    EXPECT_FALSE(Panel.PhraseEdit()->isVisible());
    EXPECT_EQ(Panel.SearchedLabel()->text(), "\"fox\"");
    QTreeWidget* Tree = Panel.ResultTree();
    ASSERT_EQ(Tree->topLevelItemCount(), 2);
    EXPECT_EQ(Tree->topLevelItem(1)->text(0), "fox on page 5");
    Tree->setCurrentItem(Tree->topLevelItem(1));
    // The row is already current, so the tree reports no change of current item, and the click
    // must report the result by itself. Page 2 is missing from Shown because filling the tree
    // focuses nothing.
    emit Tree->itemClicked(Tree->topLevelItem(1), 0); // again on the focused result
    EXPECT_EQ(Shown, (std::vector<int>{5, 5}));

    Panel.NewSearchButton()->click();
    EXPECT_TRUE(Cleared);
    EXPECT_TRUE(Panel.PhraseEdit()->isVisible());
    EXPECT_TRUE(Panel.PhraseEdit()->text().isEmpty());
    EXPECT_EQ(Tree->topLevelItemCount(), 0);

    // The box is not empty, so the button works, but the phrase becomes empty once the quote is
    // dropped. The panel then shows not found without calling OnSearch.
    Panel.PhraseEdit()->setText(QStringLiteral("\""));
    Panel.SearchButton()->click();
    EXPECT_EQ(Searched.size(), 1u) << "nothing left to search for";
    EXPECT_TRUE(Panel.NotFoundLabel()->isVisible());
}

// The option check boxes stand whole inside their group, at the height
// they ask for, and the group ends above the Search button.
TEST(SearchPanelTest, TheOptionCheckBoxesAreNotClipped)
{
    Application();
    TSearchPanel Panel(nullptr, 2, nullptr);
    Panel.resize(300, 500);
    Panel.show();
    // The pending layout and resize events have to run before the sizes are read.
    QApplication::processEvents();
    const auto* Options = Panel.ExactOption()->parentWidget();
    for (const QCheckBox* Box : {Panel.ExactOption(), Panel.CaseOption()}) {
        SCOPED_TRACE(Box->text().toStdString());
        EXPECT_GE(Box->height(), Box->sizeHint().height());
        // A box's geometry is given in its parent's coordinates, the same ones contentsRect()
        // uses, so the two compare without mapping.
        EXPECT_TRUE(Options->contentsRect().contains(Box->geometry()));
    }
    EXPECT_LT(Options->geometry().bottom(), Panel.SearchButton()->geometry().top());
    EXPECT_LE(Panel.SearchButton()->geometry().bottom(), Panel.SearchButton()->parentWidget()->height());
}

// A search that left pages out says it is still going, whether it found
// something or not; repeated as pages are indexed, it adds the new hits in
// their place, keeps the focus, and ends finished or not found.
TEST(SearchPanelTest, ASearchOverPagesNotYetIndexedSaysSoAndGrowsWhenRepeated)
{
    Application();
    // The answer to one call of OnSearch. Each round lists all hits so far, not only the new ones.
    struct Round {
        std::vector<int> Pages; // the hits, one per page, in document order
        bool Partial;
    };
    const struct {
        const char* Name;
        std::vector<Round> Rounds;
        std::vector<int> Shown;
        bool Found;
    } Cases[] = {
        {"hits on pages indexed later", {{{3}, true}, {{1, 3}, true}, {{1, 3, 7, 9}, false}}, {1, 3, 7, 9}, true},
        {"nothing until the end", {{{}, true}, {{}, true}, {{5}, false}}, {5}, true},
        {"nothing at all", {{{}, true}, {{}, false}}, {}, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSearchPanel Panel(nullptr, 1, nullptr);
        Panel.show();
        std::size_t Next = 0;
        Panel.OnSearch = [&](const std::u16string& Phrase, bool, bool, TSearchResultList& Results, bool& Partial) {
            EXPECT_EQ(Phrase, u"fox");
            // Calls beyond the last round get that round again instead of reading past the end,
            // while Next still counts them, so the checks on Next notice a call too many.
            const Round& R = Case.Rounds[std::min(Next++, Case.Rounds.size() - 1)];
            for (const int Page : R.Pages) {
                auto Result = std::make_unique<TSearchResult>();
                Result->Page = Page;
                // The same page gets the same position in every round, so a hit can be recognised
                // when it comes back.
                Result->Pos = 10 * Page;
                Result->Len = 3;
                Result->Context = u"fox " + std::u16string(1, static_cast<char16_t>(u'0' + Page));
                Results.push_back(std::move(Result));
            }
            Partial = R.Partial;
            return !R.Pages.empty();
        };
        Panel.PhraseEdit()->setText(QStringLiteral("fox"));
        Panel.SearchButton()->click();
        EXPECT_TRUE(Panel.SearchStillGoing());
        EXPECT_TRUE(Panel.StillSearchingLabel()->isVisible());
        EXPECT_FALSE(Panel.FinishedLabel()->isVisible());
        EXPECT_FALSE(Panel.NotFoundLabel()->isVisible());
        QTreeWidget* Tree = Panel.ResultTree();
        EXPECT_TRUE(Tree->isVisible());
        // Null when the first round found nothing. The check below then expects that hits arriving
        // later are not focused by themselves.
        const QTreeWidgetItem* Focused = Tree->topLevelItem(0);
        if (Focused)
            Tree->setCurrentItem(Tree->topLevelItem(0));
        // Ends when a round reports that it is not partial, as the last round of each case does.
        while (Panel.SearchStillGoing())
            Panel.RepeatSearch();
        EXPECT_EQ(Next, Case.Rounds.size());
        std::vector<int> Shown;
        for (int Row = 0; Row < Tree->topLevelItemCount(); ++Row)
            Shown.push_back(TSearchPanel::ResultOf(Tree->topLevelItem(Row))->Page);
        EXPECT_EQ(Shown, Case.Shown);
        // The item itself is compared, not its row. In the first case the hit on page 3 moves from
        // row 0 to row 1 when page 1 arrives, so the tree must insert around it instead of being
        // filled anew.
        EXPECT_EQ(Tree->currentItem(), Focused) << "the focus stays on the hit it was on";
        EXPECT_FALSE(Panel.StillSearchingLabel()->isVisible());
        EXPECT_EQ(Panel.FinishedLabel()->isVisible(), Case.Found);
        EXPECT_EQ(Panel.NotFoundLabel()->isVisible(), !Case.Found);
        Panel.RepeatSearch();
        EXPECT_EQ(Next, Case.Rounds.size()) << "a finished search is not repeated";
    }
}

} // namespace
