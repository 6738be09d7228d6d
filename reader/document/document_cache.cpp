// TDocumentFile: the caches of rendered tiles and thumbnails. Each kind keeps
// a most-recently-used list of the pages that hold images and a byte budget;
// the page the user looks at and the page just rendered are never evicted by
// a trim. Dropping a page's images only drops the page's references: a view
// that holds an image keeps it until it lets go.
#include "reader/document/document_file.h"

#include "platform/tick_count.h"

#include <algorithm>

namespace kstv {

namespace {

// Moves the non-empty slots to the front, keeping their order.
void Compact(std::array<std::int32_t, CacheListSlots>& List)
{
    // 0 marks an empty slot: 7, 0, 3, 0 becomes 7, 3, 0, 0. The order has to survive, as it
    // records how recently pages were used.
    std::stable_partition(List.begin(), List.end(), [](std::int32_t Page) { return Page != 0; });
}

// Puts the page at Slot into slot At, shifting the slots between down by one.
void MoveSlot(std::array<std::int32_t, CacheListSlots>& List, std::size_t Slot, std::size_t At)
{
    // Pages move only towards the front; a page already at or before the target stays.
    if (Slot <= At)
        return;
    const std::int32_t Page = List[Slot];
    // Source and target overlap, so the copy runs from the back. Moving slot 3 to slot 0 turns 4,
    // 5, 6, 7 into 7, 4, 5, 6.
    std::copy_backward(List.begin() + static_cast<std::ptrdiff_t>(At), List.begin() + static_cast<std::ptrdiff_t>(Slot),
                       List.begin() + static_cast<std::ptrdiff_t>(Slot) + 1);
    List[At] = Page;
}

std::int64_t ScreenBudget(std::int32_t Width, std::int32_t Height, bool Large)
{
    // 1920 x 1080 gives 41,472,000 bytes, and twice that when Large. The width is widened first so
    // that the product is not computed in 32 bits.
    return std::int64_t{Width} * Height * 4 * (Large ? 10 : 5);
}

} // namespace

void TDocumentFile::SetClock(std::function<std::uint32_t()> Clock)
{
    TModelLock Guard(*this);
    Clock_ = std::move(Clock);
}

// Without a clock of its own, or after SetClock was given an empty one, the model uses the
// platform's tick count.
std::uint32_t TDocumentFile::NowLocked() const { return Clock_ ? Clock_() : platform::GetTickCount(); }

void TDocumentFile::MoveToFrontLocked(std::array<std::int32_t, CacheListSlots>& List, std::int32_t Page)
{
    const auto At = std::find(List.begin(), List.end(), Page);
    // A page that is not listed is left out; UpdateCachedImages is what adds pages.
    if (At != List.end())
        MoveSlot(List, static_cast<std::size_t>(At - List.begin()), 0);
}

// Only looks: unlike GetRenderedPage it changes neither the order of the list nor the time of last
// use.
bool TDocumentFile::RenderedPageAvailable(std::int32_t Number, const ViewRect& Visible, TViewKind Kind,
                                          double Zoom) const
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page || !Page->Built() || Page->Status() == PageFailed)
        return false;
    const auto PageGuard = Page->LockUnder(Guard.Proof());
    // The zoom must match exactly, since tiles drawn at another zoom do not fit this one.
    if (Kind == DocumentViewKind)
        return Page->GetCachedDocAvailable() && Page->DocZoom() == Zoom && Page->PageRegionsAvailable(Visible, Zoom);
    if (Kind == ThumbnailViewKind)
        return Page->GetCachedThumbSize() > 0 && Page->ThumbZoom() == Zoom;
    // No cache is kept for other kinds of view, so nothing can be missing from it.
    return true;
}

bool TDocumentFile::GetRenderedPage(TDrawPage& Request, TViewKind Kind)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Request.PageNumber);
    if (!Page || !Page->Built() || Page->Status() == PageFailed)
        return false;
    if (Kind == DocumentViewKind) {
        // The budget follows the size of the view, and an empty size is ignored so that it cannot
        // bring the budget to 0. A smaller budget takes effect at the next trim, not here.
        if (Request.ClientWidth > 0 && Request.ClientHeight > 0 &&
            (Request.ClientWidth != TileWidth_ || Request.ClientHeight != TileHeight_)) {
            TileWidth_ = Request.ClientWidth;
            TileHeight_ = Request.ClientHeight;
            DocCacheBudget_ = ScreenBudget(TileWidth_, TileHeight_, LargeCache_);
        }
        // When the regions cannot be served, the current page, the time of last use and the list
        // all stay as they were.
        if (!Page->GetDrawPageRegions(Request, DocumentViewKind))
            return false;
        PreviousDocPage_ = CurrentDocPage_;
        CurrentDocPage_ = Request.PageNumber;
        Page->MarkCachedDocLastUse(NowLocked());
        MoveToFrontLocked(DocCacheList_, Request.PageNumber);
        Request.Geometry = Page->GetGeometry(DocumentViewKind);
        return true;
    }
    if (Kind == ThumbnailViewKind) {
        if (!Page->GetDrawPageRegions(Request, ThumbnailViewKind))
            return false;
        CurrentThumbPage_ = Request.PageNumber;
        Page->MarkCachedThumbLastUse(NowLocked());
        MoveToFrontLocked(ThumbCacheList_, Request.PageNumber);
        Request.Geometry = Page->GetGeometry(ThumbnailViewKind);
        return true;
    }
    return false;
}

