/*
 * Checks the arithmetic behind the opacity and colour pickers without creating a widget. Two
 * tables of points drive parameterised tests that turn a position on a bar and the bar's width
 * into a level or a colour. The plain tests cover the percent menu's command numbers and the
 * conversion between RGB and CMYK. That last test carries one colour from step to step, so the
 * order of its steps matters.
 */
#include "reader/ui/gx_picker_values.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;

namespace {

struct RampPoint {
    const char* Name;
    int X, Width, Level, Value;
};

// The level is X * 255 / Width, rounded and held to 0..255. The value also snaps near the ends:
// level 1 becomes 0, and 253 and 254 become 255.
const RampPoint kRampPoints[] = {
    {"Start", 0, 255, 0, 0},
    {"One", 1, 255, 1, 0},
    {"Two", 2, 255, 2, 2},
    {"Middle", 128, 255, 128, 128},
    {"LastBeforeOpaque", 252, 255, 252, 252},
    {"FirstOpaque", 253, 255, 253, 255},
    {"Opaque", 254, 255, 254, 255},
    {"HalfOfANarrowRamp", 50, 100, 128, 128}, // 127.5 rounds up
    {"NoWidth", 0, 0, 0, 0},
    {"NoWidthInside", 10, 0, 0, 0},
    {"NegativeWidth", 10, -5, 0, 0},
    {"BeyondTheEnd", 300, 255, 255, 255},
};

class PickerOpacityRamp : public ::testing::TestWithParam<RampPoint> {};

} // namespace

TEST_P(PickerOpacityRamp, LevelAndValue)
{
    const RampPoint& C = GetParam();
    EXPECT_EQ(AlphaRampLevel(C.X, C.Width), C.Level) << C.X << "/" << C.Width;
    EXPECT_EQ(AlphaRampValue(C.X, C.Width), C.Value) << C.X << "/" << C.Width;
}

INSTANTIATE_TEST_SUITE_P(Points, PickerOpacityRamp, ::testing::ValuesIn(kRampPoints), kestrova::test::RowName());

TEST(PickerValuesTest, PercentMenu)
{
    const auto Commands = PercentMenuCommands();
    EXPECT_EQ(Commands.front(), 105);
    EXPECT_EQ(Commands[10], 155);
    // The third column runs backwards, from 250 at index 20 down to 205 here.
    EXPECT_EQ(Commands[20], 250);
    EXPECT_EQ(Commands[29], 205);
    EXPECT_EQ(Commands[30], 255);
    EXPECT_EQ(Commands.back(), 300);
    int Columns = 0;
    for (const int C : Commands)
        Columns += PercentMenuStartsColumn(C) ? 1 : 0;
    EXPECT_EQ(Columns, 4);
    EXPECT_EQ(PercentMenuCaption(105), "05");
    EXPECT_EQ(PercentMenuCaption(200), "00");
    EXPECT_EQ(PercentMenuCaption(250), "45");
    EXPECT_EQ(PercentMenuCaption(205), "00");
    EXPECT_EQ(PercentMenuCaption(300), "95");

    struct Case {
        int Command;
        bool White;
        int Level;
    };
    // Commands up to 200 mean the number less 100 as a percentage, those from 205 the number less
    // 205, with black and white swapped. So 105 on black gives 255 - 13 = 242 (5 x 2.55 = 12.75),
    // and 300 on black gives 95 x 2.55 = 242.
    const Case Cases[] = {
        {150, false, 255 - 128}, {150, true, 128}, // 50 x 2.55 = 127.5 rounds to 128
        {200, false, 0},         {200, true, 255}, {105, false, 255 - 13}, {255, false, 128},
        {255, true, 127},        {205, false, 0},  {205, true, 255},       {300, false, 242},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(PercentMenuLevel(C.Command, C.White), C.Level) << C.Command;
}

namespace {

struct HuePoint {
    const char* Name;
    int X, Width;
    PickerRgb Rgb;
};

// A width of 60 makes six segments of 10, and one channel rises or falls in each. At 59 blue has
// fallen by 9 x 25.5 = 229.5, rounded to 230, which leaves 25.
const HuePoint kHuePoints[] = {
    {"Red", 0, 60, {255, 0, 0}},
    {"Orange", 5, 60, {255, 128, 0}},
    {"Yellow", 10, 60, {255, 255, 0}},
    {"YellowGreen", 15, 60, {127, 255, 0}},
    {"Green", 20, 60, {0, 255, 0}},
    {"SpringGreen", 25, 60, {0, 255, 128}},
    {"Cyan", 30, 60, {0, 255, 255}},
    {"Azure", 35, 60, {0, 127, 255}},
    {"Blue", 40, 60, {0, 0, 255}},
    {"Violet", 45, 60, {128, 0, 255}},
    {"Magenta", 50, 60, {255, 0, 255}},
    {"NearlyRed", 59, 60, {255, 0, 25}},
    {"TheWidthLeftOver", 62, 64, {255, 0, 0}}, // the width left after six segments is red
    {"TooNarrowToDivide", 3, 5, {255, 0, 0}},
    {"NoWidth", 0, 0, {255, 0, 0}}, // too narrow to divide: red
    {"BeforeTheStart", -4, 60, {255, 0, 0}},
};

class PickerHueBar : public ::testing::TestWithParam<HuePoint> {};

} // namespace

TEST_P(PickerHueBar, ColourAt)
{
    const HuePoint& C = GetParam();
    EXPECT_EQ(HueBarColor(C.X, C.Width), C.Rgb) << C.X << "/" << C.Width;
}

INSTANTIATE_TEST_SUITE_P(Points, PickerHueBar, ::testing::ValuesIn(kHuePoints), kestrova::test::RowName());

TEST(PickerValuesTest, RgbAndCmyk)
{
    PickerColor Color;
    Color.Black() = 40;
    SetPickedRgb(Color, {255, 128, 0}, false);
    EXPECT_EQ(Color.Values, (std::array<int, 8>{0, 127, 255, 40, 255, 128, 0, 0})); // black stays

    // With black generation on, the common part of 55, 155 and 205 moves into black: 55, leaving
    // 0, 100 and 150.
    SetPickedRgb(Color, {200, 100, 50}, true);
    EXPECT_EQ(Color.Values, (std::array<int, 8>{0, 100, 150, 55, 200, 100, 50, 0}));
    SetRgbFromCmyk(Color);
    EXPECT_EQ(Color.Red(), 200);
    EXPECT_EQ(Color.Green(), 100);
    EXPECT_EQ(Color.Blue(), 50);

    Color.Cyan() = 250;
    Color.Black() = 100;
    // Red would be 255 - 250 - 100 = -95.
    SetRgbFromCmyk(Color);
    EXPECT_EQ(Color.Red(), 0); // within 0..255
}

} // namespace
