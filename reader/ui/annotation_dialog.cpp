/*
 * Shows one annotation thread as a tree and fills a read-only panel from whichever entry is
 * current. LoadAnnotations builds the thread, FillTree turns its nodes into tree items, and
 * ShowSelected reads the current item's node back into the labels, the note and the state buttons.
 * The items carry bare pointers to nodes that Thread_ owns, so the tree has to be emptied before
 * the thread is replaced or destroyed. The context menu is built once in the constructor and
 * brought up to date by UpdatePopup each time PopupMenu hands it out.
 */
#include "reader/ui/annotation_dialog.h"

#include "foundation/user_rights.h"
#include "reader/document/annotation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <string>

namespace kstv {

namespace {

// The role under which an item keeps the address of its thread node, as a quintptr. FillTree
// writes it; NodeOf and the delegate read it and must use the same integer type.
constexpr int NodeRole = Qt::UserRole + 1;

// Takes 0xRRGGBB apart by shifts: 0xFFFF00 gives red 255, green 255, blue 0. Bits above the lowest
// 24 are ignored.
QColor Rgb(std::uint32_t Value) { return QColor((Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF); }

QString Text(const std::u16string& Value) { return QString::fromStdU16String(Value); }

// Gives nothing both for a missing value and for one that is no real date or time, such as 30
// February or hour 25. ShowSelected then leaves the label blank instead of showing nonsense.
std::optional<QDateTime> DateTimeOf(const std::optional<LocalDateTime>& Value)
{
    if (!Value) {
        return std::nullopt;
    }
    QDateTime Result(QDate(Value->Year, Value->Month, Value->Day), QTime(Value->Hour, Value->Minute, Value->Second));
    return Result.isValid() ? std::optional(Result) : std::nullopt;
}

TAnnotationThreadNode* NodeOf(const QTreeWidgetItem* Item)
{
    // An item without the role yields 0, which becomes a null pointer, so callers need just the
    // one null test for no item and no node.
    return Item ? reinterpret_cast<TAnnotationThreadNode*>(Item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

// Entries that are no status replies bold on their colour with the
// complementary text; the current entry framed when the tree lacks focus.
class ThreadItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem Item(Option);
        // Fills the copy with the item's text, font and palette. The changes below must come after
        // this call, which would otherwise overwrite them.
        initStyleOption(&Item, Index);
        const auto* Node = reinterpret_cast<const TAnnotationThreadNode*>(Index.data(NodeRole).value<quintptr>());
        if (Node && !Node->IsStatusReply()) {
            Item.font.setBold(true);
            // The ground is painted by hand before the base class draws the text over it.
            Painter->fillRect(Item.rect, Rgb(Node->Background()));
            Item.palette.setColor(QPalette::Text, Rgb(Node->Foreground()));
            Item.palette.setColor(QPalette::HighlightedText, Rgb(Node->Foreground()));
            // A selected entry keeps its own hue but darker, so the selection still stands out:
            // yellow (255, 255, 0) turns into about (196, 196, 0).
            Item.palette.setColor(QPalette::Highlight, Rgb(Node->Background()).darker(130));
        }
        QStyledItemDelegate::paint(Painter, Item, Index);
        const auto* View = qobject_cast<const QAbstractItemView*>(Option.widget);
        if (View && !View->hasFocus() && View->currentIndex() == Index) {
            QPen Pen(Option.palette.color(QPalette::Text), 1, Qt::DotLine);
            Painter->save();
            Painter->setPen(Pen);
            // Drawn after the base class so that the row does not cover it. A one pixel pen draws
            // the right and bottom edges one pixel outside the rectangle, hence the -1.
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
            Painter->restore();
        }
    }
};

// Builds a disabled group of radio buttons and returns its button group through Group. Each
// button's id is its index in Items, which Select relies on to find the button for a state.
QGroupBox* RadioGroup(QWidget* Parent, const char* Name, const QString& Caption, const QStringList& Items,
                      QButtonGroup*& Group, QRect Place)
{
    auto* Box = new QGroupBox(Caption, Parent);
    Box->setObjectName(QString::fromLatin1(Name));
    Box->setGeometry(Place);
    Group = new QButtonGroup(Box);
    Group->setExclusive(true);
    // Four columns filled one after the other, top to bottom: the five review
    // states take two rows of the first three columns and leave the fourth
    // to the "Marked" check box beside the group.
    constexpr int Columns = 4;
    const int Column = (Place.width() - 16) / Columns;
    // Rounds up: five items give (5 + 3) / 4 = 2 per column, three items give 1. In a box 441 wide
    // a column is 425 / 4 = 106, so the fifth review item stands at x = 8 + 2 * 106 = 220 in the
    // top row.
    const int PerColumn = std::max(1, int((Items.size() + Columns - 1) / Columns));
    for (int I = 0; I < Items.size(); ++I) {
        auto* Button = new QRadioButton(Items[I], Box);
        Button->setGeometry(8 + (I / PerColumn) * Column, 16 + (I % PerColumn) * 20, Column, 18);
        Group->addButton(Button, I);
    }
    Box->setEnabled(false);
    return Box;
}

// Checks the button with the given id and unchecks the others. An id that no button has, such as
// -1, leaves the whole group unchecked.
void Select(QButtonGroup* Group, int Id)
{
    // An exclusive group refuses to uncheck its checked button, so clearing a group works only
    // while this is off.
    Group->setExclusive(false);
    for (QAbstractButton* Button : Group->buttons()) {
        Button->setChecked(Group->id(Button) == Id);
    }
    Group->setExclusive(true);
}

// Radio item order: "None", "Pending", "Confirmed" and "None", "Accepted",
// "Rejected", "Cancelled", "Completed", as the states' enumerations.
int MigrationItem(TMigrationState State) { return static_cast<int>(State); }
// A new state needs its radio item at the same position in the constructor's list, as the
// enumerator's value is used directly as the button id.
int ReviewItem(TReviewState State) { return static_cast<int>(State); }

} // namespace

TAnnotationDlg::TAnnotationDlg(QWidget* Parent, std::function<TScreenInfo()> Screens)
    : TFittedDialog(Parent, std::move(Screens)), UserName_(SystemUserName())
{
    setObjectName(QStringLiteral("AnnotationDlg"));
    setWindowTitle(QStringLiteral("Annotations Editor"));
    setFixedSize(847, 552);

    AnnotTree_ = new QTreeWidget(this);
    AnnotTree_->setObjectName(QStringLiteral("AnnotTree"));
    AnnotTree_->setGeometry(8, 8, 337, 473);
    AnnotTree_->setHeaderHidden(true);
    AnnotTree_->setIndentation(19);
    AnnotTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AnnotTree_->setToolTip(QStringLiteral("Right click to reply or set status"));
    AnnotTree_->setItemDelegate(new ThreadItemDelegate(AnnotTree_));
    AnnotTree_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("AnnotPanel"));
    Panel->setGeometry(352, 8, 469, 474);

