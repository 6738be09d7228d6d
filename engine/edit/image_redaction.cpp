#include "edit/image_redaction.h"

#include "core/base/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv::edit {

namespace {

// How far past a pixel edge a rectangle must reach to meet the pixel: a
// rectangle that ends exactly on an edge leaves the pixel beyond it alone,
// one that crosses it by any measurable amount takes it.
constexpr double kReach = 1e-7;

struct Pt {
    double x, y;
};

// Pixel space (x right in columns, y down in rows) to the page: first to the
// unit square (x / width, 1 - y / height), then through the image's matrix.
struct Mapping {
    double a, b, c, d, e, f; // pixel to page, PDF order

    static Mapping of(const PdfMatrix& ctm, int width, int height)
    {
        const double sx = 1.0 / width;
        const double sy = -1.0 / height;
        // [sx 0 0 sy 0 1] then ctm.
        return {sx * ctm.a, sx * ctm.b, sy * ctm.c, sy * ctm.d, ctm.c + ctm.h, ctm.d + ctm.v};
    }
    double determinant() const { return a * d - b * c; }
    Pt toPage(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Pt toPixels(Pt p) const
    {
        const double det = determinant();
        const double x = p.x - e;
        const double y = p.y - f;
        return {(d * x - c * y) / det, (a * y - b * x) / det};
    }
};

// The piece of convex polygon `in` that lies between y = `low` and y = `high`.
std::vector<Pt> clipToBand(const std::vector<Pt>& in, double low, double high)
{
    auto clip = [](const std::vector<Pt>& poly, double limit, bool keepAbove) {
        std::vector<Pt> out;
        const size_t n = poly.size();
        for (size_t k = 0; k < n; ++k) {
            const Pt& p = poly[k];
            const Pt& q = poly[(k + 1) % n];
            const bool pIn = keepAbove ? p.y >= limit : p.y <= limit;
            const bool qIn = keepAbove ? q.y >= limit : q.y <= limit;
            if (pIn)
                out.push_back(p);
            if (pIn != qIn) {
                const double t = (limit - p.y) / (q.y - p.y);
                out.push_back({p.x + t * (q.x - p.x), limit});
            }
        }
        return out;
    };
    return clip(clip(in, low, true), high, false);
}

} // namespace

size_t clearPixelsUnder(uint8_t* rgba, int width, int height, const PdfMatrix& ctm, const PdfRect& rect,
                        PdfRect* extent)
{
    if (!rgba || width < 1 || height < 1)
        return 0;
    const Mapping m = Mapping::of(ctm, width, height);
    if (!std::isfinite(m.determinant()) || std::fabs(m.determinant()) < 1e-300)
        return 0;
    const double x1 = std::min(rect.x1, rect.x2);
    const double x2 = std::max(rect.x1, rect.x2);
    const double y1 = std::min(rect.y1, rect.y2);
    const double y2 = std::max(rect.y1, rect.y2);
    const std::vector<Pt> outline = {m.toPixels({x1, y1}), m.toPixels({x2, y1}), m.toPixels({x2, y2}),
                                     m.toPixels({x1, y2})};
    double top = outline[0].y;
    double bottom = outline[0].y;
    for (const Pt& p : outline) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const long firstRow = std::max(0L, static_cast<long>(std::floor(top + kReach)));
    const long lastRow = std::min(static_cast<long>(height) - 1, static_cast<long>(std::ceil(bottom - kReach)) - 1);
    size_t met = 0;
    long minColumn = width, maxColumn = -1, minRow = height, maxRow = -1;
    for (long row = firstRow; row <= lastRow; ++row) {
        const std::vector<Pt> band = clipToBand(outline, static_cast<double>(row), static_cast<double>(row + 1));
        if (band.empty())
            continue;
        double left = band[0].x;
        double right = band[0].x;
        for (const Pt& p : band) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        // A degenerate rectangle (a line) still meets the pixels it passes through.
        const long first = std::max(0L, static_cast<long>(std::floor(left + kReach)));
        const long last =
            std::min(static_cast<long>(width) - 1, std::max(static_cast<long>(std::ceil(right - kReach)) - 1,
                                                            static_cast<long>(std::floor(left + kReach))));
        if (first > last)
            continue;
        uint8_t* px = rgba + (static_cast<size_t>(row) * width + first) * 4;
        for (long column = first; column <= last; ++column, px += 4)
            px[0] = px[1] = px[2] = 0;
        met += static_cast<size_t>(last - first + 1);
        minColumn = std::min(minColumn, first);
        maxColumn = std::max(maxColumn, last);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }
    if (met && extent) {
        PdfRect area{};
        bool firstCorner = true;
        for (const Pt corner :
             {Pt{double(minColumn), double(minRow)}, Pt{double(maxColumn + 1), double(minRow)},
              Pt{double(maxColumn + 1), double(maxRow + 1)}, Pt{double(minColumn), double(maxRow + 1)}}) {
            const Pt p = m.toPage(corner);
            if (firstCorner) {
                area = {p.x, p.y, p.x, p.y};
                firstCorner = false;
            }
            area.x1 = std::min(area.x1, p.x);
            area.y1 = std::min(area.y1, p.y);
            area.x2 = std::max(area.x2, p.x);
            area.y2 = std::max(area.y2, p.y);
        }
        qv::core::PdfRectUnion(&area, extent);
    }
    return met;
}

bool rectMeetsImage(const PdfMatrix& ctm, const PdfRect& rect)
{
    // One pixel standing for the whole image: does the rectangle meet it?
    uint8_t pixel[4] = {1, 1, 1, 1};
    return clearPixelsUnder(pixel, 1, 1, ctm, rect, nullptr) > 0;
}

} // namespace qv::edit
