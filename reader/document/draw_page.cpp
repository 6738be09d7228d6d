/*
 * Carries one page's size, zoom and rectangle lists from the view's record into a draw request,
 * gathers the image tiles that answer it, and copies 32-bit pixel blocks between images.
 * LoadFromPage prepares the request, AddDrawPageRegion appends tiles, NextRegion walks them, and
 * StoreToPage hands the lists and geometry back.
 */
#include "reader/document/draw_page.h"

#include <cstring>

namespace kstv {

void TDrawPage::LoadFromPage(const TDocPageInfo& Page)
{
    ClearRegions();
    PageWidth = Page.PageWidth;
    PageHeight = Page.PageHeight;
    Zoom = Page.Zoom;
    PageNumber = Page.PageNumber;
    LinkRects = Page.LinkRects;
    MarkRects = Page.MarkRects;
    CharRects = Page.CharRects;
    SelRects = Page.SelRects;
    SelectionFirst = SelectionLast = -1;
    Refresh = false;
    Geometry = Page.Geometry;
}

// Size, zoom and page number are not written back, so Page keeps its own layout.
void TDrawPage::StoreToPage(TDocPageInfo& Page) const
{
    Page.LinkRects = LinkRects;
    Page.MarkRects = MarkRects;
    Page.CharRects = CharRects;
    Page.SelRects = SelRects;
    Page.Geometry = Geometry;
}

const TDrawPageRegion* TDrawPage::NextRegion()
{
    // With two tiles the calls give index 0, then 1, then nullptr; the cursor stays at 1 until
    // ResetRegionCursor.
    if (RegionCursor + 1 >= static_cast<std::int32_t>(Regions.size()))
        return nullptr;
    return &Regions[static_cast<std::size_t>(++RegionCursor)];
}

void AddDrawPageRegion(TDrawPage& Page, const QImage& Source, const QRect& SourceRect, const QPoint& DestPoint)
{
    if (Source.isNull())
        return;
    Page.Regions.push_back({Source, SourceRect, DestPoint});
}

bool CopyBitmapRect32(QImage& Dest, std::int32_t DestX, std::int32_t DestY, std::int32_t SrcTop, std::int32_t SrcLeft,
                      const QImage& Source, std::int32_t Height, std::int32_t Width)
{
    if (Dest.isNull() || Source.isNull() || Dest.depth() != 32 || Source.depth() != 32)
        return false;
    if (DestX < 0 || DestY < 0 || SrcTop < 0 || SrcLeft < 0 || Width < 1 || Height < 1)
        return false;
    // The sums are 64-bit so that X + Width cannot wrap: 2147483647 + 1 compares as 2147483648 and
    // is refused.
    const auto Fits = [&](const QImage& Image, std::int64_t X, std::int64_t Y) {
        return X + Width <= Image.width() && Y + Height <= Image.height();
    };
    if (!Fits(Source, SrcLeft, SrcTop) || !Fits(Dest, DestX, DestY))
        return false;
    // Rows top-down from scanLine(0); a QImage is never stored bottom-up.
    const std::size_t Bytes = static_cast<std::size_t>(Width) * 4;
    // Copied row by row because the two images may differ in bytes per line.
    for (std::int32_t K = 0; K < Height; ++K)
        std::memcpy(Dest.scanLine(DestY + K) + static_cast<std::ptrdiff_t>(DestX) * 4,
                    Source.constScanLine(SrcTop + K) + static_cast<std::ptrdiff_t>(SrcLeft) * 4, Bytes);
    return true;
}

} // namespace kstv