    LbSubject_ = new QLabel(Panel);
    LbSubject_->setObjectName(QStringLiteral("lbSubject"));
    QFont Bold = LbSubject_->font();
    Bold.setBold(true);
    LbSubject_->setFont(Bold);
    LbSubject_->setGeometry(15, 8, 290, 18);
    EditSubject_ = new QLineEdit(Panel);
    EditSubject_->setObjectName(QStringLiteral("editSubject"));
    EditSubject_->setGeometry(64, 5, 249, 21);
    EditSubject_->hide();
    LbAuthor_ = new QLabel(Panel);
    LbAuthor_->setObjectName(QStringLiteral("lbAuthor"));
    LbAuthor_->setGeometry(15, 38, 250, 16);
    // Right-aligned labels that end at x = 456, which is also the right edge of the groups and the
    // note (15 + 441).
    auto RightLabel = [&](const char* Name, int Top) {
        auto* Label = new QLabel(Panel);
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Label->setGeometry(456 - 300, Top, 300, 16);
        return Label;
    };
    LbDate_ = RightLabel("lbDate", 6);
    LbTime_ = RightLabel("lbTime", 22);
    LbLastModified_ = RightLabel("lbLastModifiedDateTime", 38);

    RgMigrationStatus_ = RadioGroup(Panel, "rgMigrationStatus", QStringLiteral(" Migration Status "),
                                    {QStringLiteral("None"), QStringLiteral("Pending"), QStringLiteral("Confirmed")},
                                    Migration_, QRect(15, 55, 441, 41));
    ColorBox_ = new QComboBox(Panel);
    ColorBox_->setObjectName(QStringLiteral("colorBox"));
    ColorBox_->setGeometry(320, 67, 125, 22);
    // Hidden, yet ShowSelected keeps the current entry's colour in it as its single item.
    ColorBox_->hide();
    RgReviewStatus_ = RadioGroup(Panel, "rgReviewStatus", QStringLiteral(" Review Status "),
                                 {QStringLiteral("None"), QStringLiteral("Accepted"), QStringLiteral("Rejected"),
                                  QStringLiteral("Cancelled"), QStringLiteral("Completed")},
                                 Review_, QRect(15, 101, 441, 62));
    // A child of the panel, not of the review group it is drawn over. It is created after the
    // group to lie on top of it, and has to be disabled separately.
    CkboxMarked_ = new QCheckBox(QStringLiteral("Marked"), Panel);
    CkboxMarked_->setObjectName(QStringLiteral("ckboxMarked"));
    CkboxMarked_->setGeometry(354, 126, 79, 17);
    CkboxMarked_->setEnabled(false);
    MemoNote_ = new QPlainTextEdit(Panel);
    MemoNote_->setObjectName(QStringLiteral("memoNote"));
    MemoNote_->setGeometry(15, 185, 441, 281);
    MemoNote_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    BtnOK_ = new QPushButton(QStringLiteral("OK"), this);
    BtnOK_->setObjectName(QStringLiteral("btnOK"));
    BtnOK_->setGeometry(658, 488, 75, 25);
    BtnOK_->setDefault(true);
    BtnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel_->setObjectName(QStringLiteral("btnCancel"));
    BtnCancel_->setGeometry(746, 488, 75, 25);
    connect(BtnOK_, &QPushButton::clicked, this, &TAnnotationDlg::Finish);
    connect(BtnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    PopUpMenu_ = new QMenu(this);
    PopUpMenu_->setObjectName(QStringLiteral("popUpMenu"));
    PopUpMenu_->addAction(QStringLiteral("&Reply"))->setObjectName(QStringLiteral("Reply"));
    QMenu* Status = PopUpMenu_->addMenu(QStringLiteral("&Set Status"));
    // The submenu's own action gets a name without the ampersand, so that UpdatePopup can find and
    // enable it.
    Status->menuAction()->setObjectName(QStringLiteral("SetStatus"));
    auto SubMenu = [&](const QString& Title, const QStringList& Items) {
        QMenu* Menu = Status->addMenu(Title);
        for (const QString& Item : Items) {
            QAction* Action = Menu->addAction(Item);
            // The submenu's title keeps equal captions apart: the two "None" items become
            // "ReviewNone" and "MigrationNone". UpdatePopup looks the actions up by these names
            // and uses the result unchecked, so a changed caption must be changed there too.
            Action->setObjectName(Title + Item);
            Action->setCheckable(true);
        }
    };
    SubMenu(QStringLiteral("Mark"), {QStringLiteral("Marked"), QStringLiteral("Unmarked")});
    SubMenu(QStringLiteral("Review"),
            {QStringLiteral("Accepted"), QStringLiteral("Rejected"), QStringLiteral("Cancelled"),
             QStringLiteral("Completed"), QStringLiteral("None")});
    SubMenu(QStringLiteral("Migration"),
            {QStringLiteral("Confirmed"), QStringLiteral("Pending"), QStringLiteral("None")});
    PopUpMenu_->addAction(QStringLiteral("Delete"))->setObjectName(QStringLiteral("Delete"));

    // Connected once all the widgets exist, since ShowSelected touches nearly every one of them.
    connect(AnnotTree_, &QTreeWidget::currentItemChanged, this, &TAnnotationDlg::ShowSelected);
    connect(AnnotTree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Point) { PopupMenu()->popup(AnnotTree_->viewport()->mapToGlobal(Point)); });
    // Puts the panel into its empty state: no item yet, so OK is disabled and the colour is the
    // default.
    ShowSelected();
}

TAnnotationDlg::~TAnnotationDlg()
{
    // The items point into the thread: they go first.
    AnnotTree_->clear();
}

QString TAnnotationDlg::SystemUserName()
{
    std::string Name, FullName;
    foundation::GetUserName(Name, FullName);
    // Just the short name decides; FullName is asked for because the call fills both.
    return Name.empty() ? QStringLiteral("Unknown user") : QString::fromStdString(Name);
}

bool TAnnotationDlg::LoadAnnotations(const QString& UserName, bool& Shown, const TAnnotation* Annotation,
                                     const std::vector<const TAnnotation*>& Annotations)
{
    // Emptied before the reset below, because the items hold pointers into the old thread.
    AnnotTree_->clear();
    Thread_.reset();
    if (!Annotation) {
        ShowSelected();
        return false;
    }
    // An empty name keeps the present one, which may come from an earlier load and not from the
    // account.
    if (!UserName.isEmpty()) {
        UserName_ = UserName;
    }
    Thread_ = TAnnotationThread::Build(Annotation, Annotations);
    FillTree();
    Shown = true;
    return true;
}

void TAnnotationDlg::FillTree()
{
    // Keeps currentItemChanged from running ShowSelected while the tree is half built. The
    // selection made at the end is silent as well, so ShowSelected has to be called by hand there.
    const QSignalBlocker Blocker(AnnotTree_);
    AnnotTree_->clear();
    QTreeWidgetItem* Current = nullptr;
    if (Thread_ && !Thread_->Empty()) {
        // A stack of nodes still to be added, each with its parent's item, in place of recursion;
        // a deep chain of replies does not deepen the call stack.
        std::vector<std::pair<TAnnotationThreadNode*, QTreeWidgetItem*>> Pending{{Thread_->Root(), nullptr}};
        while (!Pending.empty()) {
            auto [Node, Parent] = Pending.back();
            Pending.pop_back();
            auto* Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(AnnotTree_);
            Item->setText(0, Text(Node->Label()));
            Item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(Node)));
            if (Node == Thread_->ClickedNode()) {
                Current = Item;
            }
            // Pushed last to first because the stack hands out the newest entry first: replies A,
            // B go in as B, A and come out as A, then all below A, then B.
            for (auto It = Node->Children.rbegin(); It != Node->Children.rend(); ++It) {
                Pending.emplace_back(It->get(), Item);
            }
        }
        AnnotTree_->expandAll();
    }
    if (!Current) {
        // Without a clicked node the first entry is selected. In an empty tree this stays null and
        // nothing is current.
        Current = AnnotTree_->topLevelItem(0);
    }
    AnnotTree_->setCurrentItem(Current);
    ShowSelected();
}

