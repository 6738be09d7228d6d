/*
 * Builds a combo box from a line edit, a button and a list in one frame. A change of the edit's
 * text picks the list's row in EditTextChanged, and a row picked by the user is written back by
 * ListClicked; SettingIndex is set while code moves the row, so that the two do not answer each
 * other. While open, the list is a child of the box's parent, if it has one, and holds the focus;
 * losing the focus closes it through a posted event. The ClosedBy flags carry a closing press over
 * to its release.
 */
#include "reader/ui/sizeable_combo_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace kstv {

namespace {

// The box's request to open or close its list, handled from the event loop.
class ShowListEvent : public QEvent {
public:
    ShowListEvent(bool Show, QWidget* Focus) : QEvent(Type()), Show(Show), Focus(Focus) {}
    static QEvent::Type Type()
    {
        static const auto Registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return Registered;
    }
    bool Show;
    QPointer<QWidget> Focus;
};

// Checked in the event() of the edit, the button and the list, because QWidget::event uses Tab to
// move the focus before keyPressEvent would see it. Shift+Tab arrives as Backtab.
bool IsTabPress(QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    return Key == Qt::Key_Tab || Key == Qt::Key_Backtab;
}

bool IsEnter(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

bool WithoutShiftCtrlAlt(const QKeyEvent& Event)
{
    return (Event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

// ---- the edit

TSizeableEdit::TSizeableEdit(TSizeableComboBox& Combo) : QLineEdit(&Combo), Combo(Combo) { setFrame(false); }

// Tab is a key like any other here: it does not move the focus.
bool TSizeableEdit::event(QEvent* Event)
{
    if (IsTabPress(Event)) {
        Event->accept();
        return true;
    }
    return QLineEdit::event(Event);
}

// Only keys that type a character reach the edit: the caret keys and Delete
// do nothing.
void TSizeableEdit::keyPressEvent(QKeyEvent* Event)
{
    if (Event->text().isEmpty() || Event->key() == Qt::Key_Delete) {
        Event->accept();
        return;
    }
    if (Combo.OnKeyPress)
        Combo.OnKeyPress(*Event);
    QLineEdit::keyPressEvent(Event);
}

void TSizeableEdit::keyReleaseEvent(QKeyEvent* Event)
{
    Event->accept();
    if (Event->isAutoRepeat())
        return;
    // Auto-repeat was filtered out above, so holding the key down moves one item, on the final
    // release.
    if (Event->key() == Qt::Key_Up)
        Combo.StepItem(-1);
    else if (Event->key() == Qt::Key_Down)
        Combo.StepItem(1);
    if (Combo.OnKeyUp)
        Combo.OnKeyUp(*Event);
}

void TSizeableEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    selectAll();
    // The press that follows a mouse focus sets the caret and drops this selection, so the release
    // has to select again.
    Combo.SelectAllOnRelease = Event->reason() == Qt::MouseFocusReason;
}

// The selection stays when the focus moves to the box's own button or list.
void TSizeableEdit::focusOutEvent(QFocusEvent* Event)
{
    const int Start = selectionStart();
    const int Length = selectionLength();
    QLineEdit::focusOutEvent(Event);
    QWidget* Now = QApplication::focusWidget();
    if (Start >= 0 && Now && (Now == Combo.Button() || Now == Combo.List()))
        setSelection(Start, Length);
}

void TSizeableEdit::mousePressEvent(QMouseEvent* Event)
{
    QLineEdit::mousePressEvent(Event);
    Combo.ForwardMouse(Combo.OnMouseDown, *this, *Event);
}

void TSizeableEdit::mouseMoveEvent(QMouseEvent* Event)
{
    QLineEdit::mouseMoveEvent(Event);
    Combo.ForwardMouse(Combo.OnMouseMove, *this, *Event);
}

// A read-only edit acts as a second button: its click opens the list, unless the press of this
// same click has just closed it.
void TSizeableEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    QLineEdit::mouseReleaseEvent(Event);
    if (Combo.SelectAllOnRelease) {
        Combo.SelectAllOnRelease = false;
        selectAll();
    }
    if (isReadOnly() && !Combo.ListShown() && !Combo.ClosedByEditClick)
        Combo.ShowList();
    Combo.ClosedByEditClick = false;
    if (isReadOnly())
        selectAll();
    Combo.ForwardMouse(Combo.OnMouseUp, *this, *Event);
}

// ---- the button

TSizeableButton::TSizeableButton(TSizeableComboBox& Combo) : QToolButton(&Combo), Combo(Combo)
{
    setArrowType(Qt::DownArrow);
    setFocusPolicy(Qt::StrongFocus);
}

bool TSizeableButton::event(QEvent* Event)
{
    if (IsTabPress(Event)) {
        Event->accept();
        return true;
    }
    return QToolButton::event(Event);
}

// QToolButton's handler is not called, so Space does not click the button. Space, Left, Up, Escape
// and plain Enter are left to the release handler and not passed to OnKeyDown; Enter with Shift,
// Ctrl or Alt is passed.
void TSizeableButton::keyPressEvent(QKeyEvent* Event)
{
    Event->accept();
    const int Key = Event->key();
    const bool Own = Key == Qt::Key_Tab || Key == Qt::Key_Backtab || Key == Qt::Key_Escape || Key == Qt::Key_Space ||
                     Key == Qt::Key_Left || Key == Qt::Key_Up || (IsEnter(Key) && WithoutShiftCtrlAlt(*Event));
    if (!Own && Combo.OnKeyDown)
        Combo.OnKeyDown(*Event);
    const QString Text = Event->text();
    if (!Text.isEmpty() && Combo.OnKeyPress) {
        const char16_t Code = Text.at(0).unicode();
        if (Code != 9 && Code != 13 && Code != 27 && Code != 32 && Code != 37 && Code != 38)
            Combo.OnKeyPress(*Event);
    }
}

// Opening waits for the release: ShowList gives the focus to the list, so if a press of Enter
// opened it, the release would reach the list and close it again.
void TSizeableButton::keyReleaseEvent(QKeyEvent* Event)
{
    Event->accept();
    if (Event->isAutoRepeat())
        return;
    const int Key = Event->key();
    if ((Key == Qt::Key_Space || IsEnter(Key)) && WithoutShiftCtrlAlt(*Event))
        Combo.ShowList();
    else if (Key == Qt::Key_Left || Key == Qt::Key_Up || Key == Qt::Key_Escape)
        Combo.HideList(this);
    else if (Key != Qt::Key_Tab && Key != Qt::Key_Backtab && Combo.OnKeyUp)
        Combo.OnKeyUp(*Event);
}

void TSizeableButton::mousePressEvent(QMouseEvent* Event)
{
    QToolButton::mousePressEvent(Event);
    Combo.ForwardMouse(Combo.OnMouseDown, *this, *Event);
}

void TSizeableButton::mouseMoveEvent(QMouseEvent* Event)
{
    QToolButton::mouseMoveEvent(Event);
    Combo.ForwardMouse(Combo.OnMouseMove, *this, *Event);
}

// The press that closed the list (by taking its focus) must not open it again.
void TSizeableButton::mouseReleaseEvent(QMouseEvent* Event)
{
    QToolButton::mouseReleaseEvent(Event);
    if (Combo.ClosedByButtonClick) {
        Combo.ClosedByButtonClick = false;
        return;
    }
    if (Combo.ListShown())
        Combo.HideList(Combo.Edit());
    else
        Combo.ShowList();
    Combo.ForwardMouse(Combo.OnMouseUp, *this, *Event);
}

// ---- the list

// Open, the list lies over the page: a one-pixel frame around an opaque
// ground, as the list box field has.
TSizeableListBox::TSizeableListBox(TSizeableComboBox& Combo) : QListWidget(&Combo), Combo(Combo)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    hide();
    connect(this, &QListWidget::currentRowChanged, this, [this](int) {
        if (!this->Combo.SettingIndex)
            this->Combo.ListClicked();
    });
}

void TSizeableListBox::keyboardSearch(const QString& Search)
{
    if (Combo.AutoComplete)
        QListWidget::keyboardSearch(Search);
}

bool TSizeableListBox::event(QEvent* Event)
{
    if (IsTabPress(Event)) {
        Event->accept();
        return true;
    }
    return QListWidget::event(Event);
}

// A change of row has already written its text to the edit, so Escape closes the list just as
// Enter does and does not bring the old text back.
void TSizeableListBox::keyReleaseEvent(QKeyEvent* Event)
{
    Event->accept();
    if (!Event->isAutoRepeat() && (IsEnter(Event->key()) || Event->key() == Qt::Key_Escape))
        Combo.HideList(Combo.Edit());
}

void TSizeableListBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QListWidget::mouseReleaseEvent(Event);
    Combo.HideList(Combo.Edit());
}

