// TDocumentPage: tiles, the draw request and the render protocol, overlays.
#include "reader/document/annotation.h"
#include "reader/document/document_page.h"

#include <algorithm>
#include <limits>

namespace kstv {

namespace {

ViewRect RectOf(const TPageRegion& Region) { return {Region.Left, Region.Top, Region.Right, Region.Bottom}; }

// Counts four bytes for a pixel, so a bitmap of 800 x 600 is 1,920,000 bytes. The product starts
// in 64 bits, so a large image can't overflow an int on the way.
std::int64_t BitmapBytes(const QImage& Image) { return std::int64_t{Image.width()} * 4 * Image.height(); }

ViewRect Intersection(const ViewRect& A, const ViewRect& B)
{
    return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}

// Walks the tiles that touch Visible, in their row order: rows above it are
// skipped and the walk stops at the first tile below it. Each returns
// whether the walk goes on.
template <class Tiles, class Each>
void ForTilesTouching(Tiles& List, const ViewRect& Visible, Each&& Visit)
{
    for (auto& Tile : List) {
        if (Tile.Bottom < Visible.Top)
            continue;
        // Stopping here is right only while the tiles lie in rows of growing Top, the order in
        // which BuildPageRegions appends them. In another order, tiles further on that are in
        // sight would be missed.
        if (Tile.Top > Visible.Bottom)
            break;
        if (RectsTouch(RectOf(Tile), Visible) && !Visit(Tile))
            break;
    }
}

} // namespace

void TDocumentPage::BuildPageRegions(std::int32_t TileWidth, std::int32_t TileHeight, std::int64_t PageWidth,
                                     std::int64_t PageHeight)
{
    // GetDrawPageRegions and GetPageRegionsToRender call this method with Lock_ already held, so
    // Lock_ has to be of a kind that one thread can take again.
    std::lock_guard Guard(Lock_);
    // Tiles that exist are kept, so a new layout needs an emptied list. A tile size of 0 would
    // keep the loops below from advancing, and a page size of 0 would make the coverage test
    // divide by zero. Refusal is silent: callers see it by Tiles_ staying empty.
    if (!Tiles_.empty() || TileWidth < 1 || TileHeight < 1 || PageWidth < 1 || PageHeight < 1)
        return;
    // Tile edges are 32-bit numbers. The limit also keeps the product of the page's sides within
    // 64 bits.
    if (PageWidth > std::numeric_limits<std::int32_t>::max() || PageHeight > std::numeric_limits<std::int32_t>::max())
        return;
    const auto W = static_cast<std::int32_t>(PageWidth);
    const auto H = static_cast<std::int32_t>(PageHeight);
    const auto AddTile = [&](std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom) {
        TPageRegion Tile;
        Tile.Left = Left;
        Tile.Top = Top;
        Tile.Right = Right;
        Tile.Bottom = Bottom;
        // The number ties a rendered region back to its tile in UpdatePageRegionsAfterRender, so
        // no two tiles of a layout may share one.
        Tile.Id = ++TileCounter_;
        Tile.Zoom = DocZoom_;
        Tiles_.push_back(std::move(Tile));
    };
    // One tile when a tile would cover at least half of the page.
    if (std::int64_t{TileWidth} * TileHeight * 10 / (PageWidth * PageHeight) >= 5) {
        // A tile of 800 x 600 on a page of 800 x 1000 gives 4,800,000 / 800,000 = 6, so one tile
        // takes the whole page. On a page of 800 x 2000 the result is 3 and the page is cut up.
        AddTile(0, 0, W, H);
        return;
    }
    // The last row and column take what is left: a height of 2000 with tiles of 600 gives rows at
    // 0, 600, 1200 and 1800, the last one 200 high. Taking the minimum of the remainder also keeps
    // Top from running past H.
    for (std::int32_t Top = 0; Top < H; Top += std::min(TileHeight, H - Top)) {
        const std::int32_t Bottom = Top + std::min(TileHeight, H - Top);
        for (std::int32_t Left = 0; Left < W; Left += std::min(TileWidth, W - Left))
            AddTile(Left, Top, Left + std::min(TileWidth, W - Left), Bottom);
    }
}

bool TDocumentPage::TilesAvailableLocked(const ViewRect& Visible) const
{
    // Stays true when no tile touches Visible, which is why PageRegionsAvailable rules out an
    // empty tile list first. The walk ends at the first tile without a bitmap.
    bool Available = true;
    ForTilesTouching(Tiles_, Visible, [&](const TPageRegion& Tile) {
        Available = !Tile.Bitmap.isNull();
        return Available;
    });
    return Available;
}

bool TDocumentPage::AnnotationsWaitLocked(const ViewRect& Visible) const
{
    // What must be drawn again before the tiles show the page as it is: the
    // whole list when it was dropped, else every annotation in sight that
    // needs rendering (changed, or its field changed or newly committed). One
    // out of sight waits until it comes into sight, as the render thread
    // renders only what is in sight.
    if (AnnotationsCleared_)
        return true;
    if (!Annotations_)
        return false;
    return std::any_of(Annotations_->begin(), Annotations_->end(), [&](const std::shared_ptr<TAnnotation>& A) {
        // While OverlaysDirty_ is set, the device rectangles may belong to an earlier state and
        // can't prove that an annotation is out of sight, so each one that needs rendering counts.
        return (OverlaysDirty_ || RectsTouch(A->DeviceRect, Visible)) && A->NeedsRender();
    });
}

bool TDocumentPage::PageRegionsAvailable(const ViewRect& Visible, double Zoom) const
{
    std::lock_guard Guard(Lock_);
    if (Tiles_.empty() || DocZoom_ != Zoom)
        return false;
    if (!TilesAvailableLocked(Visible))
        return false;
    return !AnnotationsWaitLocked(Visible);
}

// True means that Request holds bitmaps for all of the visible part. On false its regions are
// empty, and for a new zoom or an empty tile list the page has been prepared so that
// GetPageRegionsToRender can name what is missing.
bool TDocumentPage::GetDrawPageRegions(TDrawPage& Request, TViewKind Kind)
{
    std::lock_guard Guard(Lock_);
    Request.ClearRegions();
    if (Kind == ThumbnailViewKind) {
        if (Request.Zoom != ThumbZoom_) {
            ClearCachedThumbLocked();
            TakeThumbZoomLocked(Request.Zoom, Request.PageWidth, Request.PageHeight);
        }
        if (!Thumbnail_.isNull()) {
            const ViewRect& V = Request.VisibleRect;
            AddDrawPageRegion(Request, Thumbnail_, QRect(V.Left, V.Top, V.Right - V.Left, V.Bottom - V.Top),
                              QPoint(0, 0));
            return true;
        }
        TakeThumbZoomLocked(Request.Zoom, Request.PageWidth, Request.PageHeight);
        ThumbCacheSize_ = 0;
        ThumbLastUse_ = 0;
        ThumbRendered_ = false;
        return false;
    }
    if (Kind != DocumentViewKind)
        return false;

    // Tiles are measured in the pixels of one zoom, so what was cached for the old zoom is dropped
    // before the new one is taken.
    if (Request.Zoom != DocZoom_) {
        ClearCachedDocLocked();
        TakeDocZoomLocked(Request.Zoom, Request.PageWidth, Request.PageHeight);
    }
    if (Tiles_.empty()) {
        TakeDocZoomLocked(Request.Zoom, Request.PageWidth, Request.PageHeight);
        DocCacheSize_ = 0;
        DocLastUse_ = 0;
        DocRendered_ = false;
        // The client area's size serves as the tile size. New tiles have no bitmaps yet, so this
        // request can't be met whatever the layout.
        BuildPageRegions(Request.ClientWidth, Request.ClientHeight, Request.PageWidth, Request.PageHeight);
        return false;
    }
    const ViewRect& Visible = Request.VisibleRect;
    if (Request.Refresh) {
        // The flag is used up before anything is dropped. Left set, it would make the same request
        // throw away the fresh bitmaps when it is tried again after rendering.
        Request.Refresh = false;
        if (ClearCachedPageRegionsLocked(Visible))
            return false;
    }
    // Must come before the annotation test: it renews the device rectangles and clears
    // OverlaysDirty_, so that the test can leave out annotations that are out of sight.
    if (OverlaysDirty_)
        RecomputeOverlaysLocked();
    if (AnnotationsWaitLocked(Visible))
        return false;

    bool Complete = true;
    ForTilesTouching(Tiles_, Visible, [&](const TPageRegion& Tile) {
        if (Tile.Bitmap.isNull()) {
            Complete = false;
            return false;
        }
        // For a tile at (0, 600)-(800, 1200) and Visible at (100, 500)-(700, 900), the part is
        // (100, 600)-(700, 900): it is read from (100, 0) in the tile, 600 x 300 in size, and
        // drawn at (0, 100) in the view. A tile that shares just an edge has an empty part and
        // adds nothing.
        const ViewRect Part = Intersection(RectOf(Tile), Visible);
        if (Part.Right > Part.Left && Part.Bottom > Part.Top)
            AddDrawPageRegion(
                Request, Tile.Bitmap,
                QRect(Part.Left - Tile.Left, Part.Top - Tile.Top, Part.Right - Part.Left, Part.Bottom - Part.Top),
                QPoint(Part.Left - Visible.Left, Part.Top - Visible.Top));
        return true;
    });
    if (!Complete) {
        // Tiles before the missing one have already been added; a request is met whole or not at
        // all.
        Request.ClearRegions();
        return false;
    }
    PublishOverlaysLocked(Request.LinkRects, Request.MarkRects, Request.CharRects, Request.SelRects);
    return true;
}

// The render thread's half of the protocol: it collects the work here, renders into the regions'
// bitmaps and hands them to UpdatePageRegionsAfterRender. The sizes come as PageHeight, PageWidth,
// TileHeight, an order unlike that of BuildPageRegions, and swapped arguments would still compile.
bool TDocumentPage::GetPageRegionsToRender(const ViewRect& Visible, std::int32_t TileWidth,
                                           TAnnotationList* Annotations, TPageRegionList* Regions, TViewKind Kind,
                                           std::int64_t PageHeight, std::int64_t PageWidth, std::int32_t TileHeight,
                                           double Zoom)
{
    if (!Annotations || !Regions)
        return false;
    std::lock_guard Guard(Lock_);
    Annotations->clear();
    Regions->clear();
    if (Kind == ThumbnailViewKind) {
        // A request made before the view took another zoom is stale.
        if (ThumbZoom_ != 0 && Zoom != ThumbZoom_)
            return false;
        if (!Thumbnail_.isNull())
            return false;
        TakeThumbZoomLocked(Zoom, PageWidth, PageHeight);
        ThumbCacheSize_ = 0;
        ThumbLastUse_ = 0;
        ThumbRendered_ = false;
        TPageRegion Region;
        Region.Left = Visible.Left;
        Region.Top = Visible.Top;
        Region.Right = Visible.Right;
        Region.Bottom = Visible.Bottom;
        // Zoom and kind travel with the region, as UpdatePageRegionsAfterRender takes a thumbnail
        // only when both still match.
        Region.Zoom = Zoom;
        Region.Kind = ThumbnailViewKind;
        Regions->push_back(std::move(Region));
        return true;
    }
    if (Kind != DocumentViewKind)
        return false;
    // A DocZoom_ of 0 means that no zoom has been taken yet, so any zoom is accepted then.
    if (DocZoom_ != 0 && Zoom != DocZoom_)
        return false;
    if (Tiles_.empty()) {
        TakeDocZoomLocked(Zoom, PageWidth, PageHeight);
        DocCacheSize_ = 0;
        DocLastUse_ = 0;
        DocRendered_ = false;
        BuildPageRegions(TileWidth, TileHeight, PageWidth, PageHeight);
        if (Tiles_.empty())
            return false;
    }
    if (OverlaysDirty_)
        RecomputeOverlaysLocked();

    ForTilesTouching(Tiles_, Visible, [&](const TPageRegion& Tile) {
        // Tiles that have their bitmap are left out. Kind is not set on the new region, so its
        // default has to be DocumentViewKind, or the rendered bitmap would be turned down later.
        if (Tile.Bitmap.isNull()) {
            TPageRegion Region;
            Region.Left = Tile.Left;
            Region.Top = Tile.Top;
            Region.Right = Tile.Right;
            Region.Bottom = Tile.Bottom;
            Region.Id = Tile.Id;
            Region.Zoom = DocZoom_;
            Regions->push_back(std::move(Region));
        }
        return true;
    });

    if (Annotations_ && !Annotations_->empty()) {
        // Annotation areas are appended to the same list below, so the number of tile regions is
        // kept here; the coverage loop must look at those alone.
        const std::size_t TileRegions = Regions->size();
        if (TileRegions == Tiles_.size()) {
            // The whole page is rendered anew, annotations with it.
            for (const std::shared_ptr<TAnnotation>& A : *Annotations_)
                if (A->NeedsRender())
                    Annotations->push_back(A);
        } else {
            for (const std::shared_ptr<TAnnotation>& A : *Annotations_) {
                if (!RectsTouch(A->DeviceRect, Visible) || !A->NeedsRender())
                    continue;
                // Listed even when no area of its own is asked for, since a tile that is rendered
                // anew still has to show it.
                Annotations->push_back(A);
                const ViewRect C = Intersection(A->DeviceRect, Visible);
                // W and H start as the area's sides and lose those of each overlap with a tile
                // about to be rendered. For C at (700, 100)-(900, 200) they are 201 and 101. A
                // missing tile (0, 0)-(800, 600) overlaps by 101 x 101, which leaves 100 and 0, so
                // the area is asked for. If the tile to its right is missing too, both end below 0
                // and it is not.
                std::int64_t W = std::int64_t{C.Right} - C.Left + 1;
                std::int64_t H = std::int64_t{C.Bottom} - C.Top + 1;
                for (std::size_t K = 0; K < TileRegions; ++K) {
                    const ViewRect Tile = RectOf((*Regions)[K]);
                    const TRectEdges Class = ClassifyRectEdges(Tile, C);
                    if (Class == EdgesInside) {
                        W = H = 0;
                        break;
                    }
                    if (Class == EdgesPartlyInside) {
                        const ViewRect Inside = Intersection(Tile, C);
                        W -= std::int64_t{Inside.Right} - Inside.Left + 1;
                        H -= std::int64_t{Inside.Bottom} - Inside.Top + 1;
                    }
                }
                // An area with nothing to draw (it only touches the visible
                // rectangle) is not asked for.
                if ((W > 0 || H > 0) && C.Right > C.Left && C.Bottom > C.Top) {
                    TPageRegion Region;
                    Region.Left = C.Left;
                    Region.Top = C.Top;
                    Region.Right = C.Right;
                    Region.Bottom = C.Bottom;
                    // This is the annotation's number, not a tile's. AnnotationArea keeps the two
                    // apart, as they may be equal.
                    Region.Id = A->Id;
                    Region.Zoom = DocZoom_;
                    Region.AnnotationArea = true;
                    Regions->push_back(std::move(Region));
                }
            }
        }
    }
    return !Regions->empty();
}

// Moves the bitmaps into the cache and always leaves Regions empty. For the document view, true
// means that every region found a use, which also holds for an empty list.
bool TDocumentPage::UpdatePageRegionsAfterRender(TPageRegionList& Regions, TViewKind Kind)
{
    std::lock_guard Guard(Lock_);
    bool AllUsed = false;
    if (Kind == ThumbnailViewKind) {
        if (Thumbnail_.isNull() && !Regions.empty()) {
            TPageRegion& First = Regions.front();
            if (!First.Bitmap.isNull() && First.Kind == ThumbnailViewKind && First.Zoom == ThumbZoom_ &&
                ThumbZoom_ != 0) {
                Thumbnail_ = std::move(First.Bitmap);
                ThumbRendered_ = true;
                ThumbCacheSize_ = BitmapBytes(Thumbnail_);
                AllUsed = true;
            }
        }
    } else if (Kind == DocumentViewKind && !Tiles_.empty()) {
        AllUsed = true;
        for (TPageRegion& Region : Regions) {
            bool Used = false;
            // The zoom may have changed while the region was being rendered without the lock; such
            // a bitmap no longer fits the tiles and is dropped.
            const bool Current =
                !Region.Bitmap.isNull() && Region.Kind == DocumentViewKind && Region.Zoom == DocZoom_ && DocZoom_ != 0;
            if (Current && !Region.AnnotationArea) {
                for (TPageRegion& Tile : Tiles_) {
                    // A tile that already has a bitmap keeps it, so the first result to arrive
                    // wins. The size must match exactly, including the smaller tiles at the right
                    // and bottom edges.
                    if (Tile.Id == Region.Id && Tile.Bitmap.isNull() &&
                        Region.Bitmap.width() == Tile.Right - Tile.Left &&
                        Region.Bitmap.height() == Tile.Bottom - Tile.Top) {
                        Tile.Bitmap = std::move(Region.Bitmap);
                        DocRendered_ = true;
                        Used = true;
                        break;
                    }
                }
            } else if (Current && Region.AnnotationArea) {
                const ViewRect Area = RectOf(Region);
                for (TPageRegion& Tile : Tiles_) {
                    // This tile will be rendered whole later. GetPageRegionsToRender lists tiles
                    // before annotation areas, so tiles filled from the same list are already in
                    // place here and get patched too.
                    if (Tile.Bitmap.isNull())
                        continue;
                    const TRectEdges Class = ClassifyRectEdges(RectOf(Tile), Area);
                    if (Class == EdgesOutside)
                        continue;
                    const ViewRect Part = Intersection(RectOf(Tile), Area);
                    if (Part.Right > Part.Left && Part.Bottom > Part.Top) {
                        // The stored image may be in a view's hands: the
                        // patch goes into a copy that takes its place.
                        QImage Patched = Tile.Bitmap.copy();
                        // Offsets into the tile go left first, those into the region's bitmap top
                        // first, and height comes before width. For a tile at (800, 0) and an area
                        // (700, 100)-(900, 200), they are 0 and 100, then 0 and 100, then 100 and
                        // 100.
                        if (CopyBitmapRect32(Patched, Part.Left - Tile.Left, Part.Top - Tile.Top, Part.Top - Area.Top,
                                             Part.Left - Area.Left, Region.Bitmap, Part.Bottom - Part.Top,
                                             Part.Right - Part.Left)) {
                            Tile.Bitmap = std::move(Patched);
                            DocRendered_ = true;
                            Used = true;
                        }
                    }
                    if (Class == EdgesInside)
                        break;
                }
            }
            AllUsed = AllUsed && Used;
        }
        std::int64_t Bytes = 0;
        for (const TPageRegion& Tile : Tiles_)
            if (!Tile.Bitmap.isNull())
                Bytes += BitmapBytes(Tile.Bitmap);
        DocCacheSize_ = Bytes;
    }
    Regions.clear();
    return AllUsed;
}

void TDocumentPage::RecomputeOverlaysLocked()
{
    OverlaysDirty_ = false;
    // An empty source gives a null list rather than an empty vector. Each list is built anew, so
    // one published earlier doesn't change in a view's hands.
    const auto Rects = [](auto Count, auto&& RectAt) -> ViewRectList {
        if (Count == 0)
            return nullptr;
        auto List = std::make_shared<std::vector<ViewRect>>();
        List->reserve(Count);
        for (std::size_t K = 0; K < Count; ++K)
            List->push_back(RectAt(K));
        return List;
    };
    if (Annotations_) {
        // The rectangle is stored in the annotation itself because the visibility tests read it
        // there; the list below is gathered from these fresh values.
        for (const std::shared_ptr<TAnnotation>& A : *Annotations_)
            A->DeviceRect = PageRectToDeviceLocked(A->Rect, false);
        AnnotationRects_ = Rects(Annotations_->size(), [&](std::size_t K) { return (*Annotations_)[K]->DeviceRect; });
    } else {
        AnnotationRects_.reset();
    }
    RecomputeHighlightRectsLocked();
    CharBoxRects_ = Rects(CharBoxes_.size(), [&](std::size_t K) {
        const TCharRecord& R = CharBoxes_[K];
        return PageRectToDeviceLocked({R.Left, R.Top, R.Right, R.Bottom}, false);
    });
    SelectionRects_ =
        Rects(SelectionBoxes_.size(), [&](std::size_t K) { return PageRectToDeviceLocked(SelectionBoxes_[K], false); });
}

void TDocumentPage::RecomputeHighlightRectsLocked()
{
    if (Highlights_.empty()) {
        HighlightRects_.reset();
        return;
    }
    auto List = std::make_shared<std::vector<ViewRect>>();
    List->reserve(Highlights_.size());
    for (const TSearchHighlight& H : Highlights_)
        List->push_back(PageRectToDeviceLocked({H.Left, H.Top, H.Right, H.Bottom}, false));
    HighlightRects_ = std::move(List);
}

void TDocumentPage::PublishOverlaysLocked(ViewRectList& Links, ViewRectList& Marks, ViewRectList& Chars,
                                          ViewRectList& Selection) const
{
    Links = AnnotationRects_;
    Marks = HighlightRects_;
    Chars = CharBoxRects_;
    // Goes by the boxes, not the rectangles, so a selection that has been emptied disappears even
    // before the rectangles are computed again.
    Selection = SelectionBoxes_.empty() ? nullptr : SelectionRects_;
}

} // namespace kstv