const TAnnotationThreadNode* TAnnotationDlg::CurrentNode() const { return NodeOf(AnnotTree_->currentItem()); }

// Resets the whole panel before filling it, so that nothing of the former entry remains when the
// new one lacks a date or there is no entry at all.
void TAnnotationDlg::ShowSelected()
{
    for (QLabel* Label : {LbSubject_, LbAuthor_, LbDate_, LbTime_, LbLastModified_}) {
        Label->clear();
    }
    MemoNote_->clear();
    CkboxMarked_->setChecked(false);
    Select(Review_, -1);
    Select(Migration_, -1);
    std::uint32_t Colour = DefaultColor;
    MemoNote_->setReadOnly(true);
    MemoNote_->setEnabled(false);
    const TAnnotationThreadNode* Node = CurrentNode();
    // Follows the number of items, not the current one; Finish checks for a current item itself.
    BtnOK_->setEnabled(AnnotTree_->topLevelItemCount() > 0);
    if (Node) {
        LbAuthor_->setText(Text(Node->Author()));
        LbSubject_->setText(Text(Node->Subject()));
        const QLocale Locale = QLocale::system();
        if (auto Created = DateTimeOf(Node->CreationDate())) {
            LbDate_->setText(Locale.toString(Created->date(), QLocale::ShortFormat));
            LbTime_->setText(Locale.toString(Created->time(), QLocale::LongFormat));
        }
        if (auto Modified = DateTimeOf(Node->ModificationDate())) {
            LbLastModified_->setText(QStringLiteral("Last modified on: ") +
                                     Locale.toString(*Modified, QLocale::ShortFormat));
        }
        MemoNote_->setPlainText(Text(Node->Contents()));
        const TAnnotationStates States = Node->States();
        CkboxMarked_->setChecked(States.Marked);
        Select(Review_, ReviewItem(States.Review));
        Select(Migration_, MigrationItem(States.Migration));
        Colour = Node->Colour().value_or(DefaultColor);
    }
    ColorBox_->clear();
    // The entry's text is the colour in the form "#ffff00", and its data is the colour itself.
    ColorBox_->addItem(Rgb(Colour).name(), Rgb(Colour));
}