// Records that a page has just been rendered. The page in view goes to the front of the list and
// the rendered page right behind it, or to the front itself when it is the page in view or that
// one is not listed.
bool TDocumentFile::UpdateCachedImages(std::int32_t Number, TViewKind Kind)
{
    TModelLock Guard(*this);
    TDocumentPage* Page = PageLocked(Number);
    if (!Page || !Page->Built() || Page->Status() == PageFailed)
        return false;
    if (Kind != DocumentViewKind && Kind != ThumbnailViewKind)
        return false;
    const bool Doc = Kind == DocumentViewKind;
    std::array<std::int32_t, CacheListSlots>& List = Doc ? DocCacheList_ : ThumbCacheList_;
    const std::int32_t Current = Doc ? CurrentDocPage_ : CurrentThumbPage_;

    std::ptrdiff_t PageSlot = -1;
    std::ptrdiff_t CurrentSlot = -1;
    const bool LookForCurrent = Current != 0 && Current != Number;
    for (std::size_t Slot = 0; Slot < CacheListSlots; ++Slot) {
        if (PageSlot < 0 && List[Slot] == Number)
            PageSlot = static_cast<std::ptrdiff_t>(Slot);
        if (LookForCurrent && CurrentSlot < 0 && List[Slot] == Current)
            CurrentSlot = static_cast<std::ptrdiff_t>(Slot);
        if (PageSlot >= 0 && (!LookForCurrent || CurrentSlot >= 0))
            break;
    }
    if (CurrentSlot > 0) {
        MoveSlot(List, static_cast<std::size_t>(CurrentSlot), 0);
        // Moving the current page from slot 4 to the front pushes slots 0 to 3 down, so a page
        // found in slot 2 is now in slot 3.
        if (PageSlot >= 0 && PageSlot < CurrentSlot)
            ++PageSlot;
        CurrentSlot = 0;
    }
    const std::size_t Insert = CurrentSlot == 0 ? 1 : 0;
    if (PageSlot < 0) {
        // The list is full, so the page in its last slot loses its images before its entry goes; a
        // trim reaches only pages that are listed.
        if (const std::int32_t Last = List[CacheListSlots - 1]; Last != 0) {
            if (TDocumentPage* Evicted = PageLocked(Last))
                Doc ? Evicted->ClearCachedDoc() : Evicted->ClearCachedThumb();
            List[CacheListSlots - 1] = 0;
        }
        if (List[Insert] != Number) {
            // The last slot is empty by now, so shifting everything down by one loses no page.
            std::copy_backward(List.begin() + static_cast<std::ptrdiff_t>(Insert), List.end() - 1, List.end());
            List[Insert] = Number;
        }
        // Only a newly listed page leads to a trim; moving a page within the list does not.
        CleanCachedImagesLocked(Number, Kind);
    } else if (static_cast<std::size_t>(PageSlot) > Insert) {
        MoveSlot(List, static_cast<std::size_t>(PageSlot), Insert);
    }
    return true;
}

