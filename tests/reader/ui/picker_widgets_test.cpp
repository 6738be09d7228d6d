/*
 * Drives the opacity and colour dialogs as a user would, with clicks, scroll bars and swatch
 * commands, and checks that the other controls follow. The controls are found by object names that
 * are numbers, so those names are part of what is tested. The window class registry behind the
 * pickers gets a test of its own, which leaves it without the names it registered. Widget tests
 * call Application() first, because Qt cannot create a widget without a QApplication.
 */
#include "reader/ui/gx_alpha_dialog.h"
#include "reader/ui/gx_color_dialog.h"
#include "reader/ui/window_classes.h"

#include "qt_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace kstv;
using kestrova::test::Application;

// A missing child is recorded as a failure but does not stop the test, and the null pointer still
// goes back to the caller.
template <class T>
T* Child(QWidget& Parent, const char* Name)
{
    T* Found = Parent.findChild<T*>(Name);
    EXPECT_NE(Found, nullptr) << Name;
    return Found;
}

TEST(PickerRegistrationTest, TheEightClassesComeAndGoWithTheModule)
{
    const char* Names[] = {"GxAlphaDialogClass", "GxAlphaRainbowBtnClass", "GxAlphaBtnClass", "GxAlphaSampleClass",
                           "GxColorDialogClass", "GxRainbowBtnClass",      "GxColorBtnClass", "GxColorSampleClass"};
    RegisterAlphaPickerClasses();
    RegisterColorPickerClasses();
    for (const char* Name : Names)
        EXPECT_TRUE(IsWindowClassRegistered(Name)) << Name;
    EXPECT_TRUE(IsWindowClassRegistered("gxalphadialogclass")); // class names ignore case
    // The refused second registration must not leave an extra entry behind: one round of
    // unregistering below has to remove the name.
    EXPECT_FALSE(RegisterWindowClass("GxColorBtnClass"));       // no second registration
    UnregisterAlphaPickerClasses();
    UnregisterColorPickerClasses();
    for (const char* Name : Names)
        EXPECT_FALSE(IsWindowClassRegistered(Name)) << Name;
    EXPECT_FALSE(UnregisterWindowClass("GxColorBtnClass"));
}

TEST(AlphaPickerTest, RampSwatchesAndScrollBarAllSetTheValue)
{
    Application();
    GxAlphaDialog Dialog;
    Dialog.resize(400, 200);
    Dialog.show();
    // The click positions below come from the ramp's real size, which is settled once the window
    // is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    auto* Ramp = Child<QWidget>(Dialog, "700");
    auto* ReadOut = Child<QLineEdit>(Dialog, "701");
    auto* ScrollBar = Child<QScrollBar>(Dialog, "601");
    auto* Black = Child<GxPercentSwatch>(Dialog, "401");
    auto* Sample = Child<GxAlphaSample>(Dialog, "900");
    ASSERT_TRUE(Ramp && ReadOut && ScrollBar && Black && Sample);
    // Only the presence of these two is checked; Child() reports a missing one.
    for (const char* Name : {"402", "950"})
        Child<QWidget>(Dialog, Name);

    QTest::mouseClick(Ramp, Qt::LeftButton, {}, QPoint(0, Ramp->height() / 2));
    EXPECT_EQ(Dialog.Value(), 0);
    const int Middle = Ramp->width() / 2;
    QTest::mouseClick(Ramp, Qt::LeftButton, {}, QPoint(Middle, Ramp->height() / 2));
    // The expected value uses the width the layout gave, so the test does not depend on the style
    // or the font.
    EXPECT_EQ(Dialog.Value(), AlphaRampValue(Middle, Ramp->width()));
    EXPECT_EQ(ReadOut->text().toInt(), Dialog.Value());
    EXPECT_EQ(ScrollBar->value(), Dialog.Value());

    ScrollBar->setValue(200);
    EXPECT_EQ(Dialog.Value(), 200);
    EXPECT_EQ(ReadOut->text(), "200");

    // Command 150 is 50 percent, 127.5 rounded to 128, and the black swatch takes 255 - 128 = 127.
    Black->ChooseCommand(150);
    EXPECT_EQ(Dialog.Value(), 127);
    EXPECT_EQ(ScrollBar->value(), 127);
}

