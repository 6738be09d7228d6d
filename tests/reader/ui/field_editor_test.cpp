/*
 * Drives the in-place field editor of the page view with real key, mouse and focus events and
 * checks what its owner is told. FormFixture stands in for the owner: it opens fields, answers the
 * editor's callbacks and logs them in order. Moves to another field are queued and run from the
 * event loop, so the tests compare the log before and after Flush, which stands in for that loop.
 * Further tests cover closing at awkward moments, the combo box and button controls, placement on
 * rotated pages, the overlay's focus dots and the view's cursors.
 */
#include "reader/document/gx_page.h"
#include "reader/ui/field_editor.h"
#include "reader/ui/page_view.h"
#include "reader/ui/sizeable_combo_box.h"
#include "reader/ui/transparent_control.h"
#include "widget_events.h"

#include "qt_application.h"
#include "support/row_name.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kstv;
using kestrova::test::Application;
using kestrova::test::Click;
using kestrova::test::SendKey;
using kestrova::test::SendMouse;

// Runs the posted events (the editor's actions) and the deferred deletes.
void Flush()
{
    // Outside a running event loop Qt holds deleteLater() deletes back from the general call, so
    // the second call asks for them by type. Without it a closed control would still exist after
    // Flush.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A form of text fields (kind 1) on page 1 of a shown, active view, with an
// owner that works the editor as the reader does: it fills the control, places
// it, keeps the edited text, moves to the next or previous field, and on Esc
// restores the committed text and closes. Field i (1-based) is at
// (20, 40 i) in client pixels, 100 x 20.
struct FormFixture {
    // Members are built in the order they are declared, so this one creates the application before
    // the view below it; a widget cannot exist without one.
    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App;
    // Held by pointer so that a test can destroy the view ahead of the fixture. View and Editor
    // refer into it and must not be used after that.
    std::unique_ptr<TDocMView> ViewHolder = std::make_unique<TDocMView>();
    TDocMView& View = *ViewHolder;
    TMViewFieldEditor& Editor = View.FieldEditor();
    // Field numbers start at 1, so entry 0 is a filler. Current starts as a copy and therefore has
    // to be declared after Committed.
    std::vector<std::string> Committed{"", "one", "two", "three"};
    std::vector<std::string> Current = Committed;
    // The owner's callbacks in the order they came; the tests compare it whole, so an extra or
    // missing call fails as well.
    std::vector<std::string> Log;
    std::uint8_t Kind = FieldEditorText;
    std::uint8_t SubKind = 0;
    bool Changes = true; // what the commit of an overlay reports
    // Style 2 opens the list as the box is shown; a test that needs it closed sets 0.
    std::int32_t ComboStyle = 2;

    FormFixture()
    {
        View.setFrameShape(QFrame::NoFrame);
        View.SetScrollBars(0);
        View.KeepVertBar = false;
        View.OnGetInitialZoom = [](std::int32_t&, std::uint8_t& Mode, double& Percent) {
            Mode = ZoomFixed;
            Percent = 100;
        };
        // Requests for page images go unanswered: the tests need the page's geometry, not its
        // picture.
        View.OnImageIDRequest = [](TDocMView&, TDrawPage&) {};
        // The page is far taller than the 300-pixel view, which leaves room to scroll.
        View.AddPage(1, 300, 2000);
        View.EndUpdate();
        View.resize(300, 300);
        View.show();
        // Qt gives the keyboard focus to a widget only while its window is active, so the view is
        // made active here; otherwise Focused() could return null.
        View.activateWindow();
        QApplication::setActiveWindow(&View);
        Editor.OnCommit = [this](bool& Changed) {
            // Filling a control raises the same change signals as typing. Returning before the log
            // keeps the owner's own filling from counting as a commit.
            if (Editor.Flags.Opening || Editor.Flags.Refreshing)
                return;
            Log.push_back("commit");
            if (QLineEdit* Edit = Editor.TextEdit()) {
                const std::string Text = Edit->text().toStdString();
                // Reports a change only if the text differs from the last one kept. Typing "xy"
                // over "one" comes here twice, with "x" and then "xy".
                Changed = Text != Current[Editor.Field()];
                Current[Editor.Field()] = Text;
            } else {
                Changed = Changes;
            }
        };
        Editor.OnNextField = [this](std::int32_t Flag) {
            Log.push_back("next " + std::to_string(Flag));
            // Committed has four entries, so field 3 has no next one (3 + 1 is not below 4) and
            // the call is just logged.
            if (Editor.Field() + 1 < static_cast<int>(Committed.size()))
                OpenField(Editor.Field() + 1);
        };
        Editor.OnPrevField = [this](std::int32_t Flag) {
            Log.push_back("prev " + std::to_string(Flag));
            // Field 1 has no previous field, and 0 means none is open.
            if (Editor.Field() > 1)
                OpenField(Editor.Field() - 1);
        };
        Editor.OnCancel = [this](int&) {
            Log.push_back("cancel");
            // The text is restored before Close(), because Field() is 0 once the editor has
            // closed.
            if (Editor.Field() > 0)
                Current[Editor.Field()] = Committed[Editor.Field()];
            View.InvalidateFieldEditor();
            Editor.Close();
        };
        Editor.OnClosed = [this] { Log.push_back("closed"); };
        Editor.OnScale = [this] { Log.push_back("scale"); };
    }

    // Opens a field the way the reader does, in an order that matters: create the control, fill it
    // while Opening is set, place it, clear Opening, then show and focus it. Field 2 becomes
    // annotation 1000002 at (20, 80).
    void OpenField(int Field)
    {
        Editor.Open(Kind, SubKind, {1, 1000000 + Field}, Field);
        if (QLineEdit* Edit = Editor.TextEdit())
            Edit->setText(QString::fromStdString(Current[static_cast<std::size_t>(Field)]));
        // The style is set before the box is shown, as it decides whether the list opens then.
        if (TSizeableComboBox* Combo = Editor.ComboBox())
            Combo->SetStyle(ComboStyle);
        Editor.Place(QRect(20, 40 * Field, 100, 20));
        // From here on edits are the user's. Left set, the flag would make OnCommit drop them.
        Editor.Flags.Opening = false;
        if (QWidget* Control = Editor.Control()) {
            Control->show();
            Control->setFocus();
        }
    }

    // Where keys go: the control's part that has the focus.
    QWidget* Focused() const { return QApplication::focusWidget(); }
};

// Sends one key to a freshly opened field for each row and compares the log twice. Moves to
// another field must wait for the event loop, since they destroy the control whose key handler is
// still running; Esc and Space act at once.
TEST(FieldEditorTest, KeysBecomeActionsThatRunOnlyFromTheEventLoop)
{
    struct Case {
        std::uint8_t Kind, SubKind;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        // Both lists are the whole log up to that moment, so After repeats what Before already
        // holds.
        std::vector<std::string> Before, After; // the owner's events before and after the loop runs
    };
    // The digits 2, 4, 6 and 8 move between buttons only as keypad keys.
    const auto Keypad = Qt::KeypadModifier;
    // The owner opens the next or previous field, which closes this one.
    const std::vector<std::string> Next{"next 0", "closed"}, Prev{"prev 0", "closed"};
    const std::vector<Case> Cases = {
        {FieldEditorText, 0, Qt::Key_Tab, Qt::NoModifier, {}, Next},
        {FieldEditorText, 0, Qt::Key_Backtab, Qt::ShiftModifier, {}, Prev},
        {FieldEditorText, 0, Qt::Key_Return, Qt::ControlModifier, {}, Next},
        {FieldEditorText, 0, Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier, {}, Prev},
        {FieldEditorText, 0, Qt::Key_Return, Qt::NoModifier, {}, {}},
        {FieldEditorText, 0, Qt::Key_Right, Qt::NoModifier, {}, {}},
        {FieldEditorText, 0, Qt::Key_Escape, Qt::NoModifier, {"cancel", "closed"}, {"cancel", "closed"}},
        {FieldEditorMemo, 0, Qt::Key_Tab, Qt::NoModifier, {}, Next},
        {FieldEditorMemo, 0, Qt::Key_Return, Qt::ControlModifier, {}, Next},
        {FieldEditorButton, 2, Qt::Key_Right, Qt::NoModifier, {}, Next},
        {FieldEditorButton, 2, Qt::Key_Down, Qt::NoModifier, {}, Next},
        {FieldEditorButton, 2, Qt::Key_2, Keypad, {}, Next},
        {FieldEditorButton, 2, Qt::Key_6, Keypad, {}, Next},
        {FieldEditorButton, 2, Qt::Key_Left, Qt::NoModifier, {}, Prev},
        {FieldEditorButton, 2, Qt::Key_Up, Qt::NoModifier, {}, Prev},
        {FieldEditorButton, 2, Qt::Key_4, Keypad, {}, Prev},
        {FieldEditorButton, 2, Qt::Key_8, Keypad, {}, Prev},
        {FieldEditorButton, 2, Qt::Key_2, Qt::NoModifier, {}, {}}, // the digit row is not the keypad
        {FieldEditorButton, 2, Qt::Key_Space, Qt::NoModifier, {"commit"}, {"commit"}},
        {FieldEditorButton, 1, Qt::Key_Space, Qt::NoModifier, {"commit", "commit"}, {"commit", "commit"}},
        {FieldEditorList, 0, Qt::Key_Tab, Qt::NoModifier, {}, Next},
        {FieldEditorList, 0, Qt::Key_Down, Qt::NoModifier, {}, {}},
        {FieldEditorCombo, 0, Qt::Key_Tab, Qt::NoModifier, {}, Next},
        {FieldEditorCombo, 0, Qt::Key_Escape, Qt::NoModifier, {"cancel", "closed"}, {"cancel", "closed"}},
    };
    for (const Case& C : Cases) {
        FormFixture F;
        F.Kind = C.Kind;
        F.SubKind = C.SubKind;
        F.Changes = false;
        F.ComboStyle = 0; // an editable box keeps its list closed
        // The middle field has a neighbour on both sides, so next and previous can both succeed.
        F.OpenField(2);
        // Kept for both events: Esc closes the editor, after which the focus lies elsewhere.
        QWidget* Target = F.Focused();
        ASSERT_NE(Target, nullptr) << C.Key;
        ASSERT_TRUE(F.Editor.ControlFocused()) << C.Key;
        SendKey(Target, QEvent::KeyPress, C.Key, C.Modifiers);
        SendKey(Target, QEvent::KeyRelease, C.Key, C.Modifiers);
        // For a move this list is empty, which shows that the key was merely queued.
        EXPECT_EQ(F.Log, C.Before) << int(C.Kind) << " " << C.Key;
        // The key moved no focus: the control still has it, unless it closed.
        if (F.Editor.Control()) {
            EXPECT_TRUE(F.Editor.ControlFocused()) << int(C.Kind) << " " << C.Key;
        }
        Flush();
        EXPECT_EQ(F.Log, C.After) << int(C.Kind) << " " << C.Key;
    }
}

TEST(FieldEditorTest, AHeldTabMovesOneFieldAndTheMemoTakesEnterAsANewLine)
{
    FormFixture F;
    F.OpenField(1);
    QWidget* Edit = F.Focused();
    // A held key arrives as press, repeated release, repeated press, release. The repeated pair
    // must not queue a second move, which would carry on to field 3.
    SendKey(Edit, QEvent::KeyPress, Qt::Key_Tab);
    SendKey(Edit, QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, true);
    SendKey(Edit, QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, true);
    SendKey(Edit, QEvent::KeyRelease, Qt::Key_Tab);
    Flush();
    EXPECT_EQ(F.Log, (std::vector<std::string>{"next 0", "closed"}));
    EXPECT_EQ(F.Editor.Field(), 2);

    // The second fixture activates its own view, so the focus leaves the first one.
    FormFixture M;
    M.Kind = FieldEditorMemo;
    M.OpenField(1);
    QTest::keyClicks(M.Focused(), QStringLiteral("ab"));
    QTest::keyClick(M.Focused(), Qt::Key_Return);
    QTest::keyClick(M.Focused(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_NE(M.Editor.Memo(), nullptr);
    // Read before Flush, while the memo still exists. The single line break shows that plain
    // Return typed one and Ctrl+Return did not.
    EXPECT_EQ(M.Editor.Memo()->toPlainText(), QStringLiteral("ab\n"));
    Flush();
    EXPECT_EQ(M.Editor.Field(), 2);
}

// Follows one editing session through: open, type, Tab to the next field, type again, Esc. It
// checks the kept text, the focus and the lifetime of the controls on the way.
TEST(FieldEditorTest, OpenTypeTabToTheNextFieldAndEscRestoresIt)
{
    FormFixture F;
    F.OpenField(1);
    ASSERT_EQ(F.Editor.Kind(), FieldEditorText);
    EXPECT_EQ(F.Editor.OpenCount(), 1);
    EXPECT_TRUE(F.Log.empty()); // filling under Opening commits nothing
    QLineEdit* First = F.Editor.TextEdit();
    ASSERT_NE(First, nullptr);
    EXPECT_TRUE(First->objectName().startsWith(QStringLiteral("PDFFieldEditor")));
    // Being a child of the viewport, the control has its geometry in the same client pixels that
    // Place was given.
    EXPECT_EQ(First->parentWidget(), F.View.viewport());
    EXPECT_EQ(First->geometry(), QRect(20, 40, 100, 20));
    // With the old text selected, the typed one replaces it; the two characters make two commits.
    First->selectAll();
    QTest::keyClicks(First, QStringLiteral("xy"));
    EXPECT_EQ(F.Current[1], "xy");
    EXPECT_EQ(F.Log, (std::vector<std::string>{"commit", "commit"}));

    // A QPointer turns null when its widget is destroyed, so it shows that the old control is
    // really gone and not just hidden.
    const QPointer<QLineEdit> Old = First;
    QTest::keyClick(First, Qt::Key_Tab);
    EXPECT_EQ(F.Editor.Field(), 1); // nothing yet: the key handler is still running
    Flush();
    EXPECT_TRUE(Old.isNull());
    ASSERT_EQ(F.Editor.Field(), 2);
    ASSERT_NE(F.Editor.TextEdit(), nullptr);
    EXPECT_EQ(F.Editor.TextEdit()->text(), QStringLiteral("two"));
    EXPECT_EQ(F.Focused(), F.Editor.TextEdit());
    EXPECT_EQ(F.Editor.Annotation().Id, 1000002);

    QTest::keyClicks(F.Editor.TextEdit(), QStringLiteral("!"));
    EXPECT_EQ(F.Current[2], "two!");
    QTest::keyClick(F.Editor.TextEdit(), Qt::Key_Escape);
    Flush();
    // Esc takes back the open field alone: "two!" returns to "two", while field 1 keeps its "xy".
    EXPECT_EQ(F.Current[2], "two");
    EXPECT_EQ(F.Current[1], "xy");
    EXPECT_EQ(F.Editor.Kind(), FieldEditorNone);
    EXPECT_EQ(F.Editor.Control(), nullptr);
    EXPECT_EQ(F.Editor.Field(), 0);
    EXPECT_FALSE(F.Editor.Placed());
    EXPECT_EQ(F.Focused(), &F.View); // the keys are the view's again
    EXPECT_TRUE(F.View.viewport()->findChildren<QLineEdit*>().isEmpty());
}

namespace {

// One way of closing the editor while an action is queued or running, with the log that must
// result. Act runs with field 1 open.
struct LateAction {
    const char* Name;
    std::function<void(FormFixture&)> Act;
    std::vector<std::string> Log;
};

const LateAction kLateActions[] = {
    {"two Tabs and Esc before the loop runs",
     [](FormFixture& F) {
         // Esc does not wait in the queue, so it closes the editor before either Tab runs; the log
         // therefore has no "next".
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
         QTest::keyClick(F.Focused(), Qt::Key_Escape);
     },
     {"cancel", "closed"}},
    {"the document closes with a Tab queued",
     [](FormFixture& F) {
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
         // Closing the document is not a cancel: the log gets "closed" alone.
         F.View.ClearPages();
     },
     {"closed"}},
    {"a press on the view with a Tab queued",
     [](FormFixture& F) {
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
         Click(F.View.viewport(), {250, 250}, Qt::MiddleButton);
     },
     {"closed"}},
    {"the document closes inside the next-field action",
     [](FormFixture& F) {
         // Here the queued action itself removes the field. The second Tab is then left over in
         // the queue and must not call the owner again.
         F.Editor.OnNextField = [&F](std::int32_t) {
             F.Log.push_back("next");
             F.View.ClearPages();
         };
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
         QTest::keyClick(F.Focused(), Qt::Key_Tab);
     },
     {"next", "closed"}},
    {"the owner closes inside a commit",
     [](FormFixture& F) {
         // The control is closed while it is still reporting the typed letter, so it has to
         // survive until that call has returned.
         F.Editor.OnCommit = [&F](bool&) {
             F.Log.push_back("commit");
             F.Editor.Close();
         };
         QTest::keyClick(F.Focused(), Qt::Key_A);
     },
     {"commit", "closed"}},
};

class FieldEditorLateAction : public ::testing::TestWithParam<LateAction> {};

} // namespace

// Runs one row, lets the queue empty and checks that the editor is closed, its control destroyed
// and nothing logged beyond the expected calls. It then posts actions to the closed editor and
// destroys the view with a Tab queued.
TEST_P(FieldEditorLateAction, DoesNothing)
{
    const LateAction& C = GetParam();
    FormFixture F;
    F.OpenField(1);
    const QPointer<QWidget> Control = F.Editor.Control();
    C.Act(F);
    Flush();
    EXPECT_EQ(F.Log, C.Log) << C.Name;
    EXPECT_EQ(F.Editor.Control(), nullptr) << C.Name;
    EXPECT_TRUE(Control.isNull()) << C.Name;
    // Later actions, and the view gone with one queued, are harmless too.
    F.Editor.PostAction(5);
    F.Editor.PostAction(6);
    F.Editor.RequestNext();
    F.OpenField(1);
    QTest::keyClick(F.Focused(), Qt::Key_Tab);
    // This destroys the editor along with the view. The Tab is still queued, so the Flush that
    // follows must not reach into either; F.View and F.Editor are dangling from here.
    F.ViewHolder.reset();
    Flush();
}

INSTANTIATE_TEST_SUITE_P(Actions, FieldEditorLateAction, ::testing::ValuesIn(kLateActions), kestrova::test::RowName());

// The owner may open another field from within OnClosed. The rest of Close() must then leave the
// new control alone instead of clearing it along with the old one.
TEST(FieldEditorTest, AFieldOpenedWhileTheEditorClosesStaysOpen)
{
    FormFixture F;
    F.OpenField(1);
    bool Reopened = false;
    F.Editor.OnClosed = [&] {
        // Reopens on the first close only; otherwise a later close would open the field yet again.
        if (!Reopened) {
            Reopened = true;
            F.OpenField(3);
        }
    };
    F.Editor.Close();
    Flush();
    ASSERT_NE(F.Editor.TextEdit(), nullptr);
    EXPECT_EQ(F.Editor.Field(), 3);
    EXPECT_EQ(F.Editor.FieldRect(), QRect(20, 120, 100, 20));
    EXPECT_TRUE(F.Editor.TextEdit()->isVisible());
}

TEST(FieldEditorTest, FrontAndScaleActionsNeedAnOpenControl)
{
    FormFixture F;
    F.OpenField(1);
    // The focus is taken away first, so that finding it back on the control is the work of the
    // posted actions.
    F.View.setFocus();
    F.Editor.PostAction(6);
    F.Editor.PostAction(5);
    Flush();
    EXPECT_EQ(F.Log, std::vector<std::string>{"scale"});
    EXPECT_TRUE(F.Editor.ControlFocused());
    F.Editor.Close();
    // With no control open the action lapses: the log gains "closed" from the Close() and nothing
    // else.
    F.Editor.PostAction(6);
    Flush();
    EXPECT_EQ(F.Log, (std::vector<std::string>{"scale", "closed"}));
}

namespace {

// One click on a button field's overlay and the number of commits it must lead to, late ones
// included.
struct OverlayClick {
    const char* Name;
    std::uint8_t SubKind;
    Qt::MouseButton Button;
    int Commits;
};

const OverlayClick kOverlayClicks[] = {
    {"CheckBoxLeftButton", 2, Qt::LeftButton, 1},   // a check box: on release
    {"CheckBoxRightButton", 2, Qt::RightButton, 0}, // not with the other buttons
    {"PushButtonLeftButton", 1, Qt::LeftButton, 4}, // a push button: press and release, each once more a moment later
};

class FieldEditorButtonOverlay : public ::testing::TestWithParam<OverlayClick> {};

} // namespace

// Counts commits and repaints for a click on the overlay that stands in for a button field. A
// repaint has to follow for every commit, so both counts must be equal.
TEST_P(FieldEditorButtonOverlay, CommitsOnTheLeftButtonAndAPushButtonTwice)
{
    const OverlayClick& C = GetParam();
    FormFixture F;
    F.Kind = FieldEditorButton;
    F.SubKind = C.SubKind;
    int Repaints = 0;
    // The view's own handler is copied before it is replaced, so the counter can pass the call on
    // and the view still repaints.
    const auto ViewRepaint = F.Editor.OnRepaint;
    F.Editor.OnRepaint = [&] {
        ++Repaints;
        ViewRepaint();
    };
    F.OpenField(1);
    TTransparentWinControl* Overlay = F.Editor.Overlay();
    ASSERT_NE(Overlay, nullptr);
    EXPECT_TRUE(Overlay->DrawFocused());
    Click(Overlay, {5, 5}, C.Button);
    // A click logs nothing but commits here, so the length of the log is their number.
    const auto Commits = [&] { return static_cast<int>(F.Log.size()); };
    // Two of the four commits come from a timer, which needs a running event loop; Flush would not
    // be enough. The other rows expect no late commits and are checked straight away.
    if (C.Commits == 4) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Commits() == 4; }));
    }
    EXPECT_EQ(Commits(), C.Commits) << int(C.SubKind);
    EXPECT_EQ(Repaints, C.Commits) << int(C.SubKind);
    // The press went to the overlay, not to the view under it.
    EXPECT_NE(F.Editor.Control(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clicks, FieldEditorButtonOverlay, ::testing::ValuesIn(kOverlayClicks),
                         kestrova::test::RowName());

TEST(FieldEditorTest, APushButtonsLateCommitSkipsAClosedEditor)
{
    FormFixture F;
    F.Kind = FieldEditorButton;
    F.SubKind = 1;
    F.OpenField(1);
    // Just the press: it commits once immediately and leaves a second commit waiting on the timer.
    SendMouse(F.Editor.Overlay(), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    F.Editor.Close();
    F.OpenField(2); // another field, by the time the timer fires
    bool Fired = false;
    // The wait has to outlast the editor's own delay; a shorter one would pass without the late
    // commit ever having come due.
    QTimer::singleShot(100, [&] { Fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Fired; }));
    // The late commit belonged to field 1. Were it to reach the editor that now holds field 2, a
    // second "commit" would follow "closed".
    EXPECT_EQ(F.Log, (std::vector<std::string>{"commit", "closed"}));
}

TEST(FieldEditorTest, TheViewClosesMovesAndKeepsItsHandsOffAnOpenEditor)
{
    FormFixture F;
    F.OpenField(2);
    QWidget* Control = F.Editor.Control();
    // Without mouse tracking Qt sends no move events while no button is down, and hovering would
    // go unnoticed.
    EXPECT_TRUE(F.View.viewport()->hasMouseTracking());

    // Keys the control leaves do not navigate the view.
    const std::int32_t Current = F.View.CurrentIndex();
    const std::int64_t ScrollY = F.View.ScrollY();
    // A line edit has no use for Page Down, and Qt passes ignored keys on to the parent widgets,
    // so the view could scroll under the open editor.
    QTest::keyClick(Control, Qt::Key_PageDown);
    EXPECT_EQ(F.View.ScrollY(), ScrollY);
    EXPECT_EQ(F.View.CurrentIndex(), Current);

    // Hovering over the pages leaves the focus with the control.
    SendMouse(F.View.viewport(), QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(F.Editor.ControlFocused());

    // Scrolling carries the control and its rectangle along.
    F.View.ScrollTo(-1, 30);
    // Field 2 starts at y = 80; scrolling down by 30 puts it at 50, and scrolling back returns it
    // to 80.
    EXPECT_EQ(Control->geometry(), QRect(20, 50, 100, 20));
    EXPECT_EQ(F.Editor.FieldRect(), QRect(20, 50, 100, 20));
    F.View.ScrollTo(-1, 0);
    EXPECT_EQ(Control->geometry(), QRect(20, 80, 100, 20));

    // A press on the view closes the editor; then hovering takes the focus.
    Click(F.View.viewport(), {250, 250}, Qt::RightButton);
    EXPECT_EQ(F.Editor.Control(), nullptr);
    EXPECT_EQ(F.Log, std::vector<std::string>{"closed"});
    // The focus is dropped first, so the hover has to win it back for the last check to pass.
    F.View.clearFocus();
    SendMouse(F.View.viewport(), QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(F.View.hasFocus());
}

TEST(FieldEditorTest, AComboBoxFieldOpensItsListWhenShownAndEscClosesOnlyTheList)
{
    FormFixture F;
    F.Kind = FieldEditorCombo;
    // Opened by hand instead of through OpenField, so the style is the one the editor sets itself
    // and the items are in place before the box is shown.
    F.Editor.Open(FieldEditorCombo, 0, {1, 7}, 1);
    TSizeableComboBox* Combo = F.Editor.ComboBox();
    ASSERT_NE(Combo, nullptr);
    EXPECT_EQ(Combo->Style(), 2);
    Combo->SetItems({QStringLiteral("Red"), QStringLiteral("Green")});
    F.Editor.Place(QRect(20, 40, 100, 20));
    F.Editor.Flags.Opening = false;
    Combo->show();
    Combo->setFocus();
    // The list has not been waited for until now; the queued events run here, after which it must
    // be open.
    Flush();
    ASSERT_TRUE(Combo->ListShown());
    EXPECT_EQ(Combo->List()->parentWidget(), F.View.viewport());
    // The list is a child of the viewport and not of the box, yet focus in it has to count as
    // focus in the control.
    EXPECT_TRUE(F.Editor.ControlFocused());
    QTest::keyClick(Combo->List(), Qt::Key_Down);
    // Nothing was chosen before, so Down lands on the first item and commits that choice once.
    EXPECT_EQ(Combo->SelText(), QStringLiteral("Red"));
    EXPECT_EQ(F.Log, std::vector<std::string>{"commit"});
    QTest::keyClick(Combo->List(), Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(Combo->ListShown());
    // The first Esc closed the list and gave the focus back to the edit; it takes a second one,
    // sent there, to close the editor.
    EXPECT_EQ(F.Editor.Control(), Combo);
    EXPECT_EQ(F.Focused(), Combo->Edit());
    QTest::keyClick(Combo->Edit(), Qt::Key_Escape);
    Flush();
    EXPECT_EQ(F.Editor.Control(), nullptr);
    // As the list hangs on the viewport, deleting the box alone would not remove it; this checks
    // that it went too.
    EXPECT_EQ(F.View.viewport()->findChildren<QListWidget*>().size(), 0);
}

// The open list of a combo box field covers what the page shows under it
// (here a green stand-in for the check boxes of a form) with its white
// ground, inside a one-pixel frame as the list box field has.
TEST(FieldEditorTest, AComboBoxFieldsOpenListIsFramedAndHidesThePageUnderIt)
{
    FormFixture F;
    F.Kind = FieldEditorCombo;
    // Declared after the fixture, so it is destroyed first and leaves the viewport; the other way
    // round the viewport would delete an object on the stack.
    QWidget Behind(F.View.viewport());
    Behind.setGeometry(0, 0, 300, 300);
    Behind.setAutoFillBackground(true);
    QPalette Green = Behind.palette();
    Green.setColor(QPalette::Window, Qt::darkGreen);
    Behind.setPalette(Green);
    Behind.show();
    // Opened after Behind is in place: Qt stacks a new child above its older siblings, so the
    // control and its list lie over the green.
    F.OpenField(1);
    TSizeableComboBox* Combo = F.Editor.ComboBox();
    ASSERT_NE(Combo, nullptr);
    Combo->SetItems({QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    Combo->ShowList();
    ASSERT_TRUE(Combo->ListShown());
    // The list's parent is the viewport, so this geometry can be used to grab just that part of
    // it.
    const QRect At = Combo->List()->geometry();
    const QImage Shown = F.View.viewport()->grab(At).toImage();
    ASSERT_EQ(Shown.size() / Shown.devicePixelRatio(), At.size());
    const auto Pixel = [&](int X, int Y) {
        // On a scaled display the grabbed image has more pixels than the widget has units: at a
        // ratio of 2, X = 10 is read at column 20.
        return QColor(Shown.pixel(int(X * Shown.devicePixelRatio()), int(Y * Shown.devicePixelRatio())));
    };
    // The right half of every item is the list's white ground, the edges its frame.
    for (int Y = 2; Y < At.height() - 2; ++Y)
        EXPECT_EQ(Pixel(At.width() - 4, Y), QColor(Qt::white)) << "row " << Y;
    // Samples the middle of each edge. A colour that is neither the list's white nor the page's
    // green must be a frame.
    for (const QPoint Edge : {QPoint(At.width() / 2, 0), QPoint(At.width() / 2, At.height() - 1),
                              QPoint(0, At.height() / 2), QPoint(At.width() - 1, At.height() / 2)}) {
        const QColor Frame = Pixel(Edge.x(), Edge.y());
        EXPECT_NE(Frame, QColor(Qt::white)) << Edge.x() << "," << Edge.y();
        EXPECT_NE(Frame, QColor(Qt::darkGreen)) << Edge.x() << "," << Edge.y();
    }
}

TEST(FieldEditorTest, AListBoxCommitsItsChoiceAndHoveringFocusesTheControl)
{
    FormFixture F;
    F.Kind = FieldEditorList;
    F.OpenField(1);
    QListWidget* List = F.Editor.ListBox();
    ASSERT_NE(List, nullptr);
    List->addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Items are drawn in the list's viewport, and visualItemRect() is in its coordinates, so the
    // click goes there.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(1)).center());
    EXPECT_EQ(F.Log, std::vector<std::string>{"commit"});
    EXPECT_TRUE(List->item(1)->isSelected());

    // Moves the focus to the view so that the hover below has something to change.
    F.View.setFocus();
    ASSERT_FALSE(F.Editor.ControlFocused());
    SendMouse(List->viewport(), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(F.Editor.ControlFocused());
}

// Checks the way from a field's rectangle on the page to whole pixels, for each quarter turn, for
// both margins and for corners given in the wrong order. Unturned, x runs from 9.5 to 50.5 and y
// from 100 - 30.5 = 69.5 to 80.5. Left and bottom are cut to 9 and 80, top and right go up to 70
// and 51, which makes (9, 70, 42, 10).
TEST(FieldEditorTest, AFieldOnARotatedPageGetsTheNormalisedRectangle)
{
    // A page of 200 x 100 points at zoom 1, y downward; the field runs from
    // (10, 20) to (50, 30), widened by half a unit for a text editor.
    struct Case {
        int Rotation;
        QRect Expected;
    };
    const Case Cases[] = {
        {0, QRect(9, 70, 42, 10)},
        {1, QRect(19, 10, 12, 40)},
        {2, QRect(149, 20, 42, 10)},
        {3, QRect(69, 150, 12, 40)},
    };
    FormFixture F;
    for (const Case& C : Cases) {
        TGxPage Page;
        Page.SetPageBoxes(200, 100, 0, 0, 200, 100);
        Page.SetDeviceTransform(C.Rotation, false, 1, 1, true);
        F.Editor.Open(FieldEditorText, 0, {1, 1}, 1);
        // The corners come right before left, so they have to be put in order first. The point is
        // where the page starts in the view and is added to the result.
        F.Editor.PlaceOverField(Page, {50, 30, 10, 20}, QPoint(10, 5));
        EXPECT_EQ(F.Editor.FieldRect(), C.Expected.translated(10, 5)) << C.Rotation;
        EXPECT_EQ(F.Editor.Control()->geometry(), F.Editor.FieldRect()) << C.Rotation;
        // The width is that of the placed rectangle, so a quarter turn makes it 12 instead of 42.
        EXPECT_EQ(F.Editor.FieldWidth(), C.Expected.width());
    }
    // The overlay's margin is a unit and a half.
    TGxPage Page;
    Page.SetPageBoxes(200, 100, 0, 0, 200, 100);
    Page.SetDeviceTransform(1, false, 1, 1, true);
    F.Editor.Open(FieldEditorButton, 2, {1, 1}, 1);
    F.Editor.PlaceOverField(Page, {10, 20, 50, 30}, QPoint(0, 0));
    // Turned once, x runs from 20 - 1.5 = 18.5 to 31.5 and y from 8.5 to 51.5. The same rounding
    // gives 18 to 32 and 9 to 51, hence 14 x 42.
    EXPECT_EQ(F.Editor.FieldRect(), QRect(18, 9, 14, 42));

    struct Corners {
        GxDoubleRect Device;
        QRect Expected;
    };
    // In the first row, 3.1 and 10.7 become 3 and 11, a width of 8, while 5.2 and 20.9 become 5
    // and 20, a height of 15: the right edge goes up and the bottom one is cut.
    const Corners Table[] = {
        {{10.7, 20.9, 3.1, 5.2}, QRect(3, 5, 8, 15)},  // swapped corners
        {{5.0, 5.0, 5.2, 5.3}, QRect(5, 5, 1, 1)},     // below a pixel: one pixel
        {{-3.5, -2.5, 4.5, 2.5}, QRect(-3, -2, 8, 4)}, // left truncated, top rounded up at a half
    };
    for (const Corners& C : Table)
        EXPECT_EQ(FieldEditorRect(C.Device), C.Expected) << C.Device.X1;
}

// Renders the overlay on white and counts black pixels. The dots are the border pixels whose x + y
// is even, which gives eight on a 6 x 4 control; an empty size gives none.
TEST(TransparentControlTest, PaintsOnlyTheDotsOfItsFocusRectangle)
{
    Application();
    QWidget Parent;
    auto* Overlay = new TTransparentWinControl(&Parent);
    Overlay->resize(6, 4);
    const std::vector<QPoint> Expected = {{0, 0}, {2, 0}, {4, 0}, {5, 1}, {0, 2}, {1, 3}, {3, 3}, {5, 3}};
    EXPECT_EQ(Overlay->FocusDots(), Expected);
    EXPECT_TRUE(FocusRectDots(QSize(0, 3)).empty());
    for (const bool On : {false, true}) {
        Overlay->SetDrawFocused(On);
        QImage Image(6, 4, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::white);
        // DrawChildren alone leaves out the window background, which would otherwise cover the
        // white and hide whether the overlay is transparent.
        Overlay->render(&Image, QPoint(), QRegion(), QWidget::DrawChildren);
        int Black = 0;
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 6; ++X)
                Black += Image.pixel(X, Y) == qRgb(0, 0, 0);
        EXPECT_EQ(Black, On ? 8 : 0);
        EXPECT_EQ(Image.pixel(1, 0), qRgb(255, 255, 255));
        EXPECT_EQ(Image.pixel(2, 2), qRgb(255, 255, 255)); // the page shows through inside
    }
}

// A program that installs the view's cursors, shows a view and ends: 0 when
// the cursors were installed and the end went clean (no cursor outlived the
// application object into a window system that is gone).
[[noreturn]] void RunCursorProgram()
{
    // QApplication keeps a reference to argc and uses argv as long as it lives, so these are
    // static.
    static int Argc = 1;
    static char Name[] = "cursors";
    static char* Argv[] = {Name, nullptr};
    auto* App = new QApplication(Argc, Argv);
    LoadViewCursors();
    {
        // The block destroys the view before the application is deleted, as Qt requires of
        // widgets.
        TDocMView View;
        View.SetMouseTool(2);
        View.show();
    }
    // Asked while the application still exists. A bitmap shape means the cursor has a picture of
    // its own and is not one of the standard shapes.
    const bool Loaded = ViewCursor(CursorZoomIn).shape() == Qt::BitmapCursor;
    delete App;
    std::exit(Loaded ? 0 : 1);
}

// The program ends clean, also under the leak checker, which fails the exit
// code on a leak.
TEST(ViewCursorsDeathTest, GoWithTheApplication)
{
    // This style starts the test program anew for the child process, so RunCursorProgram can
    // create its own QApplication instead of inheriting the one from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCursorProgram(), testing::ExitedWithCode(0), "");
}

} // namespace