// Taking the focus chooses nothing: a list without a current item keeps none.
void TSizeableListBox::focusInEvent(QFocusEvent* Event)
{
    // Qt's item view makes the first item current when it gets the focus without one. SettingIndex
    // keeps that from reaching the edit, and the row then goes back to none.
    const bool NoneCurrent = currentRow() < 0;
    Combo.SettingIndex = true;
    QListWidget::focusInEvent(Event);
    if (NoneCurrent && currentRow() >= 0)
        setCurrentRow(-1);
    Combo.SettingIndex = false;
}

// Whatever takes the focus closes the list; a press on the button or on a
// read-only edit that did so is remembered, so that its release does not
// open the list again.
void TSizeableListBox::focusOutEvent(QFocusEvent* Event)
{
    QListWidget::focusOutEvent(Event);
    if (Combo.Destroying)
        return;
    QWidget* Now = QApplication::focusWidget();
    Combo.ClosedByButtonClick = Now && Now == Combo.Button();
    // The mouse reason matters: HideList also moves the focus to the edit, but with another
    // reason, and then no release on the edit has to be ignored.
    Combo.ClosedByEditClick =
        Now && Now == Combo.Edit() && Combo.Edit()->isReadOnly() && Event->reason() == Qt::MouseFocusReason;
    // Posted, so that the list is not hidden and given a new parent in the middle of its own focus
    // event. No target is passed: the focus has already gone where it should stay.
    Combo.PostShowList(false);
}

