// Pages for the drawing tests: marks of known colours at known places, so
// that a rendered bitmap can be probed pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

// Every page shows, in user space:
//   red   square (100,100)-(200,200)
//   blue  mark   (0,H-50)-(50,H), the top-left corner of an upright page
// and, when asked for:
//   green    a Square annotation (300,300)-(400,400), drawn by its appearance
//   magenta  a Square annotation (300,500)-(400,600) flagged Print and NoView
//   a text field widget without an appearance stream
struct MarkerPage {
    double width = 612;
    double height = 792;
    int rotate = 0;
    // A crop box smaller than the media box: (90,90)-(300,300).
    bool cropBox = false;
    bool annotations = false;
    bool widgetWithoutAppearance = false;
};

std::string markerPdf(const MarkerPage& page = MarkerPage(), int pages = 1);

struct Bgra {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

// A 32-bit bitmap with its own memory, filled with one colour, addressable
// top-down or bottom-up.
class Bitmap {
public:
    Bitmap(int width, int height, bool bottomUp = false, Bgra fill = Bgra{255, 255, 255, 255});
    int width() const { return width_; }
    int height() const { return height_; }
    // The address of the top row and the stride, as drawing calls take them.
    uint8_t* top() { return top_; }
    int stride() const { return stride_; }
    // The pixel in column x of row y (0 = top).
    Bgra at(int x, int y) const;
    // Row `memoryRow` counted from the lowest address.
    const uint8_t* memoryRow(int memoryRow) const;
    const std::vector<uint8_t>& memory() const { return memory_; }

private:
    int width_, height_, stride_;
    std::vector<uint8_t> memory_;
    uint8_t* top_;
};

// Named colours of the marks, as drawn opaquely.
Bgra red();
Bgra blue();
Bgra green();
Bgra magenta();
Bgra white();
// Within a small tolerance per channel.
bool near(Bgra a, Bgra b, int tolerance = 8);
std::string describe(Bgra c);

} // namespace kestrova::test
