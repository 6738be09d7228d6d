/*
 * Switches one area between a form for a phrase with its options and the hits of the last search.
 * SearchClick copies the form into the Searched fields, runs the owner's OnSearch through
 * RunSearch and fills the tree; RepeatSearch uses the same copies to merge in later hits. Results_
 * owns the hits and the tree items carry bare pointers to them, so the tree must be emptied before
 * Results_. ClearResults and both fills block the tree's signals, so that they do not report a
 * result as focused.
 */
#include "reader/ui/search_panel.h"

#include "foundation/ui/translate_obj.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kstv {

namespace {

constexpr int ResultRole = Qt::UserRole + 1;

QString Translated(foundation::TTranslateObjElPack* Translator, const char* Key, const char* English)
{
    const QString Text = Translator ? Translator->TranslateKey(QString::fromLatin1(Key)) : QString();
    return Text.isEmpty() ? QString::fromUtf8(English) : Text;
}

} // namespace

TSearchPanel::TSearchPanel(QWidget* Parent, std::int32_t TabIndex, foundation::TTranslateObjElPack* Translator)
    : QWidget(Parent)
{
    const QString N = QString::number(TabIndex);
    setObjectName(QStringLiteral("viewSearchPanelBase") + N);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    auto* Params = new QWidget(this);
    Params->setObjectName(QStringLiteral("viewSearchPanelParams") + N);
    Params->setFixedHeight(190);
    auto* Results = new QWidget(this);
    Results->setObjectName(QStringLiteral("viewSearchPanelResults") + N);
    Layout->addWidget(Params);
    Layout->addWidget(Results, 1);

    auto Label = [&](const QString& Name, const QString& Text, QRect Place) {
        auto* L = new QLabel(Text, Params);
        L->setObjectName(Name + N);
        L->setWordWrap(true);
        L->setGeometry(Place);
        return L;
    };
    LblPhrase_ =
        Label(QStringLiteral("viewSearchPanelParamLblPhrase"),
              Translated(Translator, "TVIEWEDDOCUMENT.IDS_11", "What word or phrase would you like to search for?"),
              QRect(6, 16, 237, 25));
    EdtPhrase_ = new QLineEdit(Params);
    EdtPhrase_->setObjectName(QStringLiteral("viewSearchPanelParamEdtPhrase") + N);
    EdtPhrase_->setGeometry(16, 50, 257, 21);
    Options_ = new QGroupBox(QLatin1Char(' ') + Translated(Translator, "TVIEWEDDOCUMENT.IDS_3", "Search Options") +
                                 QLatin1Char(' '),
                             Params);
    Options_->setObjectName(QStringLiteral("viewSearchPanelParamOptions") + N);
    auto* OptionsLayout = new QVBoxLayout(Options_);
    OptionsLayout->setContentsMargins(8, 2, 8, 2);
    OptionsLayout->setSpacing(2);
    Exact_ = new QCheckBox(Translated(Translator, "TVIEWEDDOCUMENT.IDS_4", "Exact matches only"), Options_);
    Exact_->setChecked(true);
    Case_ = new QCheckBox(Translated(Translator, "TVIEWEDDOCUMENT.IDS_5", "Case sensitive"), Options_);
    OptionsLayout->addWidget(Exact_);
    OptionsLayout->addWidget(Case_);
    // The group is as tall as its check boxes and title need (the design's
    // height was made for smaller ones), and what lies below it moves down
    // as far.
    const int Grown = std::max(0, Options_->sizeHint().height() - 61);
    Options_->setGeometry(16, 82, 257, 61 + Grown);
    Params->setFixedHeight(190 + Grown);
    BtnSearch_ = new QPushButton(Translated(Translator, "TVIEWEDDOCUMENT.IDS_7", "Search"), Params);
    BtnSearch_->setObjectName(QStringLiteral("viewSearchPanelParamBtnSearch") + N);
    BtnSearch_->setGeometry(134, 160 + Grown, 125, 25);
    // This label and the next two share one rectangle; ShowSearchState shows at most one of them.
    LblFinished_ =
        Label(QStringLiteral("viewSearchPanelParamLblFinished"),
              Translated(Translator, "TVIEWEDDOCUMENT.IDS_8", "Finished searching for ..."), QRect(16, 16, 237, 25));
    LblNotFound_ = Label(QStringLiteral("FViewSearchParamsLabelNotFound"),
                         Translated(Translator, "TVIEWEDDOCUMENT.IDS_9", "No results could be found for ..."),
                         QRect(16, 16, 237, 25));
    LblStillSearching_ = Label(QStringLiteral("viewSearchPanelParamLblStillSearching"),
                               Translated(Translator, "TVIEWEDDOCUMENT.IDS_STILL_SEARCHING", "Still searching for ..."),
                               QRect(16, 16, 237, 25));
    LblSearch_ = Label(QStringLiteral("viewSearchPanelParamLblSearch"), QString(), QRect(16, 50, 237, 25));
    QFont Bold = LblSearch_->font();
    Bold.setBold(true);
    LblSearch_->setFont(Bold);
    BtnSearchNew_ = new QPushButton(Translated(Translator, "TVIEWEDDOCUMENT.IDS_10", "New Search"), Params);
    BtnSearchNew_->setObjectName(QStringLiteral("viewSearchPanelParamBtnSearchNew") + N);
    // Grown is not added here: the options group is hidden whenever this button is shown.
    BtnSearchNew_->setGeometry(24, 160, 175, 25);

    Tree_ = new QTreeWidget(Results);
    Tree_->setObjectName(QStringLiteral("viewSearch") + N);
    Tree_->setHeaderHidden(true);
    Tree_->setRootIsDecorated(false);
    auto* ResultsLayout = new QVBoxLayout(Results);
    ResultsLayout->setContentsMargins(0, 0, 0, 0);
    ResultsLayout->addWidget(Tree_);

    connect(EdtPhrase_, &QLineEdit::textChanged, this, &TSearchPanel::PhraseChanged);
    // The default button outside a dialog: Enter in the phrase presses it.
    connect(EdtPhrase_, &QLineEdit::returnPressed, this, [this] {
        if (Default_ && Default_->isVisible() && Default_->isEnabled())
            Default_->click();
    });
    connect(Case_, &QCheckBox::clicked, this, &TSearchPanel::SearchOptionsClick);
    connect(Exact_, &QCheckBox::clicked, this, &TSearchPanel::SearchOptionsClick);
    connect(BtnSearch_, &QPushButton::clicked, this, &TSearchPanel::SearchClick);
    connect(BtnSearchNew_, &QPushButton::clicked, this, &TSearchPanel::NewSearchClick);
    connect(Tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) { Focused(Item); });
    // A click on the result that has the focus shows it again.
    connect(Tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* Item) {
        if (Item && Item == FocusedItem_)
            Focused(Item);
    });

    ResetSearchPanel();
    ShowSearchState(false, false);
}