QMenu* TAnnotationDlg::PopupMenu()
{
    // Done on each request, as the current node may have changed since the menu was last open.
    UpdatePopup();
    return PopUpMenu_;
}

void TAnnotationDlg::UpdatePopup()
{
    const TAnnotationThreadNode* Node = CurrentNode();
    const TAnnotationStates States = Node ? Node->Entry()->States() : TAnnotationStates{};
    auto Find = [&](const char* Name) { return PopUpMenu_->findChild<QAction*>(QString::fromLatin1(Name)); };
    // The thread is shown for reading: nothing here would change the document.
    Find("Reply")->setEnabled(false);
    Find("Delete")->setEnabled(false);
    // Stays enabled for an entry so that its submenus can be opened to read the check marks,
    // although their items are disabled.
    Find("SetStatus")->setEnabled(Node != nullptr);
    const std::pair<const char*, bool> Checks[] = {
        {"MarkMarked", States.Marked},
        {"MarkUnmarked", !States.Marked},
        {"ReviewAccepted", States.Review == TReviewState::Accepted},
        {"ReviewRejected", States.Review == TReviewState::Rejected},
        {"ReviewCancelled", States.Review == TReviewState::Cancelled},
        {"ReviewCompleted", States.Review == TReviewState::Completed},
        {"ReviewNone", States.Review == TReviewState::None},
        {"MigrationConfirmed", States.Migration == TMigrationState::Confirmed},
        {"MigrationPending", States.Migration == TMigrationState::Pending},
        {"MigrationNone", States.Migration == TMigrationState::None}};
    // These actions form no exclusive group, so each one is set every time; otherwise a mark of
    // the former entry would stay beside the new one.
    for (const auto& [Name, Checked] : Checks) {
        QAction* Action = Find(Name);
        Action->setChecked(Checked);
        Action->setEnabled(false);
    }
}

void TAnnotationDlg::Finish()
{
    // OK without a current entry counts as a cancel, so an accepted dialog has a node in
    // CurrentNode.
    if (AnnotTree_->topLevelItemCount() == 0 || !AnnotTree_->currentItem()) {
        reject();
    } else {
        accept();
    }
}

} // namespace kstv
