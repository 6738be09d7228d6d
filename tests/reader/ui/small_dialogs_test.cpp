// The small dialogs: fitting to the screen, the password prompt, the
// document properties' texts and the rotate dialog's request and digit filter.
#include "reader/ui/small_dialogs.h"

#include "qt_application.h"

#include "foundation/ui/translate_obj.h"
#include "support/row_name.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using kestrova::test::Application;

TScreenInfo Screen(int Width, int Height, double Dpi = 96)
{
    // The first rectangle is 30 pixels higher than the second, so centring on the wrong one shows:
    // a dialog 600 high sits at 69 in a height of 738, but would sit at 84 in 768.
    return {QRect(0, 0, Width, Height + 30), QRect(0, 0, Width, Height), Dpi};
}

TEST(FormAdjustmentTest, DialogsAreScaledAndCentredOnTheWorkArea)
{
    TScreenInfo Now = Screen(1024, 738);
    // Now is captured by reference, so assigning to it later changes what the screen source
    // returns.
    TFormAdjustment Fit([&] { return Now; });
    std::int32_t Top = 0, Left = 0;
    double Scale = 0;
    // It fits unscaled, so only the centring counts: (1024 - 800) / 2 = 112 and (738 - 600) / 2 =
    // 69.
    EXPECT_TRUE(Fit.FitRectCentered(QRect(0, 0, 800, 600), Top, Left, Scale, true, true));
    EXPECT_EQ(Left, 112);
    EXPECT_EQ(Top, 69);
    EXPECT_EQ(Scale, 1);
    // Twice as wide as the work area: half the size, centred.
    EXPECT_TRUE(Fit.FitRectCentered(QRect(0, 0, 2048, 600), Top, Left, Scale, true, true));
    // 1024 / 2048 = 0.5 applies to both sides, which leaves 1024 x 300: the full width, and the
    // height centred.
    EXPECT_EQ(Scale, 0.5);
    EXPECT_EQ(Left, 0);
    EXPECT_EQ(Top, (738 - 300) / 2);
    // Without Margin or Centre a dialog inside the area stays where it is.
    EXPECT_FALSE(Fit.FitRect(QRect(10, 20, 300, 200), Top, Left, Scale, true, false, false));
    EXPECT_EQ(Left, 10);

    // A screen of 120 pixels per inch: the coordinates grow once.
    Now = Screen(1024, 738, 120);
    TFormAdjustment HighDpi([&] { return Now; });
    // 120 / 96 = 1.25, so 400 x 200 becomes 500 x 250.
    EXPECT_TRUE(HighDpi.FitRectCentered(QRect(0, 0, 400, 200), Top, Left, Scale, true, true));
    EXPECT_EQ(Scale, 1.25);
    EXPECT_EQ(HighDpi.Resolution(), 120);
    // The next call passes the rectangle already grown to 500 x 250 and expects scale 1. Were the
    // factor applied again, a dialog would grow by a quarter each time it is fitted.
    HighDpi.UpdateScreenInfo();
    EXPECT_FALSE(HighDpi.FitRectCentered(QRect(10, 10, 500, 250), Top, Left, Scale, false, true));
    EXPECT_EQ(Scale, 1);
    // No primary monitor.
    Now.WorkArea = QRect();
    EXPECT_FALSE(HighDpi.FitRectCentered(QRect(10, 10, 500, 250), Top, Left, Scale, true, true));
}

namespace {

// One edit as the filter sees it: the text with the caret behind the last typed character, then
// what must be left. KeptCaret is Caret less the characters removed in front of it, so "1a2" with
// the caret at 2 becomes "12" with the caret at 1.
struct FilteredText {
    const char* Name;
    QString Typed;
    int Caret;
    QString Kept;
    int KeptCaret;
    bool Changed;
};

const FilteredText kFilteredTexts[] = {{"ALetterBetween", "1a2", 2, "12", 1, true},
                                       {"DigitsOnly", "12", 2, "12", 2, false},
                                       {"ALetterOnly", "x", 1, "", 0, true},
                                       {"ADashAtTheEnd", "4-", 2, "4", 1, true}};

class SmallDialogsDigitFilter : public ::testing::TestWithParam<FilteredText> {};

} // namespace

TEST_P(SmallDialogsDigitFilter, KeepsDigitsOnly)
{
    const FilteredText& Case = GetParam();
    QString Text = Case.Typed;
    int Caret = Case.Caret;
    // Text and Caret are both changed in place; the result tells whether a character was removed.
    EXPECT_EQ(FilterDigits(Text, Caret), Case.Changed);
    EXPECT_EQ(Text, Case.Kept);
    EXPECT_EQ(Caret, Case.KeptCaret);
}

INSTANTIATE_TEST_SUITE_P(Texts, SmallDialogsDigitFilter, ::testing::ValuesIn(kFilteredTexts),
                         kestrova::test::RowName());

