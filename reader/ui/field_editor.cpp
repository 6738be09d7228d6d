/*
 * Puts one input control over a form field of the page view and turns what the user does in it
 * into commits, repaints and requests to move on. Open creates the control for a kind of field,
 * Place or PlaceOverField sets its position, and Close takes it away. Changes reach the owner
 * through OnCommit, while closing and moving to another field are posted to the view as events.
 * The owner's handlers may close or reopen the editor at almost every step, so the code clears or
 * compares its state around those calls.
 */
#include "reader/ui/field_editor.h"

#include "platform/tick_count.h"
#include "reader/document/gx_page.h"
#include "reader/ui/page_view.h"
#include "reader/ui/sizeable_combo_box.h"
#include "reader/ui/transparent_control.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace kstv {

namespace {

// Half the int range, so that the difference of two clamped values still fits: 1073741823 -
// (-1073741824) is exactly the largest int.
int ClampToInt(std::int64_t Value)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
}

// White ground, the given text colour, regular Arial.
void SetLook(QWidget* Control, const QColor& Text)
{
    QPalette Palette = Control->palette();
    // All three groups are set so that the field looks the same in an inactive window or when
    // disabled.
    for (const auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Palette.setColor(Group, QPalette::Base, Qt::white);
        Palette.setColor(Group, QPalette::Window, Qt::white);
        Palette.setColor(Group, QPalette::Text, Text);
        Palette.setColor(Group, QPalette::WindowText, Text);
    }
    Control->setPalette(Palette);
    Control->setFont(QFont(QStringLiteral("Arial")));
}

// Controls made within the same tick get the same name, so the name cannot serve to tell them
// apart.
QString ControlName() { return QStringLiteral("PDFFieldEditor%1").arg(platform::GetTickCount()); }

