/*
 * Tests the message box in two ways: as a form built directly and inspected without being shown,
 * and as a modal dialog run through WideMessageDlgPosEx. A modal run blocks its caller, so
 * RunMessageBox queues a callback that inspects and ends the box from inside its event loop, then
 * hands back the modal result. One table of button sets drives the parameterised tests of order,
 * default, cancel and key answers; the other tests cover captions, clipboard text, layout,
 * mirroring, position and help. Widgets need a QApplication, so EnsureQtApplication has to run
 * before the first form is built.
 */
#include "foundation/ui/message_form.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/ui/application_help.h"
#include "qt_test_application.h"

namespace foundation {
namespace {

using B = TMsgDlgBtn;

// Runs WideMessageDlgPosEx and lets Act work on the box once it is shown.
int RunMessageBox(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                  const std::function<void(TTntMessageForm*)>& act, int x = -1, int y = -1, int helpCtx = 0)
{
    kestrova::test::EnsureQtApplication();
    bool acted = false;
    // The zero timer fires once an event loop runs, which here is the modal loop of the call
    // below. The captured references are valid only until this function returns.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTntMessageForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        acted = true;
        // act has to end the box by a click, a key or close(); otherwise the modal call never
        // returns and the test hangs.
        act(form);
    });
    const int result = WideMessageDlgPosEx(msg, type, buttons, helpCtx, x, y, QString(), nullptr);
    EXPECT_TRUE(acted) << "the box was not shown modally";
    return result;
}

// Follows the form's child list, not the x coordinates, so it reads left to right only while the
// form creates its buttons in that order.
QStringList ButtonNames(const TTntMessageForm& form)
{
    QStringList names;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        names << b->objectName();
    return names;
}

// One row per button set. names must list every button, since the click test walks it, and its
// first entry must close the box, since that test uses it to get out after Help.
struct ButtonSetCase {
    const char* label;
    TMsgDlgButtons buttons;
    QStringList names;         // left to right
    const char* defaultButton; // nullptr: none
    const char* cancelButton;  // nullptr: none
    int enterResult;           // what Enter answers; -1: no default button, not checked
    int escapeResult;          // what Escape answers; -1: nothing, the box stays open
};

