/*
 * Turns what form code wrote into values a test can compare: decoded bytes, numbers, counts and
 * pixels. drawAppearance sizes a white buffer from the form's BBox and has drawForm paint it; the
 * Pixels counters then scan the result.
 */
#include "form_test_helpers.h"

#include "support/mupdf_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrova::test {

namespace tk = qv::toolkit;

std::string streamText(const tk::Obj& stream) { return stream.streamBytes(); }

int Pixels::inked(int x0, int y0, int x1, int y1) const
{
    // A negative right or bottom bound means the far edge, so the default arguments cover the
    // whole image.
    if (x1 < 0)
        x1 = width;
    if (y1 < 0)
        y1 = height;
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // One channel below 200 is enough, so pure red counts as ink and a faint grey of 230
            // does not.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200)
                ++count;
        }
    return count;
}

int Pixels::near(int r, int g, int b) const
{
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - r) < 40 && std::abs(rgb[i + 1] - g) < 40 && std::abs(rgb[i + 2] - b) < 40)
            ++count;
    return count;
}

Pixels drawAppearance(const tk::Document& doc, const tk::Obj& form, double scale)
{
    tk::Obj bbox = form.get("BBox");
    const double x0 = bbox.at(0).asReal(), y0 = bbox.at(1).asReal();
    const double x1 = bbox.at(2).asReal(), y1 = bbox.at(3).asReal();
    Pixels out;
    // Rounding up keeps a partly covered last pixel: 10.3 units at scale 2 give 21.
    out.width = static_cast<int>(std::ceil(std::fabs(x1 - x0) * scale));
    out.height = static_cast<int>(std::ceil(std::fabs(y1 - y0) * scale));
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 255);
    if (out.width == 0 || out.height == 0)
        return out;

    RgbImage image{out.width, out.height, std::move(out.rgb)};
    // The corners of a BBox may come in either order, so the smaller values are the origin.
    drawForm(doc, form, std::min(x0, x1), std::min(y0, y1), scale, image);
    out.rgb = std::move(image.rgb);
    return out;
}

int countOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    // The search goes on after the whole match, so overlaps are not counted: "aa" occurs once in
    // "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

std::vector<double> numbersOf(const qv::toolkit::Obj& array)
{
    std::vector<double> out;
    for (int i = 0; i < array.size(); ++i)
        out.push_back(array.at(i).asReal());
    return out;
}

} // namespace kestrova::test