bool IsEnter(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

// The keypad's digits, with Num Lock on.
bool IsKeypadDigit(const QKeyEvent& Event, int Key)
{
    return Event.key() == Key && (Event.modifiers() & Qt::KeypadModifier) != 0;
}

// With Num Lock off the keypad sends the arrow keys themselves. The digits of the main row lack
// the keypad modifier and do not count.
bool NextFieldArrow(const QKeyEvent& Event)
{
    return Event.key() == Qt::Key_Right || Event.key() == Qt::Key_Down || IsKeypadDigit(Event, Qt::Key_2) ||
           IsKeypadDigit(Event, Qt::Key_6);
}

bool PrevFieldArrow(const QKeyEvent& Event)
{
    return Event.key() == Qt::Key_Left || Event.key() == Qt::Key_Up || IsKeypadDigit(Event, Qt::Key_4) ||
           IsKeypadDigit(Event, Qt::Key_8);
}

// Clears a flag when the scope ends, also by an exception.
class FlagScope {
public:
    // Sets the flag at once and later clears it without restoring a former value, so two scopes
    // must not be nested on one flag. The flag has to outlive the scope.
    explicit FlagScope(bool& Flag) : Flag_(Flag) { Flag_ = true; }
    ~FlagScope() { Flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& Flag_;
};

} // namespace

FieldEditorActionEvent::FieldEditorActionEvent(std::int32_t Action, TMViewFieldEditor* Editor)
    : QEvent(static_cast<QEvent::Type>(WM_FIELDEDITOR_ACTION)), Action(Action), Editor(Editor)
{}

// Takes the corners in either order and returns a rectangle of at least one pixel each way. For x
// from 10.6 to 50.7 and y from 20.6 to 40.9 the edges are 10, 21, 51 and 40, so the result is 41
// wide and 19 high.
QRect FieldEditorRect(const GxDoubleRect& DeviceCorners)
{
    const double X1 = std::min(DeviceCorners.X1, DeviceCorners.X2), X2 = std::max(DeviceCorners.X1, DeviceCorners.X2);
    const double Y1 = std::min(DeviceCorners.Y1, DeviceCorners.Y2), Y2 = std::max(DeviceCorners.Y1, DeviceCorners.Y2);
    const std::int64_t Left = Trunc64(X1), Top = RoundHalfUp(Y1);
    std::int64_t Right = RoundHalfUp(X2), Bottom = Trunc64(Y2);
    if (Right - Left < 1)
        Right = Left + 1;
    if (Bottom - Top < 1)
        Bottom = Top + 1;
    const int L = ClampToInt(Left), T = ClampToInt(Top);
    // The lower limit of 1 is needed again here: two edges far outside the int range clamp to the
    // same value and would give a width of 0.
    return QRect(L, T, std::max(1, ClampToInt(Right) - L), std::max(1, ClampToInt(Bottom) - T));
}

TMViewFieldEditor::TMViewFieldEditor(TDocMView& View) : View(View) {}

TMViewFieldEditor::~TMViewFieldEditor()
{
    // The control's parts send focus events to the editor's filter while they
    // are destroyed: by then they are no longer the editor's.
    if (QWidget* Control = Control_) {
        Control_ = nullptr;
        Control->removeEventFilter(this);
        // Deleted at once and without OnRepaint or OnClosed: unlike Close, the destructor calls no
        // handler of the owner.
        delete Control;
    }
}

void TMViewFieldEditor::Open(std::uint8_t Kind, std::uint8_t SubKind, FieldEditorAnnotation Annotation,
                             std::int32_t Field)
{
    Close();
    // Numbers the openings, so that a delayed commit can tell whether the field it was meant for
    // is still the one being edited.
    ++OpenCount_;
    Kind_ = Kind;
    SubKind_ = SubKind;
    Annotation_ = Annotation;
    Field_ = Field;
    Flags.Opening = true;
    CreateControl();
}

// Creates the control for Kind_ as a child of the viewport. An unknown kind creates none and
// leaves Control_ null, which the other methods take as nothing to act on.
void TMViewFieldEditor::CreateControl()
{
    QWidget* Parent = View.viewport();
    QWidget* Control = nullptr;
    switch (Kind_) {
    case FieldEditorText: {
        auto* Edit = new QLineEdit(Parent);
        Edit->setObjectName(ControlName());
        Edit->setFrame(false);
        SetLook(Edit, QColor(0, 0, 255));
        // textChanged also comes when the program sets the text, so filling in a field's value
        // runs Commit too.
        connect(Edit, &QLineEdit::textChanged, this, [this] { Commit(); });
        Control = Edit;
        break;
    }
    case FieldEditorMemo: {
        auto* Memo = new QPlainTextEdit(Parent);
        Memo->setObjectName(ControlName());
        Memo->setFrameShape(QFrame::NoFrame);
        SetLook(Memo, QColor(0, 0, 255));
        // The selection shows also while another control has the focus.
        QPalette Palette = Memo->palette();
        Palette.setColor(QPalette::Inactive, QPalette::Highlight, Palette.color(QPalette::Active, QPalette::Highlight));
        Palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         Palette.color(QPalette::Active, QPalette::HighlightedText));
        Memo->setPalette(Palette);
        Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Memo->setTabChangesFocus(true);
        connect(Memo, &QPlainTextEdit::textChanged, this, [this] { Commit(); });
        Control = Memo;
        break;
    }
    case FieldEditorButton: {
        // The overlay has no change signal connected; its commits come from the keys and mouse
        // buttons that the event filter passes on.
        auto* Overlay = new TTransparentWinControl(Parent);
        Overlay->SetDrawFocused(true);
        Overlay->setCursor(Qt::PointingHandCursor);
        Control = Overlay;
        break;
    }
    case FieldEditorList: {
        auto* List = new QListWidget(Parent);
        List->setFrameStyle(QFrame::Box | QFrame::Plain);
        List->setLineWidth(1);
        SetLook(List, Qt::black);
        connect(List, &QListWidget::itemSelectionChanged, this, [this] { Commit(); });
        Control = List;
        break;
    }
    case FieldEditorCombo: {
        auto* Combo = new TSizeableComboBox(Parent);
        SetLook(Combo, Qt::black);
        Combo->SetStyle(2);
        Combo->OnChange = [this] { Commit(); };
        // The combo box reports its keys and mouse through these handlers, and eventFilter leaves
        // them out for this kind. With both in use one release of Tab would ask for two moves.
        Combo->OnKeyDown = [this](QKeyEvent& Event) { KeyDown(Event); };
        Combo->OnKeyUp = [this](QKeyEvent& Event) { KeyUp(Event); };
        Combo->OnKeyPress = [](QKeyEvent&) {};
        Combo->OnMouseMove = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { MouseMove(); };
        Control = Combo;
        break;
    }
    default: return;
    }
    // Neither this method nor Place shows the control; that is left to the caller.
    Control->hide();
    Control_ = Control;
    Watch(Control);
}

