// The page drawer: draws a whole page, fitted into a rectangle, onto a
// 32-bit pixel surface (a device context's raster).
//
// drawInRect takes the rectangle in points (1/72 inch) in the surface's own
// coordinates: origin at the top-left corner of the top row, y downwards. A
// point becomes dpi / 72 pixels. The page box (media or crop box), turned by
// the page's /Rotate plus the drawer's own rotation (quarter turns
// clockwise), is scaled uniformly to the largest size that fits the
// rectangle and centred in it. Without page transparency the area the page
// covers is first painted opaque white; with it the page is composited over
// what the surface shows there. Pixels outside that area are never touched.
//
// The image size only concerns bitmaps the drawer would export itself; a
// drawing into a rectangle is always fitted to the rectangle.
//
// Use:
//   PageDrawer d(92);
//   d.setDpi(96);
//   d.setPageBox(PageBox::Crop);
//   d.drawInRect(page, PixelBuffer{bits, w, h, stride}, Rect{0, 0, 72, 144});
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/loaded_page.h"
#include "toolkit/pixel_drawing.h"

namespace qv::toolkit {

enum class PageBox { Media = 0, Crop = 1 };

class PageDrawer {
public:
    explicit PageDrawer(double dpi = 92) : dpi_(dpi) {}

    // Throws ToolkitError unless the resolution is a finite positive number.
    void setDpi(double dpi);
    void setImageSmoothing(bool on) { options_.imageSmoothing = on; }
    void setAntiAliasing(bool on) { options_.antiAliasing = on; }
    void setDrawAnnotations(bool on) { options_.annotations = on; }
    void setPageBox(PageBox box) { box_ = box; }
    void setCaching(bool on) { options_.caching = on; }
    void setPrintMode(bool on) { options_.printUsage = on; }
    void setPageTransparent(bool on) { transparent_ = on; }
    // Quarter turns clockwise, 0 to 3.
    void setRotation(int quarterTurns) { quarterTurns_ = ((quarterTurns % 4) + 4) % 4; }
    void setImageSize(int width, int height, bool keepAspectRatio);

    // Throws ToolkitError for a bad surface or a failure while drawing.
    void drawInRect(const LoadedPage& page, const PixelBuffer& target, const Rect& rectInPoints) const;

    // The matrix with which drawInRect maps user space to pixel space (y down
    // from the top); all zero when the page box or the rectangle has no area.
    Matrix fitMatrix(const LoadedPage& page, const Rect& rectInPoints) const;

private:
    DrawOptions options_;
    double dpi_;
    PageBox box_ = PageBox::Media;
    bool transparent_ = false;
    int quarterTurns_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    bool keepAspect_ = true;
};

} // namespace qv::toolkit