TEST(SmallDialogsTest, TheRangeEditsKeepDigitsOnly)
{
    Application();
    TfrmRotate Dialog;
    // Choosing the page range enables the edit; a disabled line edit would ignore the keys.
    Dialog.RangeButtons[1]->setChecked(true);
    Dialog.edtRangeFrom->clear();
    // The keys go in one by one, so the letter is filtered out before the next digit arrives. If
    // the caret were lost on the way and went to the start, the result would be "21".
    QTest::keyClicks(Dialog.edtRangeFrom, "1");
    QTest::keyClicks(Dialog.edtRangeFrom, "a");
    QTest::keyClicks(Dialog.edtRangeFrom, "2");
    EXPECT_EQ(Dialog.edtRangeFrom->text(), "12");
}

TEST(SmallDialogsTest, ThePasswordPromptHidesTheTextAndReturnsItExactly)
{
    Application();
    TfrmInputDlg Dialog;
    Dialog.PasswordMode = true;
    Dialog.Prompt = "Enter the password";
    // exec() blocks, so the input is queued first and runs inside the dialog's own event loop. The
    // lambda uses EXPECT, which does not return early: the click at its end must be reached, or
    // exec() would never come back.
    QTimer::singleShot(0, &Dialog, [&] {
        QTest::keyClicks(Dialog.edtInput, " a secret ");
        EXPECT_EQ(Dialog.edtInput->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Dialog.lblInput->text(), "Enter the password");
        Dialog.btnOK->click();
    });
    ASSERT_EQ(Dialog.exec(), QDialog::Accepted);
    // The spaces at both ends are part of the password; a trimmed value would be a different one.
    EXPECT_EQ(Dialog.Value, " a secret ");
}

// Marks the date as valid whatever its fields hold, so an impossible month such as 13 gets past
// the flag and has to be caught by the check of the fields.
PowerDocDate Date(int Year, int Month, int Day, int Hour, int Minute, int Second, char Sign, int ZoneHours = 0,
                  int ZoneMinutes = 0)
{
    PowerDocDate D{};
    D.valid = 1;
    D.year = Year;
    D.month = std::uint8_t(Month);
    D.day = std::uint8_t(Day);
    D.hour = std::uint8_t(Hour);
    D.minute = std::uint8_t(Minute);
    D.second = std::uint8_t(Second);
    D.utSign = Sign;
    D.utHours = std::uint8_t(ZoneHours);
    D.utMinutes = std::uint8_t(ZoneMinutes);
    return D;
}