// ---- the box

TSizeableComboBox::TSizeableComboBox(QWidget* Parent) : QFrame(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    QFont Arial(QStringLiteral("Arial"));
    setFont(Arial);
    Edit_ = new TSizeableEdit(*this);
    Button_ = new TSizeableButton(*this);
    List_ = new TSizeableListBox(*this);
    Edit_->setFont(font());
    List_->setFont(font());
    setFocusProxy(Edit_);
    setTabOrder(Edit_, Button_);
    setTabOrder(Button_, List_);
    connect(Edit_, &QLineEdit::textChanged, this, &TSizeableComboBox::EditTextChanged);
    resize(145, 21);
    LayoutParts();
    SetAutoScaleFont(true);
}

TSizeableComboBox::~TSizeableComboBox()
{
    // No part reacts while the parts go; the list goes wherever it lives.
    Destroying = true;
    // An open list is a child of the box's parent; left to Qt, it could outlive the box it holds a
    // reference to.
    delete List_;
    delete Button_;
    delete Edit_;
}

// The starting height of 21 gives 10 pixels; the lower bound of 1 is there because Qt rejects a
// pixel size of 0. Turning scaling off keeps the font as it is.
void TSizeableComboBox::SetAutoScaleFont(bool On)
{
    AutoScaleFont_ = On;
    if (!On)
        return;
    QFont Scaled = font();
    Scaled.setPixelSize(std::max(1, height() / 2));
    setFont(Scaled);
}

std::int32_t TSizeableComboBox::Style() const { return Edit_ && Edit_->isReadOnly() ? 2 : 0; }

void TSizeableComboBox::SetStyle(std::int32_t Style)
{
    if (Edit_ && (Style == 0 || Style == 2))
        Edit_->setReadOnly(Style == 2);
}

QStringList TSizeableComboBox::Items() const
{
    QStringList Result;
    for (int I = 0; List_ && I < List_->count(); ++I)
        Result.append(List_->item(I)->text());
    return Result;
}

void TSizeableComboBox::SetItems(const QStringList& Items)
{
    if (!List_)
        return;
    SettingIndex = true;
    List_->clear();
    List_->addItems(Items);
    SettingIndex = false;
}

std::int32_t TSizeableComboBox::ItemIndex() const { return List_ ? List_->currentRow() : -1; }

// An index outside the list clears the choice but leaves the edit's text. A valid one also sets
// the text, which calls OnChange through EditTextChanged, though only if the text differs.
void TSizeableComboBox::SetItemIndex(std::int32_t Index)
{
    if (!List_)
        return;
    SettingIndex = true;
    List_->setCurrentRow(Index);
    if (Index < 0 || Index >= List_->count())
        List_->clearSelection();
    SettingIndex = false;
    if (Index >= 0 && Index < List_->count() && Edit_)
        Edit_->setText(List_->item(Index)->text());
}

QString TSizeableComboBox::SelText() const { return Edit_ ? Edit_->text() : QString(); }