// Keys and mouse of the control and of every part of it.
void TMViewFieldEditor::Watch(QWidget* Control)
{
    // Finds the parts that exist now, so the control must be complete before it is watched.
    QList<QWidget*> Parts = Control->findChildren<QWidget*>();
    Parts.prepend(Control);
    for (QWidget* Part : Parts) {
        Part->installEventFilter(this);
        // Without tracking, moves arrive only while a button is held, and MouseMove could not give
        // the focus to a control under the pointer.
        Part->setMouseTracking(true);
    }
}

void TMViewFieldEditor::Close()
{
    // A handler that calls Close during a close gets no second round.
    if (Closing)
        return;
    // Written once more when the method ends, so a handler called from here must not destroy the
    // editor.
    const FlagScope Guard(Closing);
    // The editor is closed before anything is raised, so that a handler may
    // open another field or close again without touching this control.
    const QPointer<QWidget> Old = Control_;
    // The rectangle, the placement and the kind are read before the fields are cleared, as the
    // repaint below still needs them.
    const QRect OldRect = FieldRect_;
    const bool WasPlaced = Placed();
    const std::uint8_t OldKind = Kind_;
    Control_ = nullptr;
    FieldRect_ = QRect();
    FieldWidth_ = FieldHeight_ = 0;
    Kind_ = FieldEditorNone;
    SubKind_ = 0;
    Annotation_ = {};
    Field_ = 0;
    if (!Old)
        return;
    Old->removeEventFilter(this);
    // Hiding a focused control would let the focus wander to some other widget, so the view takes
    // it first. The combo box is asked as well, because it keeps its own account of its focus.
    QWidget* Focus = QApplication::focusWidget();
    const bool HadFocus = Focus && (Focus == Old || Old->isAncestorOf(Focus));
    const auto* Combo = qobject_cast<TSizeableComboBox*>(Old.data());
    if (HadFocus || (Combo && Combo->Focused()))
        View.setFocus(Qt::OtherFocusReason);
    Old->hide();
    if (WasPlaced) {
        if (OldKind != FieldEditorButton)
            View.viewport()->update(OldRect);
        if (OnRepaint)
            OnRepaint();
    }
    if (OnClosed)
        OnClosed();
    // Later, from the event loop: the close may come from the control's own
    // handler.
    if (Old)
        Old->deleteLater();
}

// Hands the change to the owner, which sets Changed when the field took a new value. Only button
// fields are then repainted, as the other controls show their own content.
void TMViewFieldEditor::Commit()
{
    if (!OnCommit)
        return;
    const QPointer<QWidget> Committed = Control_;
    const std::int32_t Opened = OpenCount_;
    bool Changed = false;
    OnCommit(Changed);
    // The handler may have closed the editor or opened another field, so the control has to be the
    // same one as before the call.
    if (!Changed || !Placed() || Kind_ != FieldEditorButton || Control_ != Committed)
        return;
    RepaintField();
    if (SubKind_ != 1)
        return;
    // A push button commits once more a moment later, on the same control only.
    QTimer::singleShot(50, this, [this, Committed, Opened] {
        // A null Committed is tested first, since it would equal a null Control_ after a close.
        // The count catches a reopened editor, and the timer is dropped when the editor is
        // destroyed.
        if (!Committed || Control_ != Committed || OpenCount_ != Opened || !OnCommit)
            return;
        bool Again = false;
        OnCommit(Again);
        // Repaints whatever the second commit reports, provided the same control is still open.
        if (Control_ == Committed)
            RepaintField();
    });
}

void TMViewFieldEditor::RepaintField()
{
    if (!Placed())
        return;
    if (OnRepaint)
        OnRepaint();
    // The update is merely queued, so the viewport is painted after OnRepaint has done its work.
    View.viewport()->update(FieldRect_);
}

void TMViewFieldEditor::Repaint() { RepaintField(); }

// Action is 0 to close, 1 or 2 for the next field and 3 or 4 for the previous one, the higher
// number of a pair when Flag is set. It is posted, not sent, because requests come from the
// control's own key handling and acting on them may remove that control. The event queue owns the
// event.
void TMViewFieldEditor::PostAction(std::int32_t Action)
{
    QCoreApplication::postEvent(&View, new FieldEditorActionEvent(Action, this));
}

void TMViewFieldEditor::RequestClose() { PostAction(0); }

void TMViewFieldEditor::RequestNext(bool Flag)
{
    PostAction(Flag ? 2 : 1);
    Repaint();
}

