/*
 * Turns mouse columns and menu commands into levels from 0 to 255 and converts between the two
 * halves of PickerColor. The functions hold no state, and they round through RoundedQuotient and
 * limit through Byte, so out-of-range columns still give valid levels.
 */
#include "reader/ui/gx_picker_values.h"

#include <algorithm>

namespace kstv {

namespace {

// Numerator / Denominator rounded half up, in integers so that 127.5 is
// exactly half (Denominator > 0).
int RoundedQuotient(long long Numerator, long long Denominator)
{
    // Adding half the divisor before dividing rounds to nearest: 255 / 2 becomes 512 / 4 = 128.
    // C++ division truncates towards zero, so a negative remainder needs one less to round down:
    // -255 / 100 becomes -410 / 200 = -2, corrected to -3.
    const long long Twice = 2 * Numerator + Denominator;
    const long long Quotient = Twice / (2 * Denominator);
    return static_cast<int>(Twice % (2 * Denominator) < 0 ? Quotient - 1 : Quotient);
}
int Byte(int X) { return std::clamp(X, 0, 255); }

} // namespace

int AlphaRampLevel(int X, int Width)
{
    if (Width <= 0)
        return 0;
    return Byte(RoundedQuotient(255LL * X, Width));
}

int AlphaRampValue(int X, int Width)
{
    const int Level = AlphaRampLevel(X, Width);
    // Snapping makes the exact ends easy to hit. On a ramp 200 wide, X = 1 has level 1 and gives
    // 0, and X = 199 has level 254 and gives 255.
    if (Level <= 1)
        return 0;
    if (Level >= 253)
        return 255;
    return Level;
}

std::array<int, 40> PercentMenuCommands()
{
    std::array<int, 40> Commands{};
    std::size_t I = 0;
    for (int N = 105; N <= 200; N += 5)
        Commands[I++] = N;
    // This run counts down, so the third column starts at 250. The runs hold 20, 10 and 10
    // commands and fill the array exactly.
    for (int N = 250; N >= 205; N -= 5)
        Commands[I++] = N;
    for (int N = 255; N <= 300; N += 5)
        Commands[I++] = N;
    return Commands;
}

bool PercentMenuStartsColumn(int Command)
{
    return Command == 105 || Command == 155 || Command == 250 || Command == 255;
}

std::string PercentMenuCaption(int Command)
{
    // The remainder keeps two digits: 105 gives "05", 200 gives "00" and 300 gives "95".
    const int Percent = (Command < 205 ? Command - 100 : Command - 205) % 100;
    return std::string(1, static_cast<char>('0' + Percent / 10)) + static_cast<char>('0' + Percent % 10);
}

int PercentMenuLevel(int Command, bool WhiteSwatch)
{
    // Command 150 is 50 percent, 127.5 rounded to 128; the inversion below 205 makes it 127, or
    // 128 for the white swatch. Command 250 is 45 percent and gives 115, or 140 for white.
    int Level = Byte(RoundedQuotient((Command < 205 ? Command - 100 : Command - 205) * 255LL, 100));
    if (WhiteSwatch)
        Level = 255 - Level;
    if (Command < 205)
        Level = 255 - Level;
    return Level;
}

PickerRgb HueBarColor(int X, int Width)
{
    const int Segment = Width / 6;
    if (Segment <= 0 || X < 0 || X >= 6 * Segment)
        return {255, 0, 0};
    // With Width 96 a segment is 16 pixels, so X = 24 is 8 pixels into segment 1: Step is 128 and
    // the colour {127, 255, 0}.
    const int Step = Byte(RoundedQuotient(255LL * (X % Segment), Segment));
    switch (X / Segment) {
    case 0: return {255, Step, 0};
    case 1: return {255 - Step, 255, 0};
    case 2: return {0, 255, Step};
    case 3: return {0, 255 - Step, 255};
    case 4: return {Step, 0, 255};
    default: return {255, 0, 255 - Step};
    }
}

void SetPickedRgb(PickerColor& Color, PickerRgb Rgb, bool UnderColorRemoval)
{
    Color.Red() = Byte(Rgb.Red);
    Color.Green() = Byte(Rgb.Green);
    Color.Blue() = Byte(Rgb.Blue);
    Color.Cyan() = 255 - Color.Red();
    Color.Magenta() = 255 - Color.Green();
    Color.Yellow() = 255 - Color.Blue();
    if (UnderColorRemoval) {
        // Black must be taken before the subtractions change its inputs. Picking (200, 100, 50)
        // gives 55, 155, 205, so black is 55 and the rest become 0, 100, 150; SetRgbFromCmyk turns
        // these back into the same colour.
        Color.Black() = std::min({Color.Cyan(), Color.Magenta(), Color.Yellow()});
        Color.Cyan() = Byte(Color.Cyan() - Color.Black());
        Color.Magenta() = Byte(Color.Magenta() - Color.Black());
        Color.Yellow() = Byte(Color.Yellow() - Color.Black());
    }
}

void SetRgbFromCmyk(PickerColor& Color)
{
    Color.Red() = 255 - std::min(255, Color.Cyan() + Color.Black());
    Color.Green() = 255 - std::min(255, Color.Magenta() + Color.Black());
    Color.Blue() = 255 - std::min(255, Color.Yellow() + Color.Black());
}

} // namespace kstv