void TSizeableComboBox::SetSelText(const QString& Text)
{
    if (!Edit_)
        return;
    Edit_->setText(Text);
    if (Edit_->isReadOnly())
        Edit_->selectAll();
}

bool TSizeableComboBox::Focused() const
{
    return hasFocus() || (Edit_ && Edit_->hasFocus()) || (Button_ && Button_->hasFocus()) ||
           (List_ && List_->hasFocus());
}

// The edit's text picks the list's item: the first that begins with it when
// completing (an empty text picks none), else the first equal to it.
void TSizeableComboBox::EditTextChanged(const QString& Text)
{
    if (Destroying || !List_)
        return;
    int Found = -1;
    const QString Lower = Text.toLower();
    for (int I = 0; I < List_->count() && Found < 0; ++I) {
        const QString Item = List_->item(I)->text();
        // When completing, with items 10% and 100%, the text 100 picks 100%, and 1 picks 10%, the
        // first that fits; otherwise neither text picks a row. Completing ignores case, the
        // equality test does not.
        if (AutoComplete ? !Text.isEmpty() && Item.toLower().startsWith(Lower) : Item == Text)
            Found = I;
    }
    // Without the guard, ListClicked would replace a typed 1 by the whole 10%.
    SettingIndex = true;
    List_->setCurrentRow(Found);
    if (Found < 0)
        List_->clearSelection();
    SettingIndex = false;
    if (OnChange)
        OnChange();
    if (Edit_ && Edit_->isReadOnly())
        Edit_->selectAll();
}

// With no row chosen, a step down goes to row 0 and a step up does nothing; at the first and last
// row a step outwards is dropped, not wrapped.
void TSizeableComboBox::StepItem(int Step)
{
    const int Index = ItemIndex();
    const int Next = Index + Step;
    if (!List_ || !Edit_ || (Step < 0 && Index <= 0) || (Step > 0 && Next >= List_->count()))
        return;
    SettingIndex = true;
    List_->setCurrentRow(Next);
    SettingIndex = false;
    Edit_->setText(List_->item(Next)->text());
    Edit_->selectAll();
    if (OnChange)
        OnChange();
}

void TSizeableComboBox::ListClicked()
{
    if (Destroying || !List_ || !Edit_)
        return;
    const int Row = List_->currentRow();
    if (Row >= 0 && Row < List_->count())
        Edit_->setText(List_->item(Row)->text());
}

// Positions reach the handler in the box's coordinates. mapTo needs From to be a descendant of the
// box, which a list moved to the parent is not.
void TSizeableComboBox::ForwardMouse(const MouseEvent& Handler, QWidget& From, QMouseEvent& Event)
{
    if (Handler && !Destroying)
        Handler(Event.button(), Event.modifiers(), From.mapTo(this, Event.position().toPoint()));
}

QRect TSizeableComboBox::ListPlacement() const
{
    const int Count = List_ ? List_->count() : 0;
    const int Shown = std::max(1, std::min(Count, DropDownCount));
    int ItemHeight = Count > 0 && List_ ? List_->sizeHintForRow(0) : 0;
    if (ItemHeight < 1)
        ItemHeight = std::max(1, QFontMetrics(font()).height());
    const QWidget* Parent = parentWidget();
    const QRect Box = Parent ? geometry() : QRect(0, 0, width(), height());
    int Height = ItemHeight * Shown + (List_ ? 2 * List_->frameWidth() : 0);
    int Top = Box.top() + Box.height();
    if (Parent) {
        // Whole items come off until the list fits; below the box's height it
        // takes the box's height and covers the box.
        const int Room = Parent->height();
        // Eight rows of 16 and a frame of 1 give a Height of 130. For a box 21 high at 100 in a
        // parent of 200, Top is 121 and four rows come off, leaving 66, which ends at 187. In a
        // parent of 130 the loop stops at 18, below 21, so the list becomes 21 high and covers the
        // box.
        while (Top + Height > Room && Height >= Box.height())
            Height -= ItemHeight;
        if (Height < Box.height()) {
            Height = Box.height();
            Top = Box.top();
        }
    }
    return QRect(Box.left(), Top, Box.width(), Height);
}

// As a child of the box the list would be clipped to it, so it moves to the parent first. The
// focus comes last, because a hidden widget cannot take it, and it is the loss of that focus that
// later closes the list.
void TSizeableComboBox::ShowList()
{
    if (Destroying || !List_ || List_->isVisible())
        return;
    if (QWidget* Parent = parentWidget(); Parent && List_->parentWidget() != Parent)
        List_->setParent(Parent);
    List_->setGeometry(ListPlacement());
    List_->show();
    List_->raise();
    List_->setFocus(Qt::OtherFocusReason);
}