void TMViewFieldEditor::RequestPrev(bool Flag)
{
    PostAction(Flag ? 4 : 3);
    Repaint();
}

void TMViewFieldEditor::Place(const QRect& Rect)
{
    FieldRect_ = Rect;
    FieldWidth_ = Rect.width();
    FieldHeight_ = Rect.height();
    if (Control_)
        Control_->setGeometry(Rect);
}

// Widens the field in page units, then maps two opposite corners to the device and shifts them by
// PageOrigin. A button field from x = 100 to 120 becomes 98.5 to 121.5, which at a plain scale of
// 2 is 197 to 243, or 46 pixels where the field itself takes 40. The mapping may flip or turn the
// page; FieldEditorRect sorts the corners again.
void TMViewFieldEditor::PlaceOverField(const TGxPage& Geometry, const GxDoubleRect& Field, QPoint PageOrigin)
{
    const double Margin = Kind_ == FieldEditorButton ? 1.5 : 0.5;
    const GxPoint A = MatrixTransformPoint(
        {std::min(Field.X1, Field.X2) - Margin, std::min(Field.Y1, Field.Y2) - Margin}, Geometry.PageToDevice());
    const GxPoint B = MatrixTransformPoint(
        {std::max(Field.X1, Field.X2) + Margin, std::max(Field.Y1, Field.Y2) + Margin}, Geometry.PageToDevice());
    Place(FieldEditorRect({A.X, A.Y, B.X, B.Y}).translated(PageOrigin));
}

// The field moves against the origin: an origin 30 further right puts the field 30 further left.
// The size stays, so the control is moved and not placed anew.
void TMViewFieldEditor::OriginMoved(std::int64_t DX, std::int64_t DY)
{
    const QPoint By(ClampToInt(-DX), ClampToInt(-DY));
    FieldRect_.translate(By);
    if (Control_)
        Control_->move(Control_->pos() + By);
}

// This and the next four give the control as its own type, or null when another kind is open or
// none is.
QLineEdit* TMViewFieldEditor::TextEdit() const
{
    return Kind_ == FieldEditorText ? qobject_cast<QLineEdit*>(Control_.data()) : nullptr;
}

QPlainTextEdit* TMViewFieldEditor::Memo() const
{
    return Kind_ == FieldEditorMemo ? qobject_cast<QPlainTextEdit*>(Control_.data()) : nullptr;
}

TTransparentWinControl* TMViewFieldEditor::Overlay() const
{
    return Kind_ == FieldEditorButton ? qobject_cast<TTransparentWinControl*>(Control_.data()) : nullptr;
}

QListWidget* TMViewFieldEditor::ListBox() const
{
    return Kind_ == FieldEditorList ? qobject_cast<QListWidget*>(Control_.data()) : nullptr;
}

TSizeableComboBox* TMViewFieldEditor::ComboBox() const
{
    return Kind_ == FieldEditorCombo ? qobject_cast<TSizeableComboBox*>(Control_.data()) : nullptr;
}

bool TMViewFieldEditor::Owns(const QWidget* Widget) const
{
    if (!Control_)
        return false;
    if (Widget == Control_ || Control_->isAncestorOf(Widget))
        return true;
    // The combo box's open list lives beside it.
    const TSizeableComboBox* Combo = ComboBox();
    return Combo && Combo->List() && (Widget == Combo->List() || Combo->List()->isAncestorOf(Widget));
}

bool TMViewFieldEditor::ControlFocused() const
{
    if (!Control_ || !Control_->isVisible())
        return false;
    // Its focus may also be in the open list, which is no child of the control, so the general
    // test below would miss it.
    if (const TSizeableComboBox* Combo = ComboBox())
        return Combo->Focused();
    const QWidget* Focus = QApplication::focusWidget();
    return Focus && (Focus == Control_ || Control_->isAncestorOf(Focus));
}

// The keys whose press is the editor's: they neither move the focus, type
// into the control nor reach the view or a window's shortcuts.
bool TMViewFieldEditor::OwnKeyPress(const QKeyEvent& Event) const
{
    const int Key = Event.key();
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab || Key == Qt::Key_Escape)
        return true;
    // Enter without Ctrl is left to the control, so that a memo gets its new line.
    if (IsEnter(Key) && (Event.modifiers() & Qt::ControlModifier) != 0)
        return true;
    // In the other kinds Space and the arrows belong to the control, for typing and for moving the
    // caret or the selection.
    return Kind_ == FieldEditorButton && (Key == Qt::Key_Space || NextFieldArrow(Event) || PrevFieldArrow(Event));
}

