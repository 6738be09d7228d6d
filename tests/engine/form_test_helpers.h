// Looking into what the form code wrote: the decoded content of a stream, and
// an appearance stream drawn into pixels.
#pragma once

#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::test {

// The decoded bytes of a stream object.
std::string streamText(const qv::toolkit::Obj& stream);

// A form XObject drawn on white at `scale` pixels per unit of its box.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top to bottom, 3 bytes per pixel
    // Pixels (x, y from the top left) that are not white.
    int inked(int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const;
    // Pixels close to the colour r, g, b (0..255).
    int near(int r, int g, int b) const;
};
Pixels drawAppearance(const qv::toolkit::Document& doc, const qv::toolkit::Obj& form, double scale = 2);

// Occurrences of `needle` in `text`.
int countOf(const std::string& text, const std::string& needle);

// The numbers of an array object, in order.
std::vector<double> numbersOf(const qv::toolkit::Obj& array);

} // namespace kestrova::test