// The focus moves before the list hides, as Qt would otherwise pick the next widget itself. That
// move makes the list's focusOutEvent post another close, which normally finds the list hidden and
// has no target to focus.
void TSizeableComboBox::HideList(QWidget* FocusTarget)
{
    if (Destroying || !List_)
        return;
    if (FocusTarget)
        FocusTarget->setFocus(Qt::OtherFocusReason);
    List_->hide();
    if (List_->parentWidget() != this)
        List_->setParent(this);
}

void TSizeableComboBox::PostShowList(bool Show, QWidget* FocusTarget)
{
    QCoreApplication::postEvent(this, new ShowListEvent(Show, FocusTarget));
}

void TSizeableComboBox::customEvent(QEvent* Event)
{
    if (Event->type() != ShowListEvent::Type()) {
        QFrame::customEvent(Event);
        return;
    }
    const auto* Request = static_cast<ShowListEvent*>(Event);
    if (Destroying || !List_)
        return;
    if (Request->Show)
        ShowList();
    else
        HideList(Request->Focus);
}

// A drop-down list with nothing chosen opens its list as soon as it shows.
void TSizeableComboBox::setVisible(bool Visible)
{
    QFrame::setVisible(Visible);
    // No selected text counts as nothing chosen, since SetSelText and EditTextChanged select the
    // whole text of a read-only edit. isVisibleTo asks about the parts alone, whether or not the
    // box's parents are shown yet.
    if (Visible && Edit_ && Button_ && List_ && Edit_->isVisibleTo(this) && Button_->isVisibleTo(this) &&
        Edit_->isReadOnly() && !Edit_->hasSelectedText() && !List_->isVisible())
        PostShowList(true);
}

void TSizeableComboBox::LayoutParts()
{
    if (!Edit_ || !Button_)
        return;
    const int W = width(), H = height();
    const QRect Client = contentsRect();
    const auto Part = [&](int X, int Y, int PartWidth, int PartHeight) {
        // Widths can go negative in a narrow box, hence the bound of 1; a part wholly outside the
        // client area shrinks to one pixel.
        const QRect R = QRect(X, Y, std::max(PartWidth, 1), std::max(PartHeight, 1)).translated(Client.topLeft());
        const QRect Clipped = R.intersected(Client);
        return Clipped.isEmpty() ? QRect(R.topLeft(), QSize(1, 1)) : Clipped;
    };
    // In a box of 145 by 21 with a frame of 2, the edit lands at x 3 with width 119 and the button
    // at x 122 with width 21, ending at the frame's inner edge. The edit's height of 20 is cut to
    // 16 by the client area.
    Edit_->setGeometry(Part(1, 1, W - H - 5, H - 1));
    Button_->setGeometry(Part(W - H - 4, 0, H, H - 4));
}

void TSizeableComboBox::resizeEvent(QResizeEvent* Event)
{
    QFrame::resizeEvent(Event);
    LayoutParts();
    if (AutoScaleFont_ && Event->oldSize().height() != height())
        SetAutoScaleFont(true);
    if (ListShown())
        List_->setGeometry(ListPlacement());
}

// An open list is the parent's child, so it does not move with the box by itself.
void TSizeableComboBox::moveEvent(QMoveEvent* Event)
{
    QFrame::moveEvent(Event);
    if (ListShown())
        List_->setGeometry(ListPlacement());
}

// Hiding the box would leave an open list standing on the parent, so it is closed here.
void TSizeableComboBox::hideEvent(QHideEvent* Event)
{
    QFrame::hideEvent(Event);
    if (ListShown())
        HideList(nullptr);
}

void TSizeableComboBox::changeEvent(QEvent* Event)
{
    QFrame::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        if (Edit_)
            Edit_->setFont(font());
        if (List_)
            List_->setFont(font());
    }
    // The open list is the parent's child and would take the parent's colours.
    if (Event->type() == QEvent::PaletteChange && List_)
        List_->setPalette(palette());
}

// Presses on the box's own border are its own, not the view's under it.
void TSizeableComboBox::mousePressEvent(QMouseEvent* Event) { Event->accept(); }
void TSizeableComboBox::mouseReleaseEvent(QMouseEvent* Event) { Event->accept(); }

} // namespace kstv