bool TMViewFieldEditor::eventFilter(QObject* Watched, QEvent* Event)
{
    // Parts of a closed control, not yet deleted, are no longer the editor's.
    if (!Control_ || !Watched->isWidgetType() || !Owns(static_cast<QWidget*>(Watched)))
        return false;
    // The combo box routes its own keys and mouse through its events.
    const bool Routed = Kind_ != FieldEditorCombo;
    switch (Event->type()) {
    case QEvent::ShortcutOverride:
        if (OwnKeyPress(*static_cast<QKeyEvent*>(Event))) {
            // Accepting the override makes the key arrive as an ordinary key press instead of
            // setting off a shortcut.
            Event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto& Key = *static_cast<QKeyEvent*>(Event);
        if (Routed)
            KeyDown(Key);
        // Applies to the combo box too: its Tab press is held back here, while the move to another
        // field comes from the release.
        return OwnKeyPress(Key);
    }
    case QEvent::KeyRelease:
        if (Routed)
            KeyUp(*static_cast<QKeyEvent*>(Event));
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (Routed)
            MouseDown(static_cast<QMouseEvent*>(Event)->button());
        return false;
    case QEvent::MouseButtonRelease:
        if (Routed)
            MouseUp(static_cast<QMouseEvent*>(Event)->button());
        return false;
    case QEvent::MouseMove:
        if (Routed)
            MouseMove();
        return false;
    default: return false;
    }
}

// Auto-repeat is left out, so holding Space down commits once and not in a stream.
void TMViewFieldEditor::KeyDown(const QKeyEvent& Event)
{
    if (Event.key() == Qt::Key_Space && Kind_ == FieldEditorButton && SubKind_ == 1 && !Event.isAutoRepeat())
        Commit();
}

// Every step may close the editor (the owner's events run here): each looks
// at the editor afresh.
void TMViewFieldEditor::KeyUp(const QKeyEvent& Event)
{
    // A held key also sends repeated releases; acting on them would run through several fields.
    if (Event.isAutoRepeat())
        return;
    const int Key = Event.key();
    const bool Shift = (Event.modifiers() & Qt::ShiftModifier) != 0;
    const bool Ctrl = (Event.modifiers() & Qt::ControlModifier) != 0;
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab) {
        // Shift+Tab usually arrives as Backtab, and either sign is enough to go back.
        if (Shift || Key == Qt::Key_Backtab)
            RequestPrev(false);
        else
            RequestNext(false);
    } else if (IsEnter(Key)) {
        if (Ctrl) {
            if (Shift)
                RequestPrev(false);
            else
                RequestNext(false);
        }
    } else if (Key == Qt::Key_Escape) {
        // A variable of its own, as Key is constant. The value is not read after the call: the
        // close is requested whatever the handler does with it.
        int Pressed = Key;
        if (OnCancel)
            OnCancel(Pressed);
        RequestClose();
    } else if (Key == Qt::Key_Space) {
        // Runs for each kind. Typing a space into a text field therefore commits twice, first for
        // the changed text and then for the release.
        Commit();
    } else if (Kind_ == FieldEditorButton) {
        if (NextFieldArrow(Event))
            RequestNext(false);
        else if (PrevFieldArrow(Event))
            RequestPrev(false);
    }
}

// Only the left button works a check box, as everywhere on the desktop.
void TMViewFieldEditor::MouseDown(Qt::MouseButton Button)
{
    // For SubKind_ 1 both press and release commit, and each may be followed by a delayed commit.
    // One click can thus call OnCommit four times while the control stays open and each direct
    // call reports a change.
    if (Button == Qt::LeftButton && Kind_ == FieldEditorButton && SubKind_ == 1)
        Commit();
}

void TMViewFieldEditor::MouseUp(Qt::MouseButton Button)
{
    if (Button == Qt::LeftButton && Kind_ == FieldEditorButton)
        Commit();
}

void TMViewFieldEditor::MouseMove()
{
    // Moving the pointer over the control is enough to focus it, without a click. The focus test
    // keeps further moves from setting it again.
    if (Control_ && Kind_ >= FieldEditorText && Kind_ <= FieldEditorCombo && !ControlFocused())
        Control_->setFocus(Qt::MouseFocusReason);
}

} // namespace kstv
