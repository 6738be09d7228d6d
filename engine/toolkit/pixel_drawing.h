// Drawing a loaded page into 32-bit pixels that the caller owns: what the
// rasteriser (rasterizer.h) and the page drawer (page_drawer.h) share.
//
// Pixels are four bytes, blue, green, red, alpha. `bits` addresses the top
// row and the row below it lies `stride` bytes further on; a negative stride
// describes a bottom-up buffer (top row at the highest address). MuPDF draws
// only top-down, so a bottom-up buffer is handed to it from its lowest row
// with the picture turned upside down: no copy is made either way.
//
// The page is drawn straight over the pixels inside the given area, as over
// an opaque background: their alpha is set to 255 first, and afterwards every
// pixel of the area is opaque (as 32-bit RGB images require). Pixels outside
// the area are never touched.
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/loaded_page.h"

#include <cstdint>

struct fz_display_list;

namespace qv::toolkit {

struct PixelBuffer {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Throws ToolkitError unless the buffer has pixels, a positive size and rows
// at least 4 x width bytes apart whose span fits the address space.
void checkPixelBuffer(const PixelBuffer& target);

// Whole pixels: columns x0..x1-1 and rows y0..y1-1, rows counted from the top.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
};

// The pixels touched by `r` (a rectangle in the space that `toPixels` maps
// from) under `toPixels`: its mapped bounding box rounded outwards and cut to
// the buffer. Empty for an empty or non-finite rectangle.
PixelRect coveredPixels(const Rect& r, const Matrix& toPixels, const PixelBuffer& target);

struct DrawOptions {
    // Annotations and form widgets as well as the page's content.
    bool annotations = true;
    bool imageSmoothing = true;
    bool antiAliasing = true;
    // Off: objects that drawing parses are not kept for later drawings.
    bool caching = true;
    // Optional content and annotation visibility as for printing ("Print"
    // usage) instead of viewing ("View").
    bool printUsage = false;
    // Gamma correction of the drawn area; 0 (or 1) for none.
    double gamma = 0;
};

// A page's drawing recorded once (MuPDF's display list) and played into
// pixels many times: the same as drawing the page, without reading its
// content again for every tile. What was recorded does not follow later
// changes of the page; the owner records it again after one.
class RecordedPage {
public:
    RecordedPage() = default;
    RecordedPage(RecordedPage&& other) noexcept : list_(other.list_) { other.list_ = nullptr; }
    RecordedPage& operator=(RecordedPage&& other) noexcept;
    RecordedPage(const RecordedPage&) = delete;
    RecordedPage& operator=(const RecordedPage&) = delete;
    ~RecordedPage();

    // Records the page in PDF user space, with its annotations and widgets
    // when options.annotations, for options.printUsage. Throws ToolkitError.
    static RecordedPage record(const LoadedPage& page, const DrawOptions& options);
    explicit operator bool() const { return list_ != nullptr; }

private:
    friend void drawRecordedIntoPixels(const RecordedPage& recorded, const PixelBuffer& target, const Matrix& toPixels,
                                       PixelRect area, const DrawOptions& options);
    fz_display_list* list_ = nullptr;
};

// drawPageIntoPixels from a recording (the options' annotations and usage
// are those it was recorded with).
void drawRecordedIntoPixels(const RecordedPage& recorded, const PixelBuffer& target, const Matrix& toPixels,
                            PixelRect area, const DrawOptions& options);

// Draws the page into `area` of the buffer. `toPixels` maps PDF user space
// (the page's own coordinates, before its /Rotate and boxes) to pixel space:
// x to the right, y downwards, (0, 0) the top-left corner of the top-left
// pixel. Throws ToolkitError for a bad buffer or a failure while drawing
// (the area may then be partly drawn).
void drawPageIntoPixels(const LoadedPage& page, const PixelBuffer& target, const Matrix& toPixels, PixelRect area,
                        const DrawOptions& options);

} // namespace qv::toolkit