// Trims in two passes, first by age and then by budget. Keep names the page just rendered, or is 0
// when there is none to protect.
bool TDocumentFile::CleanCachedImagesLocked(std::int32_t Keep, TViewKind Kind)
{
    if (Kind != DocumentViewKind && Kind != ThumbnailViewKind)
        return false;
    const bool Doc = Kind == DocumentViewKind;
    std::array<std::int32_t, CacheListSlots>& List = Doc ? DocCacheList_ : ThumbCacheList_;
    const std::int32_t Current = Doc ? CurrentDocPage_ : CurrentThumbPage_;
    const std::int64_t Budget = Doc ? DocCacheBudget_ : ThumbCacheBudget_;
    const std::int64_t Large = Doc ? LargeDocCacheBytes : LargeThumbCacheBytes;
    const auto Size = [&](TDocumentPage& Page) { return Doc ? Page.GetCachedDocSize() : Page.GetCachedThumbSize(); };
    const auto Drop = [&](TDocumentPage& Page) { Doc ? Page.ClearCachedDoc() : Page.ClearCachedThumb(); };
    const std::uint32_t Now = NowLocked();

    // Large images not used for a while go whatever the budget; the page in
    // view and the page just rendered stay.
    bool Emptied = false;
    for (std::int32_t& Slot : List) {
        TDocumentPage* Page = Slot ? PageLocked(Slot) : nullptr;
        if (!Page || Slot == Current || Slot == Keep || Size(*Page) <= Large)
            continue;
        const std::uint32_t LastUse = Doc ? Page->GetCachedDocLastUse() : Page->GetCachedThumbLastUse();
        // The unsigned difference survives a wrap of the tick count: last use 0xFFFFFFF0 and now
        // 0x10 give 32 ms.
        if (Now - LastUse > StaleCacheMs) {
            Drop(*Page);
            Slot = 0;
            Emptied = true;
        }
    }
    // Closed up after the loop, because moving entries during it would make it miss some.
    if (Emptied)
        Compact(List);

    // The pages that fit into the budget, in list order (the first always).
    std::int64_t Bytes = 0;
    std::size_t KeepMark = 0;
    for (std::size_t Slot = 0; Slot < CacheListSlots; ++Slot) {
        TDocumentPage* Page = List[Slot] ? PageLocked(List[Slot]) : nullptr;
        if (Page)
            Bytes += Size(*Page);
        // With a budget of 100 and sizes 60, 30 and 20 the sum passes it at slot 2, so KeepMark
        // stays at 1. Slot 0 is exempt, which keeps a first page larger than the whole budget.
        if (Bytes > Budget && Slot > 0)
            break;
        KeepMark = Slot;
    }
    Emptied = false;
    // Everything behind the mark goes, even a page small enough to fit. The two protected pages
    // stay, so the total can remain above the budget.
    for (std::size_t Slot = KeepMark + 1; Slot < CacheListSlots; ++Slot) {
        const std::int32_t Number = List[Slot];
        if (Number == 0 || Number == Current || Number == Keep)
            continue;
        // A number that no longer names a page just leaves the list.
        if (TDocumentPage* Page = PageLocked(Number))
            Drop(*Page);
        List[Slot] = 0;
        Emptied = true;
    }
    if (Emptied)
        Compact(List);
    return true;
}

void TDocumentFile::TrimPageTiles(std::int32_t Number, const ViewRect& Visible)
{
    TModelLock Guard(*this);
    // One page's tiles are measured against the budget of the whole document cache, and the list
    // is left alone.
    if (TDocumentPage* Page = PageLocked(Number))
        Page->TrimCachedPageRegions(Visible, DocCacheBudget_);
}

void TDocumentFile::SetCacheSizedForShowing(bool Shown)
{
    TModelLock Guard(*this);
    if (LargeCache_ == Shown)
        return;
    LargeCache_ = Shown;
    const std::int64_t OldDoc = DocCacheBudget_;
    const std::int64_t OldThumb = ThumbCacheBudget_;
    DocCacheBudget_ = ScreenBudget(TileWidth_, TileHeight_, Shown);
    ThumbCacheBudget_ = Shown ? ShownThumbCacheBudget : HiddenThumbCacheBudget;
    // Only a smaller budget calls for a trim. No page was just rendered, so 0 is passed and only
    // the current page is protected.
    if (DocCacheBudget_ < OldDoc)
        CleanCachedImagesLocked(0, DocumentViewKind);
    if (ThumbCacheBudget_ < OldThumb)
        CleanCachedImagesLocked(0, ThumbnailViewKind);
}

std::int64_t TDocumentFile::DocCacheBudget() const
{
    TModelLock Guard(*this);
    return DocCacheBudget_;
}

std::int64_t TDocumentFile::ThumbCacheBudget() const
{
    TModelLock Guard(*this);
    return ThumbCacheBudget_;
}

std::int64_t TDocumentFile::CachedBytes(TViewKind Kind) const
{
    TModelLock Guard(*this);
    std::int64_t Bytes = 0;
    // Adds up all pages and not just the listed ones; any kind other than thumbnails counts as the
    // document view.
    for (std::size_t K = 1; K < Pages_.size(); ++K)
        Bytes += Kind == ThumbnailViewKind ? Pages_[K]->GetCachedThumbSize() : Pages_[K]->GetCachedDocSize();
    return Bytes;
}

std::array<std::int32_t, CacheListSlots> TDocumentFile::CacheList(TViewKind Kind) const
{
    TModelLock Guard(*this);
    // Returned as a copy, so the caller can read it after the lock is released.
    return Kind == ThumbnailViewKind ? ThumbCacheList_ : DocCacheList_;
}

std::int32_t TDocumentFile::CurrentPage(TViewKind Kind) const
{
    TModelLock Guard(*this);
    return Kind == ThumbnailViewKind ? CurrentThumbPage_ : CurrentDocPage_;
}

} // namespace kstv