// The items go while Results_ is still alive; the tree itself is destroyed later, with the other
// child widgets, after the members.
TSearchPanel::~TSearchPanel() { Tree_->clear(); }

// Blanks outside a pair of quotes are dropped and those inside are kept; without quotes the outer
// blanks stay too. An empty pair of quotes or a lone quote gives an empty phrase, which RunSearch
// does not pass on.
std::u16string TSearchPanel::SearchPhrase(const QString& Typed)
{
    const QString Trimmed = Typed.trimmed();
    if (Trimmed.size() >= 2 && Trimmed.startsWith(QLatin1Char('"')) && Trimmed.endsWith(QLatin1Char('"')))
        return Trimmed.mid(1, Trimmed.size() - 2).toStdU16String();
    if (Trimmed == QLatin1String("\""))
        return {};
    return Typed.toStdU16String();
}

void TSearchPanel::SetResultIcon(const QIcon& Icon)
{
    ResultIcon_ = Icon;
    for (int K = 0; K < Tree_->topLevelItemCount(); ++K)
        Tree_->topLevelItem(K)->setIcon(0, Icon);
}

// Partial counts only together with Results, and it overrides Found: a search still going shows
// neither the finished nor the not-found text, even with hits in the tree.
void TSearchPanel::ShowSearchState(bool Results, bool Found, bool Partial)
{
    StillGoing_ = Results && Partial;
    LblPhrase_->setVisible(!Results);
    EdtPhrase_->setVisible(!Results);
    Options_->setVisible(!Results);
    BtnSearch_->setVisible(!Results);
    LblFinished_->setVisible(Results && Found && !Partial);
    LblNotFound_->setVisible(Results && !Found && !Partial);
    LblStillSearching_->setVisible(StillGoing_);
    LblSearch_->setVisible(Results);
    BtnSearchNew_->setVisible(Results);
    Tree_->setVisible(Results);
    Default_ = Results ? BtnSearchNew_ : BtnSearch_;
    BtnSearch_->setDefault(!Results);
    BtnSearchNew_->setDefault(Results);
    if (Results)
        BtnSearchNew_->setFocus();
    else
        EdtPhrase_->setFocus();
}

void TSearchPanel::PhraseChanged() { BtnSearch_->setEnabled(!EdtPhrase_->text().isEmpty()); }

// Case-sensitive search implies exact matching: clearing Exact while Case is ticked ticks it
// again. setChecked does not emit clicked, so this slot does not call itself.
void TSearchPanel::SearchOptionsClick()
{
    if (Case_->isChecked())
        Exact_->setChecked(true);
}

// Uses the phrase and options copied by SearchClick, not the widgets, so a repeat asks the same
// question as the first run. An empty phrase or an unset OnSearch counts as a complete search
// without hits.
bool TSearchPanel::RunSearch(TSearchResultList& List, bool& Partial) const
{
    Partial = false;
    if (SearchedPhrase_.empty() || !OnSearch)
        return false;
    return OnSearch(SearchedPhrase_, SearchedExact_, SearchedCase_, List, Partial);
}

