// The search panel of a document tab: the parameter state (the question,
// the phrase, the options "Exact matches only" and "Case sensitive", the
// Search button) and the result state (finished, not-found or still-searching
// text, the phrase searched, New Search, the result tree). The tree's items
// own their search results. The owner runs the search and shows a result on
// the page. A search over a document whose text is not yet all indexed says
// that it is still going; the owner repeats it (RepeatSearch) as pages are
// indexed, and the hits it finds anew join the tree in document order.
#pragma once

#include "reader/document/search_result.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace foundation {
class TTranslateObjElPack;
}

namespace kstv {

class TSearchPanel : public QWidget {
    Q_OBJECT
public:
    // Object names carry TabIndex in decimal ("viewSearchPanelBase" + n, ...).
    TSearchPanel(QWidget* Parent, std::int32_t TabIndex, foundation::TTranslateObjElPack* Translator);
    ~TSearchPanel() override;

    // The phrase searched for what was typed: without its quotes when the
    // text, blanks trimmed, begins and ends with a double quote; else as typed.
    static std::u16string SearchPhrase(const QString& Typed);

    // Runs the search (Found: a hit; the results are handed to the tree).
    // Partial: pages not yet indexed were left out.
    std::function<bool(const std::u16string& Phrase, bool Exact, bool CaseSensitive, TSearchResultList& Results,
                       bool& Partial)>
        OnSearch;
    // A result got the focus, or was clicked again.
    std::function<void(const TSearchResult& Result)> OnResultFocused;
    // New Search: the highlights go.
    std::function<void()> OnNewSearch;

    // The icon of the result items (none when null).
    void SetResultIcon(const QIcon& Icon);

    // Partial: the result state says that the search is still going.
    void ShowSearchState(bool Results, bool Found, bool Partial = false);
    void PhraseChanged();
    void SearchOptionsClick();
    void SearchClick();
    void NewSearchClick();
    // The search shown left out pages not yet indexed.
    bool SearchStillGoing() const { return StillGoing_; }
    // Runs the search shown again: hits not shown yet are added in their
    // place, those shown stay (with the focus), and the state follows.
    void RepeatSearch();
    // Empties the phrase, the searched phrase and the tree; the search button
    // is disabled. What is shown stays.
    void ResetSearchPanel();

    QLineEdit* PhraseEdit() const { return EdtPhrase_; }
    QCheckBox* ExactOption() const { return Exact_; }
    QCheckBox* CaseOption() const { return Case_; }
    QPushButton* SearchButton() const { return BtnSearch_; }
    QPushButton* NewSearchButton() const { return BtnSearchNew_; }
    QLabel* FinishedLabel() const { return LblFinished_; }
    QLabel* NotFoundLabel() const { return LblNotFound_; }
    QLabel* StillSearchingLabel() const { return LblStillSearching_; }
    QLabel* SearchedLabel() const { return LblSearch_; }
    QTreeWidget* ResultTree() const { return Tree_; }
    static const TSearchResult* ResultOf(const QTreeWidgetItem* Item);

private:
    void ClearResults();
    // The results' items in the tree's order; false when nothing was found.
    bool RunSearch(TSearchResultList& List, bool& Partial) const;
    QTreeWidgetItem* ResultItem(std::unique_ptr<TSearchResult> Result);
    void Focused(QTreeWidgetItem* Item);

    QLabel* LblPhrase_;
    QLineEdit* EdtPhrase_;
    QGroupBox* Options_;
    QCheckBox* Exact_;
    QCheckBox* Case_;
    QPushButton* BtnSearch_;
    QLabel* LblFinished_;
    QLabel* LblNotFound_;
    QLabel* LblStillSearching_;
    QLabel* LblSearch_;
    QPushButton* BtnSearchNew_;
    QTreeWidget* Tree_;
    QPushButton* Default_ = nullptr;
    QIcon ResultIcon_;
    TSearchResultList Results_;
    QTreeWidgetItem* FocusedItem_ = nullptr;
    // What the result state shows: the phrase and options searched.
    std::u16string SearchedPhrase_;
    bool SearchedExact_ = true;
    bool SearchedCase_ = false;
    bool StillGoing_ = false;
};

} // namespace kstv