// The default is OK, Yes or Retry, whichever the set holds. Escape goes to Cancel, failing that to
// No, and failing that to OK. The order within the braces must not matter: YesAllNoAllCancel is
// listed scrambled and still expects Yes first.
const ButtonSetCase kButtonSets[] = {
    {"OK", {B::OK}, {"OK"}, "OK", "OK", mrOk, mrOk},
    {"OKCancel", {B::OK, B::Cancel}, {"OK", "Cancel"}, "OK", "Cancel", mrOk, mrCancel},
    {"YesNo", {B::Yes, B::No}, {"Yes", "No"}, "Yes", "No", mrYes, mrNo},
    {"YesNoCancel", {B::Yes, B::No, B::Cancel}, {"Yes", "No", "Cancel"}, "Yes", "Cancel", mrYes, mrCancel},
    {"AbortRetryIgnore", {B::Abort, B::Retry, B::Ignore}, {"Abort", "Retry", "Ignore"}, "Retry", nullptr, mrRetry, -1},
    {"RetryCancel", {B::Retry, B::Cancel}, {"Cancel", "Retry"}, "Retry", "Cancel", mrRetry, mrCancel},
    {"AbortIgnore", {B::Abort, B::Ignore}, {"Abort", "Ignore"}, nullptr, nullptr, -1, -1},
    {"YesAllNoAllCancel",
     {B::Cancel, B::YesToAll, B::NoToAll, B::No, B::Yes},
     {"Yes", "No", "Cancel", "NoToAll", "YesToAll"},
     "Yes",
     "Cancel",
     mrYes,
     mrCancel},
    {"OKHelp", {B::Help, B::OK}, {"OK", "Help"}, "OK", "OK", mrOk, mrOk},
    {"AllNo", {B::All, B::No}, {"No", "All"}, nullptr, "No", -1, mrNo},
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages in
// place of the raw bytes.
void PrintTo(const ButtonSetCase& c, std::ostream* os) { *os << c.label; }

class ButtonSetTest : public ::testing::TestWithParam<ButtonSetCase> {};

TEST_P(ButtonSetTest, ButtonsInTableOrderWithDefaultAndCancel)
{
    kestrova::test::EnsureQtApplication();
    const ButtonSetCase& c = GetParam();
    TTntMessageForm form(QStringLiteral("Message"), TMsgDlgType::Confirmation, c.buttons, nullptr);
    EXPECT_EQ(ButtonNames(form), c.names);
    // A missing button and a nullptr in the table both become a null QString, so they compare
    // equal, while a button on one side only fails.
    EXPECT_EQ(form.DefaultButton() ? form.DefaultButton()->objectName() : QString(),
              c.defaultButton ? QString::fromLatin1(c.defaultButton) : QString());
    EXPECT_EQ(form.CancelButton() ? form.CancelButton()->objectName() : QString(),
              c.cancelButton ? QString::fromLatin1(c.cancelButton) : QString());
    // Qt's own default flag must agree with DefaultButton(): set on the named button alone, or on
    // none when the row has nullptr.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        EXPECT_EQ(b->isDefault(), c.defaultButton && b->objectName() == QLatin1String(c.defaultButton))
            << b->objectName().toStdString();
}

TEST_P(ButtonSetTest, EnterAndEscapeAnswerWithTheDefaultAndCancelResults)
{
    const ButtonSetCase& c = GetParam();
    // A key that no button answers leaves the box open; closing it then
    // answers mrCancel, as closing any modal form does.
    bool openAfterKey = false;
    // key is copied into the inner lambda because the outer call has returned by the time the box
    // opens; openAfterKey has to stay a reference to carry the answer out.
    const auto pressThenClose = [&](Qt::Key key) {
        return [&, key](TTntMessageForm* form) {
            QTest::keyClick(form, key);
            openAfterKey = form->isVisible();
            if (openAfterKey)
                form->close();
        };
    };
    // Rows without a default button, AbortIgnore and AllNo, skip the Enter part.
    if (c.enterResult >= 0) {
        EXPECT_EQ(RunMessageBox("Enter", TMsgDlgType::Warning, c.buttons, pressThenClose(Qt::Key_Return)),
                  c.enterResult);
        EXPECT_FALSE(openAfterKey);
    }
    const int escape = RunMessageBox("Escape", TMsgDlgType::Warning, c.buttons, pressThenClose(Qt::Key_Escape));
    // For AbortRetryIgnore escapeResult is -1, so the box must still be open after Escape, and the
    // expected answer is the mrCancel produced by close().
    EXPECT_EQ(openAfterKey, c.escapeResult < 0);
    EXPECT_EQ(escape, c.escapeResult >= 0 ? c.escapeResult : mrCancel);
}

TEST_P(ButtonSetTest, EveryButtonAnswersItsModalResult)
{
    const ButtonSetCase& c = GetParam();
    for (const QString& name : c.names) {
        // The expected result is looked up by object name in MessageButtonInfo, so this checks
        // that a click delivers the table's value, not that the value itself is right.
        int expected = -1;
        for (int i = 0; i < MsgDlgBtnCount; ++i)
            if (name == QLatin1String(MessageButtonInfo(static_cast<B>(i)).Name))
                expected = MessageButtonInfo(static_cast<B>(i)).ModalResult;
        bool stillOpen = false;
        const int result = RunMessageBox("Click", TMsgDlgType::Information, c.buttons, [&](TTntMessageForm* form) {
            form->findChild<QPushButton*>(name)->click();
            // Help answers nothing and keeps the box open.
            stillOpen = form->isVisible();
            // A second click is needed to leave the modal loop; for OKHelp the first name is OK.
            // stillOpen was read before it, so it still describes the first click.
            if (stillOpen)
                form->findChild<QPushButton*>(c.names.first())->click();
        });
        if (expected == mrNone) {
            EXPECT_TRUE(stillOpen) << name.toStdString();
        } else {
            EXPECT_FALSE(stillOpen) << name.toStdString();
            EXPECT_EQ(result, expected) << name.toStdString();
        }
    }
}

// The label becomes part of the test name, so labels must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(MessageForm, ButtonSetTest, ::testing::ValuesIn(kButtonSets),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MessageForm, CaptionsWithoutTranslator)
{
    kestrova::test::EnsureQtApplication();
    // The Custom type takes its caption from the application's display name, so a known one is set
    // here and reset at the end, as it is shared by the whole process.
    QApplication::setApplicationDisplayName(QStringLiteral("Kestrova Reader"));
    const std::pair<TMsgDlgType, const char*> types[] = {
        {TMsgDlgType::Warning, "Warning"},         {TMsgDlgType::Error, "Error"},
        {TMsgDlgType::Information, "Information"}, {TMsgDlgType::Confirmation, "Confirm"},
        {TMsgDlgType::Custom, "Kestrova Reader"},
    };
    for (const auto& [type, caption] : types)
        EXPECT_EQ(GetMessageCaption(type, nullptr), QString::fromLatin1(caption));
    // Indexed by the numeric value of TMsgDlgBtn, so the order must follow the enum and there must
    // be MsgDlgBtnCount entries.
    const char* const buttons[] = {"&Yes",    "&No",  "OK",         "Cancel",      "&Abort", "&Retry",
                                   "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help"};
    for (int i = 0; i < MsgDlgBtnCount; ++i)
        EXPECT_EQ(GetButtonCaption(static_cast<B>(i), nullptr), QString::fromLatin1(buttons[i]));
    QApplication::setApplicationDisplayName(QString());
}

TEST(MessageForm, UnknownTypeOrButtonRaisesTheFixedMessages)
{
    // Turns the exception text into a comparable value. Only std::logic_error and its subclasses
    // are caught; any other exception escapes and fails the test.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::logic_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // The values tried lie just outside both ends of each range: 5 and 11 follow the last type and
    // button, -1 precedes the first.
    EXPECT_EQ(message([] { GetMessageCaption(static_cast<TMsgDlgType>(5), nullptr); }),
              "Unexpected MsgType in GetMessageCaption.");
    EXPECT_EQ(message([] { GetMessageCaption(static_cast<TMsgDlgType>(-1), nullptr); }),
              "Unexpected MsgType in GetMessageCaption.");
    EXPECT_EQ(message([] { GetButtonCaption(static_cast<B>(11), nullptr); }),
              "Unexpected MsgDlgBtn in GetButtonCaption.");
    EXPECT_EQ(message([] { GetButtonCaption(static_cast<B>(-1), nullptr); }),
              "Unexpected MsgDlgBtn in GetButtonCaption.");
}

TEST(MessageForm, CtrlCCopiesCaptionTextAndButtonsBetweenDashedLines)
{
    kestrova::test::EnsureQtApplication();
    TTntMessageForm form(QStringLiteral("Overwrite this file?"), TMsgDlgType::Confirmation, {B::Yes, B::No, B::NoToAll},
                         nullptr);
    // Cleared first so that text left from earlier cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    const QString dashes(27, QLatin1Char('-'));
    // Each button caption loses its ampersand and is followed by three spaces, the last one
    // included: "N&o to All" gives "No to All   ".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dashes + "\nConfirm\n" + dashes + "\nOverwrite this file?\n" +
                                                        dashes + "\nYes   No   No to All   \n" + dashes + "\n");
    // Ctrl+C does not answer the box.
    EXPECT_EQ(form.result(), 0);
}

