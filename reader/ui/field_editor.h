// The in-place field editor of a page view (TMViewFieldEditor): one native
// control at a time over a form field of a page (a text edit, a multi-line
// text, a see-through check-box overlay, a list box or a combo box). It routes
// the control's keys and clicks, commits through its owner, and turns the
// navigation keys into actions posted to the view, which calls the owner back
// once the key handler has returned: the control that has the focus is never
// destroyed inside its own event handler.
//
// The editor knows the field only by what the owner passes in (the widget
// annotation's page and Id, the field's object number); the owner fills the
// control, places it and reads its value back through the events.
#pragma once

#include "reader/document/gx_math.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QKeyEvent;

namespace kstv {

class TDocMView;
class TGxPage;
class TSizeableComboBox;
class TTransparentWinControl;
class TMViewFieldEditor;

// The editor's deferred actions, posted to its view: WParam the action (0
// close, 1 and 2 next field, 3 and 4 previous field, 5 bring the control to
// the front and focus it, 6 scale it), LParam the editor.
constexpr int WM_FIELDEDITOR_ACTION = 0x8066;

class FieldEditorActionEvent : public QEvent {
public:
    FieldEditorActionEvent(std::int32_t Action, TMViewFieldEditor* Editor);
    std::int32_t Action;
    // Gone when the editor went before the action arrived.
    QPointer<TMViewFieldEditor> Editor;
};

enum FieldEditorKind : std::uint8_t {
    FieldEditorNone = 0,
    FieldEditorText = 1,   // single-line text
    FieldEditorMemo = 2,   // multi-line text
    FieldEditorButton = 3, // check box, radio button or push button overlay
    FieldEditorList = 4,
    FieldEditorCombo = 5,
};

// The widget annotation an editor is open on: its page and its Id there.
struct FieldEditorAnnotation {
    std::int32_t Page = 0;
    std::int32_t Id = 0;
};

// The control's rectangle for a field rectangle that a page's matrix took to
// device pixels: the corners put in order first (a rotated page swaps them),
// then left and bottom truncated, top and right rounded to the nearest pixel,
// and a side below 1 pixel made 1 by moving the right or bottom edge.
QRect FieldEditorRect(const GxDoubleRect& DeviceCorners);

class TMViewFieldEditor : public QObject {
    Q_OBJECT

public:
    explicit TMViewFieldEditor(TDocMView& View);
    // Frees an open control without raising events.
    ~TMViewFieldEditor() override;

    // Closes any open control, then creates the control for Kind (hidden,
    // with Opening set) as a child of the view. Kind 0 or above 5 creates
    // nothing. The owner fills the control, places it, clears Opening, shows
    // it and gives it the focus.
    void Open(std::uint8_t Kind, std::uint8_t SubKind, FieldEditorAnnotation Annotation, std::int32_t Field);
    // Hides and frees the control and forgets the field. The editor is closed
    // before OnRepaint and OnClosed run, so that they may open another field;
    // a Close from inside them does nothing more.
    void Close();
    // Raises OnCommit; a changed check-box overlay repaints, and a push
    // button's (sub-kind 1) commits once more 50 ms later.
    void Commit();
    void Repaint();
    void RequestClose();
    void RequestNext(bool Flag = false);
    void RequestPrev(bool Flag = false);
    void PostAction(std::int32_t Action);

    // The owner's placing: the control takes Rect (client pixels of the view)
    // and the editor records it as the field's rectangle and size.
    void Place(const QRect& Rect);
    // Places the control over a field whose rectangle is given in page units
    // (two opposite corners), on a page drawn with Geometry whose top-left
    // corner lies at PageOrigin in the view's client area. The rectangle is
    // widened by the kind's margin (0.5 page units, 1.5 for the overlay).
    void PlaceOverField(const TGxPage& Geometry, const GxDoubleRect& FieldRect, QPoint PageOrigin);
    // The view's origin moved by (DX, DY): the control moves the other way.
    void OriginMoved(std::int64_t DX, std::int64_t DY);

    std::uint8_t Kind() const { return Kind_; }
    std::uint8_t SubKind() const { return SubKind_; }
    QWidget* Control() const { return Control_; }
    // The control as what its kind makes it; null for another kind.
    QLineEdit* TextEdit() const;
    QPlainTextEdit* Memo() const;
    TTransparentWinControl* Overlay() const;
    QListWidget* ListBox() const;
    TSizeableComboBox* ComboBox() const;
    const QRect& FieldRect() const { return FieldRect_; }
    std::int32_t FieldWidth() const { return FieldWidth_; }
    // Not placed while both sizes are 0: nothing is repainted then.
    bool Placed() const { return FieldWidth_ != 0 || FieldHeight_ != 0; }
    const FieldEditorAnnotation& Annotation() const { return Annotation_; }
    std::int32_t Field() const { return Field_; }
    std::int32_t OpenCount() const { return OpenCount_; }
    // The control is shown and it, or one of its parts, has the focus.
    bool ControlFocused() const;

    // Opening: set by Open, cleared by the owner once it filled the control.
    // Refreshing: set by the owner while it writes the field's value into
    // the control. While either is set the owner ignores commits.
    struct EditorFlags {
        bool Opening = false;
        bool Refreshing = false;
    } Flags;

    std::function<void(bool& Changed)> OnCommit;
    std::function<void(std::int32_t Flag)> OnNextField;
    std::function<void(std::int32_t Flag)> OnPrevField;
    std::function<void(int& Key)> OnCancel;
    std::function<void()> OnClosed;
    std::function<void()> OnScale;
    std::function<void()> OnRepaint; // the view's

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControl();
    void Watch(QWidget* Control);
    // The widget is the open control or a part of it.
    bool Owns(const QWidget* Widget) const;
    bool OwnKeyPress(const QKeyEvent& Event) const;
    void KeyDown(const QKeyEvent& Event);
    void KeyUp(const QKeyEvent& Event);
    void MouseDown(Qt::MouseButton Button);
    void MouseUp(Qt::MouseButton Button);
    void MouseMove();
    void RepaintField();

    TDocMView& View;
    std::uint8_t Kind_ = FieldEditorNone;
    std::uint8_t SubKind_ = 0;
    QPointer<QWidget> Control_;
    QRect FieldRect_;
    std::int32_t FieldWidth_ = 0;
    std::int32_t FieldHeight_ = 0;
    FieldEditorAnnotation Annotation_;
    std::int32_t Field_ = 0;
    std::int32_t OpenCount_ = 0;
    bool Closing = false;
};

} // namespace kstv
