// The arithmetic of the opacity and colour pickers, apart from their widgets.
// Every helper accepts any width, including 0 and widths too narrow to divide.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kstv {

// The grey level painted at column X of the opacity ramp: 255 / Width x X,
// rounded half up; 0 for a ramp without width.
int AlphaRampLevel(int X, int Width);
// The value a click at X picks: the level, with 1 and less taken as 0 and
// 253 and more as 255.
int AlphaRampValue(int X, int Width);

// The percentage menu: forty commands 105..300 in steps of 5, in four columns
// starting at 105, 155, 250 (counting down to 205) and 255.
std::array<int, 40> PercentMenuCommands();
bool PercentMenuStartsColumn(int Command);
// The last two digits of the command's percentage: "05" .. "00".
std::string PercentMenuCaption(int Command);
// The level a command gives: (n - 100) x 2.55 below 205, else (n - 205) x 2.55,
// rounded half up; the white swatch inverts it, and a command below 205
// inverts the result once more.
int PercentMenuLevel(int Command, bool WhiteSwatch);

struct PickerRgb {
    int Red = 0, Green = 0, Blue = 0;
    friend bool operator==(const PickerRgb&, const PickerRgb&) = default;
};

// The colour at column X of the hue bar: six segments of Width / 6 pixels,
// red to yellow, yellow to green, green to cyan, cyan to blue, blue to
// magenta, magenta to red, each stepping 255 / segment width per pixel; the
// width left over after six segments (all of a bar narrower than 6) is red.
PickerRgb HueBarColor(int X, int Width);

// The colour picker's eight values: cyan, magenta, yellow, black, red, green,
// blue and one more, each 0..255.
struct PickerColor {
    std::array<int, 8> Values{};
    int& Cyan() { return Values[0]; }
    int& Magenta() { return Values[1]; }
    int& Yellow() { return Values[2]; }
    int& Black() { return Values[3]; }
    int& Red() { return Values[4]; }
    int& Green() { return Values[5]; }
    int& Blue() { return Values[6]; }
};

// A picked red, green and blue: cyan, magenta and yellow become their
// complements; with under-colour removal black becomes the smallest of them
// and is taken off each (without it black stays as it was).
void SetPickedRgb(PickerColor& Color, PickerRgb Rgb, bool UnderColorRemoval);
// Red, green and blue from cyan, magenta, yellow and black: 255 - min(255, c + k).
void SetRgbFromCmyk(PickerColor& Color);

} // namespace kstv