TEST(AlphaPickerTest, PreviewIsBlackAtZeroAndTheLetterOnWhiteAtFull)
{
    Application();
    GxAlphaSample Sample;
    Sample.resize(40, 40);
    Sample.SetValue(0);
    const QImage Dark = Sample.PreviewImage();
    for (int Y = 0; Y < Dark.height(); ++Y)
        for (int X = 0; X < Dark.width(); ++X)
            ASSERT_EQ(qGray(Dark.pixel(X, Y)), 0);
    Sample.SetValue(255);
    const QImage Full = Sample.PreviewImage();
    // The corner lies outside the letter, so it shows the white background alone. At value 51
    // below, the same pixel is white scaled to 51.
    EXPECT_EQ(Full.pixel(0, 0), qRgb(255, 255, 255));
    int Dark_ = 0;
    for (int Y = 0; Y < Full.height(); ++Y)
        for (int X = 0; X < Full.width(); ++X)
            Dark_ += qGray(Full.pixel(X, Y)) < 128 ? 1 : 0;
    EXPECT_GT(Dark_, 20) << "the letter shows";
    Sample.SetValue(51);
    EXPECT_EQ(qRed(Sample.PreviewImage().pixel(0, 0)), 51);
    Sample.SetValue(999);
    EXPECT_EQ(Sample.Value(), 255);
}

TEST(ColorPickerTest, HueBarScrollBarsAndUnderColorRemoval)
{
    Application();
    GxColorDialog Dialog;
    Dialog.resize(420, 420);
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    auto* Hue = Child<QWidget>(Dialog, "700");
    auto* Ucr = Child<QCheckBox>(Dialog, "901");
    ASSERT_TRUE(Hue && Ucr);
    // The names count up in the order of Color().Values: cyan, magenta, yellow, black, red, green,
    // blue and an eighth value. So 604 is the scroll bar of black and 705 the edit box of red.
    for (int I = 0; I < 8; ++I) {
        Child<QScrollBar>(Dialog, std::to_string(601 + I).c_str());
        Child<QLineEdit>(Dialog, std::to_string(701 + I).c_str());
        Child<QWidget>(Dialog, std::to_string(401 + I).c_str());
    }

    QTest::mouseClick(Hue, Qt::LeftButton, {}, QPoint(0, Hue->height() / 2));
    EXPECT_EQ(Dialog.Color().Values, (std::array<int, 8>{0, 255, 255, 0, 255, 0, 0, 0}));
    EXPECT_EQ(Child<QLineEdit>(Dialog, "702")->text(), "255");
    EXPECT_EQ(Child<QScrollBar>(Dialog, "605")->value(), 255);

    Ucr->setChecked(true);
    Dialog.PickRgb({200, 100, 50});
    EXPECT_EQ(Dialog.Color().Values, (std::array<int, 8>{0, 100, 150, 55, 200, 100, 50, 0}));

    // Black from its scroll bar: red, green and blue follow.
    Child<QScrollBar>(Dialog, "604")->setValue(155);
    // Red is 255 - 0 - 155 = 100. Green would be 255 - 100 - 155 = 0, using the cyan 0 and magenta
    // 100 left by the pick above.
    EXPECT_EQ(Dialog.Color().Values[4], 100);
    EXPECT_EQ(Dialog.Color().Values[5], 0);
    EXPECT_EQ(Child<QLineEdit>(Dialog, "705")->text(), "100");

    // A swatch's menu command sets its value.
    auto* Green = Child<GxPercentSwatch>(Dialog, "406");
    Green->ChooseCommand(300); // 95 % as a level
    EXPECT_EQ(Dialog.Color().Values[5], 242);
}

} // namespace
