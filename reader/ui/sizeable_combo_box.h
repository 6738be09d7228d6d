// A combo box whose drop-down list can be any size: an edit, a drop-down
// button and a list. The list opens as a sibling of the combo box, so that it
// can reach beyond it, and is fitted into the parent by whole items.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <functional>

namespace kstv {

class TSizeableComboBox;

class TSizeableEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TSizeableEdit(TSizeableComboBox& Combo);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TSizeableComboBox& Combo;
};

class TSizeableButton : public QToolButton {
    Q_OBJECT

public:
    explicit TSizeableButton(TSizeableComboBox& Combo);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TSizeableComboBox& Combo;
};

class TSizeableListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TSizeableListBox(TSizeableComboBox& Combo);
    // Typing in the list finds an item only in a completing box.
    void keyboardSearch(const QString& Search) override;

protected:
    bool event(QEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    TSizeableComboBox& Combo;
};

class TSizeableComboBox : public QFrame {
    Q_OBJECT

public:
    using KeyEvent = std::function<void(QKeyEvent& Event)>;
    using MouseEvent = std::function<void(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint Point)>;

    explicit TSizeableComboBox(QWidget* Parent = nullptr);
    ~TSizeableComboBox() override;

    // The font height follows the control height (half of it, in pixels).
    void SetAutoScaleFont(bool On);
    // Typing selects the first item that begins with the text, case-blind,
    // instead of the first item equal to it; typing in the open list finds
    // items only then.
    bool AutoComplete = false;
    // The most items the list shows at once.
    std::int32_t DropDownCount = 8;
    // 0 drop-down (the edit is editable), 2 drop-down list (read-only).
    std::int32_t Style() const;
    void SetStyle(std::int32_t Style);
    QStringList Items() const;
    void SetItems(const QStringList& Items);
    std::int32_t ItemIndex() const;
    void SetItemIndex(std::int32_t Index);
    QString SelText() const;
    void SetSelText(const QString& Text);
    // The edit, the button, the list or the box itself has the focus.
    bool Focused() const;

    TSizeableEdit* Edit() const { return Edit_; }
    TSizeableButton* Button() const { return Button_; }
    TSizeableListBox* List() const { return List_; }
    bool ListShown() const { return List_ && List_->isVisible(); }
    // Opens the list below the box (re-parented to the box's parent), or
    // closes it and gives the focus to FocusTarget when there is one.
    void ShowList();
    void HideList(QWidget* FocusTarget);
    // Asks for the same later, from the event loop.
    void PostShowList(bool Show, QWidget* FocusTarget = nullptr);
    // Where the open list goes: below the box, shortened by whole items
    // until it fits into the parent, never lower than the box (then over it).
    QRect ListPlacement() const;

    void setVisible(bool Visible) override;

    std::function<void()> OnChange;
    KeyEvent OnKeyDown;
    KeyEvent OnKeyPress;
    KeyEvent OnKeyUp;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseMove;
    MouseEvent OnMouseUp;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void customEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    friend class TSizeableEdit;
    friend class TSizeableButton;
    friend class TSizeableListBox;

    void LayoutParts();
    void EditTextChanged(const QString& Text);
    void StepItem(int Step);
    void ListClicked();
    void ForwardMouse(const MouseEvent& Handler, QWidget& From, QMouseEvent& Event);

    QPointer<TSizeableEdit> Edit_;
    QPointer<TSizeableButton> Button_;
    QPointer<TSizeableListBox> List_;
    bool AutoScaleFont_ = true;
    bool SelectAllOnRelease = false;
    bool ClosedByEditClick = false;
    bool ClosedByButtonClick = false;
    bool Destroying = false;
    bool SettingIndex = false;
};

} // namespace kstv