TEST(SmallDialogsTest, PropertiesShowSecurityPermissionsAndDatesInLocalTime)
{
    Application();
    foundation::TTranslateObjElPack Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    TfrmDocProp Dialog(nullptr, [] { return Screen(1024, 738); });
    Dialog.SetTranslator(&Translator);
    EXPECT_EQ(Dialog.windowTitle(), "Document Properties");
    TDocProperties P;
    P.FileName = u"a.pdf";
    P.Title = u"Title";
    P.PageCount = 12;
    P.Linearized = true;
    P.Revision = 4;
    P.KeyBits = 128;
    P.IsAES = 1;
    P.Permissions = 0x10000 | 8 | 16 | 32;
    P.CreationDate = Date(2024, 3, 5, 7, 8, 9, '+', 1, 0);
    P.ModDate = Date(2024, 3, 5, 6, 8, 9, 'Z');
    Dialog.LoadProperties(P);
    EXPECT_EQ(Dialog.RowText("lblFile"), "a.pdf");
    EXPECT_EQ(Dialog.RowText("edtTitle"), "Title");
    EXPECT_EQ(Dialog.RowText("lblPages"), "12");
    EXPECT_EQ(Dialog.RowText("lblFastWebView"), "Yes");
    EXPECT_EQ(Dialog.RowText("lblSecurityMethod"), "Password");
    // The trailing space is part of the row's text, so it has to stay in the comparison.
    EXPECT_EQ(Dialog.RowText("lblEncryptionLevel"), "128 AES ");
    EXPECT_EQ(Dialog.RowText("lblOpenPassword"), "Yes");
    EXPECT_EQ(Dialog.RowText("lblPermissionsPassword"), "No");
    EXPECT_EQ(Dialog.RowText("lblPrint"), "High Quality");
    EXPECT_EQ(Dialog.RowText("lblCopying"), "Allowed");
    EXPECT_EQ(Dialog.RowText("lblAssembly"), "Not Allowed");
    // 07:08:09 one hour east of UTC is 06:08:09 UTC.
    EXPECT_FALSE(Dialog.RowText("lblCreated").isEmpty());
    // Comparing the two rows with each other, not with a fixed text, keeps the test independent of
    // the machine's time zone. Two empty rows would be equal as well, hence the check before.
    EXPECT_EQ(Dialog.RowText("lblCreated"), Dialog.RowText("lblModified"));
    // Two ways to get no text: a month out of range in a date marked valid, and a zeroed date
    // whose valid flag is 0.
    EXPECT_EQ(TfrmDocProp::DateText(Date(2024, 13, 1, 0, 0, 0, 'Z')), "");
    EXPECT_EQ(TfrmDocProp::DateText(PowerDocDate{}), "");

    // Printing, as the print command allows it.
    const struct {
        std::int32_t Revision;
        std::uint32_t Word;
        const char* Print;
    } Prints[] = {{3, 8, "Allowed"},  {3, 0, "Not Allowed"},  {3, 16, "Allowed"},
                  {2, 16, "Allowed"}, {2, 8 | 16, "Allowed"}, {0, 0x3FC, "Allowed"}};
    // The same dialog and the same P are loaded again for each case, so every load must replace
    // the row texts of the one before. With revision 3 either 8 or 16 is enough to allow printing;
    // with revision 2 both together still read "Allowed", not "High Quality".
    for (const auto& Case : Prints) {
        P.Revision = Case.Revision;
        P.Permissions = Case.Word;
        Dialog.LoadProperties(P);
        if (Case.Revision == 0) {
            EXPECT_EQ(Dialog.RowText("lblSecurityMethod"), "No Security");
        }
        EXPECT_EQ(Dialog.RowText("lblPrint"), Case.Print) << Case.Revision << " " << Case.Word;
    }
    // Depends on the revision 0 case being the last in Prints. P still has KeyBits 128 and IsAES 1
    // here, so it is the revision alone that turns the row to "No Encryption".
    EXPECT_EQ(Dialog.RowText("lblEncryptionLevel"), "No Encryption");
    // Shown: two tabs and read-only edits.
    Dialog.show();
    EXPECT_TRUE(Dialog.pagesProperties->isTabVisible(0));
    EXPECT_TRUE(Dialog.pagesProperties->isTabVisible(1));
    // isTabVisible() is also false for an index without a tab, so this holds whether the third
    // page is hidden or absent.
    EXPECT_FALSE(Dialog.pagesProperties->isTabVisible(2));
    EXPECT_TRUE(Dialog.findChild<QLineEdit*>("edtKeywords")->isReadOnly());
}

TEST(SmallDialogsTest, TheRotateDialogFillsItsRequest)
{
    Application();
    foundation::TTranslateObjElPack Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    TfrmRotate Dialog(nullptr, [] { return Screen(1024, 738); });
    Dialog.SetTranslator(&Translator);
    // Read before LoadRotateInfo, so these are the dialog's own defaults: the current page is
    // chosen and the range edit is disabled.
    EXPECT_EQ(Dialog.cboxDirection->itemText(1), "Counterclockwise");
    EXPECT_EQ(Dialog.RangeButtons[2]->text(), "Current Page");
    EXPECT_TRUE(Dialog.RangeButtons[2]->isChecked());
    EXPECT_FALSE(Dialog.edtRangeFrom->isEnabled());
    TRotateInfo Info;
    Info.RangeKind = RotatePageRange;
    Info.FirstPage = 2;
    // Zero lies below MinPage and stands for an open end: loading replaces it with MaxPage, so the
    // edit shows 9.
    Info.LastPage = 0;
    Info.MinPage = 1;
    Info.MaxPage = 9;
    Info.Direction = RotateHalfTurn;
    Dialog.LoadRotateInfo(Info);
    EXPECT_EQ(Dialog.edtRangeFrom->text(), "2");
    EXPECT_EQ(Dialog.edtRangeTo->text(), "9"); // the last page
    EXPECT_EQ(Dialog.cboxDirection->currentIndex(), 2);
    // Queued before exec() for the same reason as in the password test: it has to run while the
    // dialog is open, and it must end with the click.
    QTimer::singleShot(0, &Dialog, [&] {
        EXPECT_EQ(Dialog.windowTitle(), "Rotate Pages");
        Dialog.edtRangeTo->setText("7");
        Dialog.EvenOddButtons[2]->setChecked(true);
        Dialog.btnOk->click();
    });
    ASSERT_EQ(Dialog.exec(), QDialog::Accepted);
    const TRotateInfo& Out = Dialog.GetRotateInfo();
    EXPECT_EQ(Out.RangeKind, RotatePageRange);
    EXPECT_EQ(Out.Direction, RotateHalfTurn);
    EXPECT_EQ(Out.PageParity, ParityOddPages);
    // The range comes back already narrowed to the chosen parity: 2 is even, so the start moves up
    // to 3, while 7 is odd and stays.
    EXPECT_EQ(Out.FirstPage, 3); // odd pages of 2..7
    EXPECT_EQ(Out.LastPage, 7);
}

} // namespace
