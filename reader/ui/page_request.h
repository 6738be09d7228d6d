// The page view's request to its owner for one page's pixels (TDrawPage):
// the visible part of the page, filled by the owner with tiles. A tile is an
// immutable image the view holds a reference to; the rectangle lists are the
// owner's snapshots, replaced whole.
#pragma once

#include "reader/ui/page_layout.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

namespace kstv {

struct TDrawPageRegion {
    QImage Source; // 32 bits per pixel
    QRect SourceRect;
    QPoint DestPoint; // relative to the top-left corner of VisibleRect
};

struct TDrawPage {
    ViewRect VisibleRect; // in page pixels
    std::int64_t PageWidth = 0;
    std::int64_t PageHeight = 0;
    double Zoom = 0;
    std::int32_t PageNumber = 0;
    std::vector<TDrawPageRegion> Regions;
    std::int32_t RegionCursor = -1;
    std::int32_t ClientWidth = 0;
    std::int32_t ClientHeight = 0;
    ViewRectList LinkRects;
    ViewRectList MarkRects;
    ViewRectList CharRects;
    ViewRect SelectionRect; // selection requests only
    ViewRectList SelRects;
    bool Refresh = false; // the owner must produce fresh tiles
    std::shared_ptr<const TGxPage> Geometry;

    void ClearRegions() { Regions.clear(); }
    bool IsEmpty() const { return Regions.empty(); }
    void LoadFromPage(const TDocPageInfo& Page);
    void StoreToPage(TDocPageInfo& Page) const;
    void ResetRegionCursor() { RegionCursor = -1; }
    // The next region, or nullptr at the end.
    const TDrawPageRegion* NextRegion();
};

// The owner's call to append a tile; a null image adds nothing.
void AddDrawPageRegion(TDrawPage& Page, const QImage& Source, const QRect& SourceRect, const QPoint& DestPoint);

// Copies Height rows of Width pixels from row SrcTop, column SrcLeft of
// Source to row DestY, column DestX of Dest. False, copying nothing, when an
// image is null or not 32 bits per pixel, a coordinate is negative, the size
// is below 1 or the rectangle does not fit inside either image.
bool CopyBitmapRect32(QImage& Dest, std::int32_t DestX, std::int32_t DestY, std::int32_t SrcTop, std::int32_t SrcLeft,
                      const QImage& Source, std::int32_t Height, std::int32_t Width);

} // namespace kstv