TEST(MessageForm, LayoutFollowsTheFontsAverageCharacter)
{
    kestrova::test::EnsureQtApplication();
    // A long caption widens every button; a long text widens the box.
    const QString msg = QString(400, QLatin1Char('w')).replace(QRegularExpression("(w{20})"), "\\1 ");
    // msg now holds 20 groups of 20 letters, each followed by a space, which gives the label
    // places to wrap. The form is never shown, so its geometry must be final after construction.
    TTntMessageForm form(msg, TMsgDlgType::Error, {B::Yes, B::YesToAll, B::Cancel}, nullptr);
    const QFontMetrics fm(form.font());
    EXPECT_EQ(form.font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // The longest caption of the three, measured without its ampersand, sets a lower bound for the
    // width all the buttons share.
    const int widest = fm.horizontalAdvance(QStringLiteral("Yes to All")) + 8;
    for (QPushButton* b : buttons) {
        EXPECT_EQ(b->width(), buttons.first()->width());
        EXPECT_GE(b->width(), widest);
        EXPECT_EQ(b->y(), buttons.first()->y());
    }
    // The row is centred and kept in order with equal gaps.
    const int left = buttons.first()->x();
    // QRect::right() is x + width - 1, hence the extra 1. In a form 400 wide, a button at 300 with
    // width 75 has right() 374 and leaves 25 pixels.
    const int right = form.width() - buttons.last()->geometry().right() - 1;
    // An odd remainder cannot be split evenly, so the margins may differ by one pixel.
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_EQ(buttons[1]->x() - buttons[0]->geometry().right(), buttons[2]->x() - buttons[1]->geometry().right());

    QLabel* image = form.findChild<QLabel*>(QStringLiteral("Image"));
    QLabel* message = form.findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(image && message);
    EXPECT_EQ(image->size(), QSize(32, 32));
    // The x value is compared with itself, so this checks only that icon and text share their top
    // edge.
    EXPECT_EQ(image->pos(), QPoint(image->x(), message->y()));
    EXPECT_GT(message->x(), image->geometry().right());
    // The text wraps within half the screen.
    EXPECT_LE(message->width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
    // Taller than one line of text proves that the message did wrap.
    EXPECT_GT(message->height(), fm.height());
    EXPECT_GT(buttons.first()->y(), message->geometry().bottom());
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Error"));
}

TEST(MessageForm, CustomTypeHasNoIcon)
{
    kestrova::test::EnsureQtApplication();
    TTntMessageForm form(QStringLiteral("Text"), TMsgDlgType::Custom, {B::OK}, nullptr);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    const QLabel* message = form.findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(message);
    EXPECT_LT(message->x(), 32); // no room kept for an icon
}

TEST(MessageForm, RightToLeftMirrorsIconAndText)
{
    kestrova::test::EnsureQtApplication();
    TTntMessageForm ltr(QStringLiteral("Text"), TMsgDlgType::Warning, {B::OK}, nullptr);
    // The layout direction is global to the application and must be set before rtl is built; it is
    // put back at once so later tests are unaffected.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    TTntMessageForm rtl(QStringLiteral("Text"), TMsgDlgType::Warning, {B::OK}, nullptr);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // The mirror formula below uses one width for both forms, so it holds only if their sizes
    // match.
    ASSERT_EQ(ltr.size(), rtl.size());
    const int width = ltr.width();
    for (const char* name : {"Image", "Message"}) {
        const QWidget* l = ltr.findChild<QWidget*>(QLatin1String(name));
        const QWidget* r = rtl.findChild<QWidget*>(QLatin1String(name));
        // With a width of 200, an icon at x 10 that is 32 wide must move to 200 - 10 - 32 = 158.
        EXPECT_EQ(r->x(), width - l->x() - l->width()) << name;
        EXPECT_EQ(r->y(), l->y()) << name;
    }
}

TEST(MessageForm, PositionFromArgumentsOrCentred)
{
    // The comma expression creates the application before primaryScreen() is asked, within a
    // single initialiser.
    const QRect screen = (kestrova::test::EnsureQtApplication(), QGuiApplication::primaryScreen()->geometry());
    QPoint at;
    QSize size;
    // Position and size are read while the box is open, then the click on OK ends it; each run
    // overwrites both values.
    const auto where = [&](TTntMessageForm* form) {
        at = form->pos();
        size = form->size();
        form->DefaultButton()->click();
    };
    RunMessageBox("Here", TMsgDlgType::Information, {B::OK}, where, 17, 23);
    EXPECT_EQ(at, QPoint(17, 23));
    RunMessageBox("Centred", TMsgDlgType::Information, {B::OK}, where);
    // On a 1024 by 768 screen a box of 200 by 100 lands at (412, 334).
    EXPECT_EQ(at, QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2));
    // -1 centres its own axis only, so x stays at 5 while y is computed.
    RunMessageBox("Only X", TMsgDlgType::Information, {B::OK}, where, 5, -1);
    EXPECT_EQ(at, QPoint(5, (screen.height() - size.height()) / 2));
}

TEST(MessageForm, HelpShowsTheApplicationsHelpForTheContext)
{
    int context = -1;
    SetApplicationHelpHandler([&](int ctx, const QString&) { context = ctx; });
    const int result = RunMessageBox(
        "Help", TMsgDlgType::Information, {B::OK, B::Help},
        [](TTntMessageForm* form) {
            // Help leaves the box open, so the same callback can go on to click OK, which supplies
            // the mrOk checked below.
            form->findChild<QPushButton*>(QStringLiteral("Help"))->click();
            form->DefaultButton()->click();
        },
        -1, -1, 4711);
    // The handler refers to the local context, so it must be removed before this test returns.
    SetApplicationHelpHandler(nullptr);
    EXPECT_EQ(context, 4711);
    EXPECT_EQ(result, mrOk);
}

} // namespace
} // namespace foundation
