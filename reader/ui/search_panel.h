// The search panel of a document tab: the parameter state (the question,
// the phrase, the options "Exact matches only" and "Case sensitive", the
// Search button) and the result state (finished or not-found text, the
// phrase searched, New Search, the result tree). The tree's items own their
// search results. The owner runs the search and shows a result on the page.
#pragma once

#include "reader/document/search_result.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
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
    std::function<bool(const std::u16string& Phrase, bool Exact, bool CaseSensitive, TSearchResultList& Results)>
        OnSearch;
    // A result got the focus, or was clicked again.
    std::function<void(const TSearchResult& Result)> OnResultFocused;
    // New Search: the highlights go.
    std::function<void()> OnNewSearch;

    // The icon of the result items (none when null).
    void SetResultIcon(const QIcon& Icon);

    void ShowSearchState(bool Results, bool Found);
    void PhraseChanged();
    void SearchOptionsClick();
    void SearchClick();
    void NewSearchClick();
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
    QLabel* SearchedLabel() const { return LblSearch_; }
    QTreeWidget* ResultTree() const { return Tree_; }
    static const TSearchResult* ResultOf(const QTreeWidgetItem* Item);

private:
    void ClearResults();
    void Focused(QTreeWidgetItem* Item);

    QLabel* LblPhrase_;
    QLineEdit* EdtPhrase_;
    QGroupBox* Options_;
    QCheckBox* Exact_;
    QCheckBox* Case_;
    QPushButton* BtnSearch_;
    QLabel* LblFinished_;
    QLabel* LblNotFound_;
    QLabel* LblSearch_;
    QPushButton* BtnSearchNew_;
    QTreeWidget* Tree_;
    QPushButton* Default_ = nullptr;
    QIcon ResultIcon_;
    TSearchResultList Results_;
    QTreeWidgetItem* FocusedItem_ = nullptr;
};

} // namespace kstv
