// TDocumentPage: page facts, coordinates and caches. Tiles and drawing are in
// page_tiles.cpp, text and selection in page_text.cpp, annotations in
// page_annotations.cpp.
#include "reader/document/document_page.h"

#include "reader/document/annotation.h"

#include "platform/tick_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kstv {

namespace {

// Values beyond the 32-bit range stop at its ends instead of wrapping, so 3,000,000,000 becomes
// 2,147,483,647 and a far-off edge keeps its side.
std::int32_t Clamp32(std::int64_t V)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(V, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// trunc(x + 0.5), the rounding of the page's own conversions.
std::int64_t Nearest(double X) { return Trunc64(X + 0.5); }

// The last-use getters return 0 for "nothing cached", so a tick that happens to be 0 is stored as
// 1.
std::uint32_t NonZeroTick(std::uint32_t Now) { return Now == 0 ? 1 : Now; }

} // namespace

// Shared edges count as touching: A from 0 to 10 and B from 10 to 20 meet at 10. The edges of A
// may come in either order, but B must have Left <= Right and Top <= Bottom.
bool RectsTouch(const ViewRect& A, const ViewRect& B)
{
    if (std::max(A.Left, A.Right) < B.Left || std::min(A.Left, A.Right) > B.Right)
        return false;
    if (std::max(A.Top, A.Bottom) < B.Top || std::min(A.Top, A.Bottom) > B.Bottom)
        return false;
    return true;
}

// The edges of B are tested against A, not the shared area. With A at 0..10 on both axes, B at
// 2..8 is inside and B at 5..15 is partly inside, while a B that reaches past A on all sides has
// no edge within it and counts as outside.
TRectEdges ClassifyRectEdges(const ViewRect& A, const ViewRect& B)
{
    const auto Within = [](std::int32_t V, std::int32_t Low, std::int32_t High) { return V >= Low && V <= High; };
    const bool X1 = Within(B.Left, A.Left, A.Right);
    const bool X2 = Within(B.Right, A.Left, A.Right);
    const bool Y1 = Within(B.Top, A.Top, A.Bottom);
    const bool Y2 = Within(B.Bottom, A.Top, A.Bottom);
    if (X1 && X2 && Y1 && Y2)
        return EdgesInside;
    if ((X1 || X2) && (Y1 || Y2))
        return EdgesPartlyInside;
    return EdgesOutside;
}

// Rotation counts quarter turns from 0 to 3. A value outside that range comes back unchanged,
// which SetRotate takes as "nothing to turn".
std::int32_t NextRotation(std::int32_t Rotation, TRotateDirection Direction)
{
    if (Rotation < 0 || Rotation > 3)
        return Rotation;
    // Adding 3 is one step back without going negative: 0 gives 3, where subtracting 1 would give
    // -1.
    if (Direction == RotateCounterclockwise)
        return (Rotation + 3) % 4;
    if (Direction == RotateHalfTurn)
        return (Rotation + 2) % 4;
    return (Rotation + 1) % 4;
}

// Both geometries exist from the start and are later replaced by new objects, so the code here
// copies them without a null check.
TDocumentPage::TDocumentPage(std::int32_t PageNumber)
    : PageNumber_(PageNumber), DocGeometry_(std::make_shared<TGxPage>()), ThumbGeometry_(std::make_shared<TGxPage>())
{}

TDocumentPage::~TDocumentPage() = default;

// The guard is not read; asking for it makes the caller show that it holds the model's lock first.
// RotatePages takes the locks in that order too, model before page, and the opposite order could
// deadlock. The lock is recursive, so the holder can still call the page's own locking methods.
std::unique_lock<std::recursive_mutex> TDocumentPage::LockUnder(const TModelGuard&) const
{
    return std::unique_lock(Lock_);
}

void TDocumentPage::MarkWidgetsRendered(const TAnnotationList& Widgets)
{
    std::lock_guard Guard(Lock_);
    for (const std::shared_ptr<TAnnotation>& Widget : Widgets)
        if (Widget)
            Widget->MarkRendered();
}

// Index counts from 0. A missing list or an index outside it gives false and changes nothing. The
// flag set is the annotation's own; PageChanged_ is left as it was.
bool TDocumentPage::SetAnnotationChanged(std::int32_t Index)
{
    std::lock_guard Guard(Lock_);
    if (!Annotations_ || Index < 0 || static_cast<std::size_t>(Index) >= Annotations_->size())
        return false;
    (*Annotations_)[static_cast<std::size_t>(Index)]->Changed = true;
    return true;
}

// ---- Page facts

void TDocumentPage::SetPageInfoNoCS(bool UseMediaBox, std::int32_t Width, std::int32_t Height,
                                    const PowerDocPageInfo& Info, std::int32_t Rotation, std::int32_t CropWidth,
                                    std::int32_t CropHeight, const TCropBox& Crop)
{
    // No lock is taken here, although the getters read these fields under Lock_, so the caller
    // must already hold it wherever another thread can reach the page.
    UseMediaBox_ = UseMediaBox;
    Width_ = Width;
    Height_ = Height;
    Rotation_ = Rotation;
    CropWidth_ = CropWidth;
    CropHeight_ = CropHeight;
    Crop_ = Crop;
    // Five boxes of four numbers, in the order art, bleed, crop, media, trim. The crop box
    // therefore fills Block[8] to Block[11].
    std::array<double, 20> Block{};
    const PdfRect* Boxes[] = {&Info.artBox, &Info.bleedBox, &Info.cropBox, &Info.mediaBox, &Info.trimBox};
    for (std::size_t Box = 0; Box < 5; ++Box) {
        Block[Box * 4 + 0] = Boxes[Box]->x1;
        Block[Box * 4 + 1] = Boxes[Box]->y1;
        Block[Box * 4 + 2] = Boxes[Box]->x2;
        Block[Box * 4 + 3] = Boxes[Box]->y2;
    }
    // Both views map the same page.
    for (std::shared_ptr<TGxPage>* Geometry : {&DocGeometry_, &ThumbGeometry_}) {
        // The geometry is copied, altered and swapped in, not edited in place, because GetGeometry
        // hands out the shared object and a reader may still be using the old one after the lock
        // is gone.
        auto Next = std::make_shared<TGxPage>(**Geometry);
        Next->SetRotationInfo(Rotation, Block);
        Next->SetPageBoxes(Width, Height, Crop.Left, Crop.Bottom, Crop.Right, Crop.Top);
        *Geometry = std::move(Next);
    }
    // Must come last, since it works from the rotation, sizes and crop box stored above.
    SetDisplayedSizeLocked();
}

// Works out the page as it is shown: quarter turns swap width and height, and the crop box's
// offset is taken from whichever edges end up left and top. A 600 by 800 page with a crop box of
// Left 50, Bottom 80, Right 550, Top 780 shows 500 by 700 at offset 50, 20 unturned; at rotation 1
// it shows 700 by 500 at offset 80, 50.
void TDocumentPage::SetDisplayedSizeLocked()
{
    const std::int32_t W = Width_;
    const std::int32_t H = Height_;
    const std::int32_t CW = CropWidth_;
    const std::int32_t CH = CropHeight_;
    const TCropBox& C = Crop_;
    TAdjustedPageSize S;
    switch (Rotation_) {
    case 0: S = {W, H, UseMediaBox_ ? W : CW, UseMediaBox_ ? H : CH, C.Left, H - C.Top}; break;
    case 1: S = {H, W, UseMediaBox_ ? H : CH, UseMediaBox_ ? W : CW, C.Bottom, C.Left}; break;
    case 2: S = {W, H, UseMediaBox_ ? W : CW, UseMediaBox_ ? H : CH, W - C.Right, -C.Bottom}; break;
    case 3: S = {H, W, UseMediaBox_ ? H : CH, UseMediaBox_ ? W : CW, H - C.Top, W - C.Right}; break;
    // An unknown rotation keeps the last valid size.
    default: return;
    }
    // The whole page is shown, so there is no crop offset to apply.
    if (UseMediaBox_)
        S.DisplayX = S.DisplayY = 0;
    Size_ = S;
}

TAdjustedPageSize TDocumentPage::GetAdjustedPageSize() const
{
    std::lock_guard Guard(Lock_);
    return Size_;
}

// Turns the page if the filter admits it, and reports the new rotation and displayed size.
// RotatePages writes the reported rotation to the engine documents, so true must mean that the
// page really turned.
bool TDocumentPage::SetRotate(TRotateDirection Direction, TRotateOrientation Filter, std::int32_t& NewRotation,
                              std::int32_t& NewHeight, std::int32_t& NewWidth)
{
    std::lock_guard Guard(Lock_);
    // The results are filled in before any early return: on false the caller gets the current size
    // and the rotation 4, which lies outside the codes 0 to 3.
    NewWidth = Size_.DisplayWidth;
    NewHeight = Size_.DisplayHeight;
    NewRotation = 4;
    // Orientation is judged as displayed, so a 600 by 800 page already at rotation 1 counts as
    // landscape. A square page passes both filters.
    if (Filter == OrientationPortraitPages && Size_.DisplayWidth > Size_.DisplayHeight)
        return false;
    if (Filter == OrientationLandscapePages && Size_.DisplayHeight > Size_.DisplayWidth)
        return false;
    const std::int32_t Code = NextRotation(Rotation_, Direction);
    if (Code == Rotation_)
        return false;
    // Besides dropping the images, this sets both zooms to 0. The next UpdateCoords with a
    // non-zero zoom then sees a difference and rebuilds that view's transform with the new
    // rotation, which is how the thumbnail geometry, not touched below, gets it.
    ClearCachedDocLocked();
    ClearCachedThumbLocked();
    Rotation_ = Code;
    auto Next = std::make_shared<TGxPage>(*DocGeometry_);
    Next->SetRotation(Code >= 0 && Code <= 3 ? Code : 0);
    DocGeometry_ = std::move(Next);
    // Needs the new Rotation_, and has to run before the new size is reported below.
    SetDisplayedSizeLocked();
    PageChanged_ = true;
    NewRotation = Code;
    NewWidth = Size_.DisplayWidth;
    NewHeight = Size_.DisplayHeight;
    return true;
}

// Called for each page whose index moved. The tile images go, but the tile entries and the zoom
// stay. Annotations hold their own copies of the page number, in up to two places, and these must
// follow or they would name another page.
void TDocumentPage::SetPageNumber(std::int32_t Number)
{
    std::lock_guard Guard(Lock_);
    PageNumber_ = Number;
    ClearAllCachedPageRegionsLocked();
    if (Annotations_) {
        for (const std::shared_ptr<TAnnotation>& Annotation : *Annotations_) {
            Annotation->Page = Number;
            if (Annotation->Detail)
                Annotation->Detail->Values.page = Number;
        }
    }
}

// Brings the page to a view's zoom. At an unchanged zoom the caches and Record stay as they are,
// but PageChanged_ takes the value of Changed in either case.
void TDocumentPage::UpdateCoords(TDocPageInfo& Record, TViewKind Kind, bool Changed)
{
    std::lock_guard Guard(Lock_);
    if (Kind == DocumentViewKind && Record.Zoom != DocZoom_) {
        // Clearing has to come first, because it resets the zoom and the overlay rectangles that
        // the next steps set. The overlays are then recomputed at the new zoom before they are
        // copied out to Record.
        ClearCachedDocLocked();
        TakeDocZoomLocked(Record.Zoom, Record.PageWidth, Record.PageHeight);
        RecomputeOverlaysLocked();
        PublishOverlaysLocked(Record.LinkRects, Record.MarkRects, Record.CharRects, Record.SelRects);
    } else if (Kind == ThumbnailViewKind && Record.Zoom != ThumbZoom_) {
        ClearCachedThumbLocked();
        TakeThumbZoomLocked(Record.Zoom, Record.PageWidth, Record.PageHeight);
    }
    PageChanged_ = Changed;
}

bool TDocumentPage::GetChanged() const
{
    std::lock_guard Guard(Lock_);
    return PageChanged_;
}

void TDocumentPage::SetChanged(bool Changed)
{
    std::lock_guard Guard(Lock_);
    PageChanged_ = Changed;
}

bool TDocumentPage::GetAnnotationsCleared() const
{
    std::lock_guard Guard(Lock_);
    return AnnotationsCleared_;
}

void TDocumentPage::SetAnnotationsCleared(bool Cleared)
{
    std::lock_guard Guard(Lock_);
    AnnotationsCleared_ = Cleared;
}

bool TDocumentPage::GetSearchTextCleared() const
{
    std::lock_guard Guard(Lock_);
    return SearchTextCleared_;
}

void TDocumentPage::SetSearchTextCleared(bool Cleared)
{
    std::lock_guard Guard(Lock_);
    SearchTextCleared_ = Cleared;
}

std::int32_t TDocumentPage::PageNumber() const
{
    std::lock_guard Guard(Lock_);
    return PageNumber_;
}

bool TDocumentPage::Built() const
{
    std::lock_guard Guard(Lock_);
    return Built_;
}

// DeletePage lowers BuiltCount_ when this flag is set, so the flag and that count have to change
// together.
void TDocumentPage::SetBuilt(bool Built)
{
    std::lock_guard Guard(Lock_);
    Built_ = Built;
}

TPageStatus TDocumentPage::Status() const
{
    std::lock_guard Guard(Lock_);
    return Status_;
}

void TDocumentPage::SetStatus(TPageStatus Status)
{
    std::lock_guard Guard(Lock_);
    Status_ = Status;
}

std::int32_t TDocumentPage::Rotation() const
{
    std::lock_guard Guard(Lock_);
    return Rotation_;
}

std::int32_t TDocumentPage::Width() const
{
    std::lock_guard Guard(Lock_);
    return Width_;
}

std::int32_t TDocumentPage::Height() const
{
    std::lock_guard Guard(Lock_);
    return Height_;
}

// 0 means that no document zoom has been taken since the cache was last cleared.
double TDocumentPage::DocZoom() const
{
    std::lock_guard Guard(Lock_);
    return DocZoom_;
}

double TDocumentPage::ThumbZoom() const
{
    std::lock_guard Guard(Lock_);
    return ThumbZoom_;
}

// The caller gets a snapshot that it can keep after the lock is released; a later zoom or turn
// here puts a new object in its place, so the snapshot does not follow it.
std::shared_ptr<const TGxPage> TDocumentPage::GetGeometry(TViewKind Kind) const
{
    std::lock_guard Guard(Lock_);
    return Kind == ThumbnailViewKind ? ThumbGeometry_ : DocGeometry_;
}

// ---- Caches

bool TDocumentPage::GetCachedDocAvailable() const
{
    std::lock_guard Guard(Lock_);
    return DocRendered_;
}

std::uint32_t TDocumentPage::GetCachedDocLastUse() const
{
    std::lock_guard Guard(Lock_);
    return DocRendered_ ? DocLastUse_ : 0;
}

std::uint32_t TDocumentPage::GetCachedThumbLastUse() const
{
    std::lock_guard Guard(Lock_);
    return Thumbnail_.isNull() ? 0 : ThumbLastUse_;
}

std::int64_t TDocumentPage::GetCachedDocSize() const
{
    std::lock_guard Guard(Lock_);
    return DocCacheSize_;
}

std::int64_t TDocumentPage::GetCachedThumbSize() const
{
    std::lock_guard Guard(Lock_);
    // With no recorded size, the image is counted at 4 bytes a pixel: 120 by 160 gives 76,800. The
    // product starts in 64 bits so that a large image does not overflow.
    if (ThumbCacheSize_ == 0 && !Thumbnail_.isNull())
        return std::int64_t{Thumbnail_.width()} * 4 * Thumbnail_.height();
    return ThumbCacheSize_;
}

void TDocumentPage::MarkCachedDocLastUse(std::uint32_t Now)
{
    std::lock_guard Guard(Lock_);
    // A page without rendered tiles gets no stamp, so it does not look recently used.
    if (DocRendered_)
        DocLastUse_ = NonZeroTick(Now);
}

void TDocumentPage::MarkCachedDocLastUse() { MarkCachedDocLastUse(platform::GetTickCount()); }

void TDocumentPage::MarkCachedThumbLastUse(std::uint32_t Now)
{
    std::lock_guard Guard(Lock_);
    if (!Thumbnail_.isNull())
        ThumbLastUse_ = NonZeroTick(Now);
}

void TDocumentPage::MarkCachedThumbLastUse() { MarkCachedThumbLastUse(platform::GetTickCount()); }

void TDocumentPage::ClearCachedDoc()
{
    std::lock_guard Guard(Lock_);
    ClearCachedDocLocked();
}

void TDocumentPage::ClearCachedDocLocked()
{
    Tiles_.clear();
    // A zoom of 0 makes the next UpdateCoords treat the view's zoom as new and rebuild.
    // DocGeometry_ itself is kept until then.
    DocZoom_ = 0;
    DocPixelWidth_ = DocPixelHeight_ = 0;
    DocCacheSize_ = 0;
    DocLastUse_ = 0;
    DocRendered_ = false;
    OverlaysDirty_ = true;
    AnnotationRects_.reset();
    HighlightRects_.reset();
    CharBoxRects_.reset();
    SelectionRects_.reset();
    // A live selection keeps its data.
    if (SelectionFirst_ < 0 || SelectionFirst_ > SelectionLast_) {
        // A first index below 0 or past the last one means that nothing is selected, so this data
        // can go; otherwise the selected text would be lost on a mere zoom or turn.
        CharBoxes_.clear();
        SelectionBoxes_.clear();
        SelectedText_.clear();
    }
}

void TDocumentPage::ClearCachedThumb()
{
    std::lock_guard Guard(Lock_);
    ClearCachedThumbLocked();
}

void TDocumentPage::ClearCachedThumbLocked()
{
    Thumbnail_ = QImage();
    ThumbZoom_ = 0;
    ThumbPixelWidth_ = ThumbPixelHeight_ = 0;
    ThumbCacheSize_ = 0;
    ThumbLastUse_ = 0;
    ThumbRendered_ = false;
}

void TDocumentPage::ClearAllCachedPageRegions()
{
    std::lock_guard Guard(Lock_);
    ClearAllCachedPageRegionsLocked();
}

// Lighter than ClearCachedDocLocked: the tile layout, zoom, overlays and selection remain, and
// just the pixels are released.
void TDocumentPage::ClearAllCachedPageRegionsLocked()
{
    for (TPageRegion& Tile : Tiles_)
        Tile.Bitmap = QImage();
    DocRendered_ = false;
    DocCacheSize_ = 0;
}

bool TDocumentPage::ClearCachedPageRegions(const ViewRect& Rect)
{
    std::lock_guard Guard(Lock_);
    return ClearCachedPageRegionsLocked(Rect);
}

// Rect is in the same coordinates as the tiles, and a tile that merely shares an edge with it is
// dropped too. The result is true if at least one image went; tiles that were already empty do not
// count.
bool TDocumentPage::ClearCachedPageRegionsLocked(const ViewRect& Rect)
{
    bool Dropped = false;
    bool AnyLeft = false;
    std::int64_t Bytes = 0;
    for (TPageRegion& Tile : Tiles_) {
        if (!Tile.Bitmap.isNull() && RectsTouch({Tile.Left, Tile.Top, Tile.Right, Tile.Bottom}, Rect)) {
            Tile.Bitmap = QImage();
            Dropped = true;
        }
        if (!Tile.Bitmap.isNull()) {
            AnyLeft = true;
            Bytes += std::int64_t{Tile.Bitmap.width()} * 4 * Tile.Bitmap.height();
        }
    }
    // The cache's accounting follows what is left.
    DocRendered_ = AnyLeft;
    DocCacheSize_ = Bytes;
    return Dropped;
}

// Frees images outside Keep, farthest first, until the cache fits Budget, and returns the bytes
// freed. Tiles touching Keep are spared even if they alone exceed the budget, so the cache can
// still be over it afterwards.
std::int64_t TDocumentPage::TrimCachedPageRegions(const ViewRect& Keep, std::int64_t Budget)
{
    std::lock_guard Guard(Lock_);
    if (DocCacheSize_ <= Budget)
        return 0;
    // Distance of a tile from the kept rectangle, along the farther axis.
    const auto Distance = [&](const TPageRegion& Tile) {
        // With Keep at 0..100 on both axes, a tile at 300..400 across and 150..250 down is 200 and
        // 50 away, so its distance is 200. An overlap on an axis counts as 0.
        const std::int64_t DX =
            std::max<std::int64_t>({0, std::int64_t{Keep.Left} - Tile.Right, std::int64_t{Tile.Left} - Keep.Right});
        const std::int64_t DY =
            std::max<std::int64_t>({0, std::int64_t{Keep.Top} - Tile.Bottom, std::int64_t{Tile.Top} - Keep.Bottom});
        return std::max(DX, DY);
    };
    // These point into Tiles_, which must not grow or shrink while they are in use; below, just
    // the bitmaps are emptied.
    std::vector<TPageRegion*> Candidates;
    for (TPageRegion& Tile : Tiles_)
        if (!Tile.Bitmap.isNull() && !RectsTouch({Tile.Left, Tile.Top, Tile.Right, Tile.Bottom}, Keep))
            Candidates.push_back(&Tile);
    // The stable sort leaves tiles at equal distance in their list order, so the choice among them
    // is repeatable.
    std::stable_sort(Candidates.begin(), Candidates.end(),
                     [&](const TPageRegion* A, const TPageRegion* B) { return Distance(*A) > Distance(*B); });
    std::int64_t Freed = 0;
    for (TPageRegion* Tile : Candidates) {
        // Checked before each tile, so no more goes than needed: with 10 MB cached, a budget of 6
        // MB and tiles of 3 MB, two are freed and 4 MB stay.
        if (DocCacheSize_ - Freed <= Budget)
            break;
        Freed += std::int64_t{Tile->Bitmap.width()} * 4 * Tile->Bitmap.height();
        Tile->Bitmap = QImage();
    }
    DocCacheSize_ -= Freed;
    DocRendered_ = std::any_of(Tiles_.begin(), Tiles_.end(), [](const TPageRegion& T) { return !T.Bitmap.isNull(); });
    return Freed;
}

// ---- Coordinates

void TDocumentPage::TakeDocZoomLocked(double Zoom, std::int64_t PageWidth, std::int64_t PageHeight)
{
    DocZoom_ = Zoom;
    DocPixelWidth_ = PageWidth;
    DocPixelHeight_ = PageHeight;
    // Copied and replaced for the same reason as in SetPageInfoNoCS: holders of the old geometry
    // keep a consistent mapping.
    auto Next = std::make_shared<TGxPage>(*DocGeometry_);
    Next->SetDeviceTransform(Rotation_, !UseMediaBox_, Zoom, Zoom, true);
    DocGeometry_ = std::move(Next);
    OverlaysDirty_ = true;
}

void TDocumentPage::TakeThumbZoomLocked(double Zoom, std::int64_t PageWidth, std::int64_t PageHeight)
{
    ThumbZoom_ = Zoom;
    ThumbPixelWidth_ = PageWidth;
    ThumbPixelHeight_ = PageHeight;
    auto Next = std::make_shared<TGxPage>(*ThumbGeometry_);
    Next->SetDeviceTransform(Rotation_, !UseMediaBox_, Zoom, Zoom, true);
    ThumbGeometry_ = std::move(Next);
}

void TDocumentPage::PageRectToDevice(ViewRect& Rect, bool Thumbnail) const
{
    std::lock_guard Guard(Lock_);
    Rect = PageRectToDeviceLocked(Rect, Thumbnail);
}

ViewRect TDocumentPage::PageRectToDeviceLocked(ViewRect Rect, bool Thumbnail) const
{
    // Page units run downward from the top; the geometry maps PDF space.
    GxIntRect R{Rect.Left, Nearest(double(Height_) - Rect.Top), Rect.Right, Nearest(double(Height_) - Rect.Bottom)};
    // A turn or the flip of the vertical axis can exchange the corners, so the edges are sorted
    // again afterwards.
    MatrixTransformRect(R, (Thumbnail ? ThumbGeometry_ : DocGeometry_)->PageToDevice());
    return {Clamp32(std::min(R.Left, R.Right)), Clamp32(std::min(R.Top, R.Bottom)), Clamp32(std::max(R.Left, R.Right)),
            Clamp32(std::max(R.Top, R.Bottom))};
}

void TDocumentPage::DeviceRectToPage(ViewRect& Rect, bool Thumbnail) const
{
    std::lock_guard Guard(Lock_);
    Rect = DeviceRectToPageLocked(Rect, Thumbnail);
}

ViewRect TDocumentPage::DeviceRectToPageLocked(ViewRect Rect, bool Thumbnail) const
{
    GxIntRect R{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    MatrixTransformRect(R, (Thumbnail ? ThumbGeometry_ : DocGeometry_)->DeviceToPage());
    // PDF space runs upward, so the larger Y is the top edge: on a page 800 high, Y values of 700
    // and 650 become Top 100 and Bottom 150.
    const std::int64_t Top = std::int64_t{Height_} - std::max(R.Top, R.Bottom);
    const std::int64_t Bottom = std::int64_t{Height_} - std::min(R.Top, R.Bottom);
    return {Clamp32(std::min(R.Left, R.Right)), Clamp32(Top), Clamp32(std::max(R.Left, R.Right)), Clamp32(Bottom)};
}

void TDocumentPage::PointToDeviceLocked(double X, double PdfY, std::int64_t& OutX, std::int64_t& OutY,
                                        bool Thumbnail) const
{
    // Through the view's own mapping at its zoom, so that a rotated or
    // cropped page lands where it is shown.
    TGxPage Geometry = Thumbnail ? *ThumbGeometry_ : *DocGeometry_;
    const double Zoom = Thumbnail ? ThumbZoom_ : DocZoom_;
    // The transform is set on a local copy, so the shared geometry stays as its other readers know
    // it.
    Geometry.SetDeviceTransform(Rotation_, !UseMediaBox_, Zoom, Zoom, true);
    const GxPoint P = MatrixTransformPoint({X, PdfY}, Geometry.PageToDevice());
    OutX = Trunc64(P.X);
    OutY = Trunc64(P.Y);
}

void TDocumentPage::PageToDevicePoint(std::int64_t& X, std::int64_t& Y, bool Thumbnail) const
{
    std::lock_guard Guard(Lock_);
    // X and Y are both input and output; the conversions to double copy them before the call
    // overwrites them.
    PointToDeviceLocked(double(X), double(Y), X, Y, Thumbnail);
}

void TDocumentPage::TopDownToDevicePoint(std::int64_t& X, std::int64_t& Y, bool Thumbnail) const
{
    std::lock_guard Guard(Lock_);
    // Here Y runs down from the top of the page, so it is turned into PDF space first: 100 on a
    // page 800 high becomes 700.
    PointToDeviceLocked(double(X), double(Height_) - double(Y), X, Y, Thumbnail);
}

// Maps a field's rectangle, given in PDF space, to the document view. Offset, if given, is added
// edge by edge, so it can resize the rectangle as well as move it.
ViewRect TDocumentPage::FieldRectToDevice(const PdfRect& Rect, const PdfRect* Offset) const
{
    std::lock_guard Guard(Lock_);
    PdfRect R = Rect;
    if (Offset) {
        R.x1 += Offset->x1;
        R.y1 += Offset->y1;
        R.x2 += Offset->x2;
        R.y2 += Offset->y2;
    }
    const GxMatrix& M = DocGeometry_->PageToDevice();
    const GxPoint A = MatrixTransformPoint({R.x1, R.y1}, M);
    const GxPoint B = MatrixTransformPoint({R.x2, R.y2}, M);
    // Normalised, so that a field on a rotated page keeps a positive size.
    ViewRect Out{Clamp32(Trunc64(std::min(A.X, B.X))), Clamp32(Nearest(std::min(A.Y, B.Y))),
                 Clamp32(Nearest(std::max(A.X, B.X))), Clamp32(Trunc64(std::max(A.Y, B.Y)))};
    // A very thin field would otherwise vanish: edges at 10.1 and 10.3 both become 10, and Right
    // is then moved to 11.
    if (Out.Right - Out.Left < 1)
        Out.Right = Out.Left + 1;
    if (Out.Bottom - Out.Top < 1)
        Out.Bottom = Out.Top + 1;
    return Out;
}

} // namespace kstv