// The caller must put the returned item into the tree, which then owns it. Results_ keeps the hits
// in order of arrival, which after a repeat can differ from the tree's order, so the two cannot be
// matched by index.
QTreeWidgetItem* TSearchPanel::ResultItem(std::unique_ptr<TSearchResult> Result)
{
    auto* Item = new QTreeWidgetItem;
    Item->setText(0, QString::fromStdU16String(Result->Context));
    Item->setIcon(0, ResultIcon_);
    // Moving the unique_ptr into Results_ leaves the object's address unchanged, so the stored
    // pointer stays valid until Results_ is cleared.
    Item->setData(0, ResultRole, QVariant::fromValue(static_cast<const void*>(Result.get())));
    Results_.push_back(std::move(Result));
    return Item;
}

void TSearchPanel::SearchClick()
{
    FocusedItem_ = nullptr;
    SearchedPhrase_ = SearchPhrase(EdtPhrase_->text());
    SearchedExact_ = Exact_->isChecked();
    SearchedCase_ = Case_->isChecked();
    ClearResults();
    TSearchResultList List;
    bool Partial = false;
    // When OnSearch returns false, List is ignored, but Partial still decides whether the panel
    // says that the search goes on.
    if (RunSearch(List, Partial)) {
        const QSignalBlocker Blocker(Tree_);
        for (auto& Result : List)
            if (Result)
                Tree_->addTopLevelItem(ResultItem(std::move(Result)));
    }
    ShowSearchState(true, Tree_->topLevelItemCount() > 0, Partial);
    LblSearch_->setText(EdtPhrase_->text());
}

// Walks the tree and the new list together. With hits at positions 10 and 30 shown and 10, 20, 30
// found, 10 matches row 0, 20 is inserted at row 1, and 30 then matches row 2. This needs OnSearch
// to return the hits already shown again, in the same order.
void TSearchPanel::RepeatSearch()
{
    if (!StillGoing_)
        return;
    TSearchResultList List;
    bool Partial = false;
    RunSearch(List, Partial);
    // A hit is known by where it starts; the hits shown come again in the
    // same order, with the new ones between them.
    const auto SameHit = [](const TSearchResult& A, const TSearchResult& B) {
        return A.Page == B.Page && A.Pos == B.Pos && A.Len == B.Len;
    };
    {
        const QSignalBlocker Blocker(Tree_);
        int Row = 0;
        for (auto& Result : List) {
            if (!Result)
                continue;
            const TSearchResult* Shown =
                Row < Tree_->topLevelItemCount() ? ResultOf(Tree_->topLevelItem(Row)) : nullptr;
            if (Shown && SameHit(*Shown, *Result)) {
                ++Row;
                continue;
            }
            Tree_->insertTopLevelItem(Row++, ResultItem(std::move(Result)));
        }
    }
    const bool Found = Tree_->topLevelItemCount() > 0;
    // Only the labels change: the focus stays where the user put it.
    StillGoing_ = Partial;
    LblFinished_->setVisible(Found && !Partial);
    LblNotFound_->setVisible(!Found && !Partial);
    LblStillSearching_->setVisible(Partial);
}

void TSearchPanel::NewSearchClick()
{
    ResetSearchPanel();
    ShowSearchState(false, false);
    if (OnNewSearch)
        OnNewSearch();
}

void TSearchPanel::ResetSearchPanel()
{
    EdtPhrase_->clear();
    // Clearing an edit that is already empty emits no textChanged, so the button is disabled here
    // rather than through PhraseChanged.
    BtnSearch_->setEnabled(false);
    LblSearch_->clear();
    ClearResults();
    SearchedPhrase_.clear();
    StillGoing_ = false;
}

// The pointer is good until the next ClearResults; it is null for a null item or one without
// stored data.
const TSearchResult* TSearchPanel::ResultOf(const QTreeWidgetItem* Item)
{
    return Item ? static_cast<const TSearchResult*>(Item->data(0, ResultRole).value<const void*>()) : nullptr;
}

// The order matters: first the pointer to a tree item, then the items, and last the hits they
// point to.
void TSearchPanel::ClearResults()
{
    FocusedItem_ = nullptr;
    {
        const QSignalBlocker Blocker(Tree_);
        Tree_->clear();
    }
    Results_.clear();
}

// Called for a new current item and for a click on the same one. The item is remembered even when
// its Page is 0 or less, but then OnResultFocused is not called.
void TSearchPanel::Focused(QTreeWidgetItem* Item)
{
    const TSearchResult* Result = ResultOf(Item);
    if (!Result)
        return;
    FocusedItem_ = Item;
    if (Result->Page > 0 && OnResultFocused)
        OnResultFocused(*Result);
}

} // namespace kstv
