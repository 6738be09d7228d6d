// What the page view and the document model exchange: the view's layout
// record of a page (TDocPageInfo) and its request to its owner for one page's
// pixels (TDrawPage): the visible part of the page, filled by the owner with
// tiles. A tile is an immutable image the view holds a reference to; the
// rectangle lists are the owner's snapshots, replaced whole.
#pragma once

#include "reader/document/gx_page.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

namespace kstv {

// A rectangle of 32-bit integers, left and top inside, right and bottom
// outside: page pixels in the views; the model keeps page units in it too.
struct ViewRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// The owner's rectangles for one page: replaced whole, never changed in place.
using ViewRectList = std::shared_ptr<const std::vector<ViewRect>>;

struct TDocPageInfo {
    std::int64_t CellTop = 0;
    std::int64_t CellLeft = 0;
    std::int64_t CellWidth = 0;
    std::int64_t CellHeight = 0;
    std::int64_t PageTop = 0;
    std::int64_t PageLeft = 0;
    std::int32_t Row = 0;       // 1-based
    std::int32_t Column = 0;    // 1-based
    std::int32_t BaseWidth = 0; // at zoom 1.0
    std::int32_t BaseHeight = 0;
    std::int64_t PageWidth = 0; // at Zoom
    std::int64_t PageHeight = 0;
    double Zoom = 0;
    std::int32_t PageNumber = 0;             // 1-based; 0 marks a deleted page
    std::int32_t ConfirmedNumber = 0;        // the number the owner last confirmed
    ViewRectList LinkRects;                  // link hot spots
    ViewRectList MarkRects;                  // shown inverted
    ViewRectList CharRects;                  // characters, for text selection
    ViewRectList SelRects;                   // the current text selection
    std::shared_ptr<const TGxPage> Geometry; // the owner's, handed back with the images
};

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
    // Selection requests only: the characters selected, from SelectionFirst
    // to SelectionLast (indexes into CharRects, in reading order); none when
    // SelectionFirst is negative or above SelectionLast.
    std::int32_t SelectionFirst = -1;
    std::int32_t SelectionLast = -1;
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
