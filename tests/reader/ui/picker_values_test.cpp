#include "reader/ui/gx_picker_values.h"

#include <gtest/gtest.h>

namespace {

using namespace kstv;

TEST(PickerValuesTest, OpacityRamp)
{
    struct Case {
        int X, Width, Level, Value;
    };
    const Case Cases[] = {
        {0, 255, 0, 0},       {1, 255, 1, 0},       {2, 255, 2, 2},       {128, 255, 128, 128},
        {252, 255, 252, 252}, {253, 255, 253, 255}, {254, 255, 254, 255}, {50, 100, 128, 128}, // 127.5 rounds up
        {0, 0, 0, 0},         {10, 0, 0, 0},        {10, -5, 0, 0},       {300, 255, 255, 255},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(AlphaRampLevel(C.X, C.Width), C.Level) << C.X << "/" << C.Width;
        EXPECT_EQ(AlphaRampValue(C.X, C.Width), C.Value) << C.X << "/" << C.Width;
    }
}

TEST(PickerValuesTest, PercentMenu)
{
    const auto Commands = PercentMenuCommands();
    EXPECT_EQ(Commands.front(), 105);
    EXPECT_EQ(Commands[10], 155);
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
    const Case Cases[] = {
        {150, false, 255 - 128}, {150, true, 128}, // 50 x 2.55 = 127.5 rounds to 128
        {200, false, 0},         {200, true, 255}, {105, false, 255 - 13}, {255, false, 128},
        {255, true, 127},        {205, false, 0},  {205, true, 255},       {300, false, 242},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(PercentMenuLevel(C.Command, C.White), C.Level) << C.Command;
}

TEST(PickerValuesTest, HueBar)
{
    struct Case {
        int X, Width;
        PickerRgb Rgb;
    };
    const Case Cases[] = {
        {0, 60, {255, 0, 0}},  {5, 60, {255, 128, 0}},  {10, 60, {255, 255, 0}}, {15, 60, {127, 255, 0}},
        {20, 60, {0, 255, 0}}, {25, 60, {0, 255, 128}}, {30, 60, {0, 255, 255}}, {35, 60, {0, 127, 255}},
        {40, 60, {0, 0, 255}}, {45, 60, {128, 0, 255}}, {50, 60, {255, 0, 255}}, {59, 60, {255, 0, 25}},
        {62, 64, {255, 0, 0}},                      // the width left after six segments is red
        {3, 5, {255, 0, 0}},   {0, 0, {255, 0, 0}}, // too narrow to divide: red
        {-4, 60, {255, 0, 0}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(HueBarColor(C.X, C.Width), C.Rgb) << C.X << "/" << C.Width;
}

TEST(PickerValuesTest, RgbAndCmyk)
{
    PickerColor Color;
    Color.Black() = 40;
    SetPickedRgb(Color, {255, 128, 0}, false);
    EXPECT_EQ(Color.Values, (std::array<int, 8>{0, 127, 255, 40, 255, 128, 0, 0})); // black stays

    SetPickedRgb(Color, {200, 100, 50}, true);
    EXPECT_EQ(Color.Values, (std::array<int, 8>{0, 100, 150, 55, 200, 100, 50, 0}));
    SetRgbFromCmyk(Color);
    EXPECT_EQ(Color.Red(), 200);
    EXPECT_EQ(Color.Green(), 100);
    EXPECT_EQ(Color.Blue(), 50);

    Color.Cyan() = 250;
    Color.Black() = 100;
    SetRgbFromCmyk(Color);
    EXPECT_EQ(Color.Red(), 0); // within 0..255
}

} // namespace
