/*
 * Arranges pages in rows and columns on a scrollable surface and keeps zoom, scroll origin and
 * current page in step with each other. Most setters store a value and call Relayout, which has
 * LayoutPages compute the page rectangles, then clamps the origin, updates the scroll bars and
 * checks the current page. Scrolling, navigation and hit testing read those rectangles, which are
 * in surface pixels; subtracting the scroll origin gives window pixels. Pages go in through
 * AddPage and are laid out by EndUpdate. SetClientSize only records a size, so Resized has to
 * follow it.
 */
#include "reader/ui/page_layout.h"

#include <algorithm>
#include <cmath>

namespace kstv {

namespace {

// A zoom that is not a positive finite number becomes the smallest zoom.
double SaneZoom(double Zoom)
{
    // Written as a negation because NaN fails every comparison and so lands here too.
    if (!(Zoom >= MinViewZoom))
        return MinViewZoom;
    // Positive infinity ends up at this cap.
    return std::min(Zoom, 1e6);
}

// trunc(Base x Zoom), clamped in double before it is converted.
std::int64_t Extent(double Base, double Zoom)
{
    // Base 595 at zoom 1.5 gives 892.5 and so 892 pixels.
    const double Value = Base * Zoom;
    if (!(Value > 0))
        return 0;
    // Tested before the cast, since converting a double outside the range of the integer type is
    // undefined.
    if (Value >= static_cast<double>(MaxPageExtent))
        return MaxPageExtent;
    return static_cast<std::int64_t>(Value);
}

// A base size below 1 counts as 1.
std::int32_t Base(std::int32_t Size) { return std::max<std::int32_t>(Size, 1); }

// Holds a flag true for one scope and clears it on each way out, exceptions included. It ends at
// false whatever the flag was before, so two of them must not nest on the same flag; Relayout and
// InitialLayout test theirs before going on.
struct RestoreFlag {
    bool& Flag;
    explicit RestoreFlag(bool& F) : Flag(F) { Flag = true; }
    ~RestoreFlag() { Flag = false; }
};

} // namespace

void TDocMViewLayout::ClearPages()
{
    CurrentIndex_ = -1;
    CurrentPageNumber_ = 0;
    Pages_.clear();
    // Nothing is laid out any more: no extent to scroll over.
    TotalWidth_ = TotalHeight_ = 0;
    ScrollX_ = ScrollY_ = 0;
    PagesCleared();
    // With no pages Relayout computes no rectangles but still updates the bars and repaints. The
    // explicit repaint is for the case where it refuses to run.
    if (!Relayout(false))
        RepaintAll();
}

// Both numbers start equal, so a new page does not count as renumbered in LayoutPages. Nothing is
// sorted or placed until EndUpdate, and a number already in use is accepted.
void TDocMViewLayout::AddPage(std::int32_t Number, std::int32_t BaseWidth, std::int32_t BaseHeight)
{
    TDocPageInfo Page;
    Page.PageNumber = Page.ConfirmedNumber = Number;
    Page.BaseWidth = BaseWidth;
    Page.BaseHeight = BaseHeight;
    Pages_.push_back(std::move(Page));
}

// Without an image source, or with a negative column setting, this does nothing and the pages keep
// the order in which they were added.
void TDocMViewLayout::EndUpdate()
{
    if (!HasImageSource() || Columns_ < 0)
        return;
    SortPages();
    Relayout(false);
}

// Stores the size for the first page with this number and ignores an unknown number. The
// rectangles stay as they were until the next layout.
void TDocMViewLayout::SetPageSize(std::int32_t Number, std::int32_t BaseWidth, std::int32_t BaseHeight)
{
    for (TDocPageInfo& Page : Pages_)
        if (Page.PageNumber == Number) {
            Page.BaseWidth = BaseWidth;
            Page.BaseHeight = BaseHeight;
            return;
        }
}

// Pages that share a number, such as the zeros left by RemovePages, are ordered by their confirmed
// number, so their former order survives. Zeros come first.
void TDocMViewLayout::SortPages()
{
    std::stable_sort(Pages_.begin(), Pages_.end(), [](const TDocPageInfo& A, const TDocPageInfo& B) {
        if (A.PageNumber != B.PageNumber)
            return A.PageNumber < B.PageNumber;
        return A.ConfirmedNumber < B.ConfirmedNumber;
    });
}

namespace {

// Without zeros, ascending, each number once.
void PackAndSort(std::vector<std::int32_t>& Numbers)
{
    std::erase(Numbers, 0);
    std::sort(Numbers.begin(), Numbers.end());
    Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
}

} // namespace

// Marks pages instead of erasing them: a removed page gets number 0, the others drop by the count
// of removed numbers below theirs. Removing 2 and 4 from pages 1 to 5 gives 1, 0, 2, 0, 3. The
// next LayoutPages sees the changed numbers and reports them through OnPagesRenumbered. A sole
// page cannot be removed.
void TDocMViewLayout::RemovePages(std::vector<std::int32_t> Numbers)
{
    if (Numbers.empty() || Pages_.size() <= 1)
        return;
    // The binary search needs ascending numbers, and a duplicate would be subtracted twice from
    // the pages behind it. With the zeros gone, a page already marked 0 stays at 0.
    PackAndSort(Numbers);
    SortPages();
    for (TDocPageInfo& Page : Pages_) {
        const auto Below = std::lower_bound(Numbers.begin(), Numbers.end(), Page.PageNumber);
        if (Below != Numbers.end() && *Below == Page.PageNumber)
            Page.PageNumber = 0;
        else
            Page.PageNumber -= static_cast<std::int32_t>(Below - Numbers.begin());
    }
}

// Gives the pages new numbers as if the listed ones had been taken out and put back together
// behind the first Target remaining pages. With five pages, Target 1 and page 4, the order becomes
// 1, 4, 2, 3, 5, so page 4 turns into 2, page 2 into 3 and page 3 into 4. Moved pages keep their
// order among themselves, whatever the order in Numbers.
void TDocMViewLayout::MovePages(std::int32_t Target, std::vector<std::int32_t> Numbers)
{
    const auto Count = static_cast<std::int32_t>(Pages_.size());
    if (Numbers.empty() || Count <= 1 || Target < 0 || Target > Count)
        return;
    PackAndSort(Numbers);
    SortPages();
    std::vector<std::int32_t> Order;
    for (const TDocPageInfo& Page : Pages_)
        Order.push_back(Page.PageNumber);
    const auto IsMoved = [&](std::int32_t N) { return std::binary_search(Numbers.begin(), Numbers.end(), N); };
    // Every page from Target on is moved: the order would come out as it is.
    if (Target < Count && std::all_of(Order.begin() + Target, Order.end(), IsMoved))
        return;
    std::vector<std::int32_t> Moved, Remaining;
    for (std::int32_t N : Order)
        (IsMoved(N) ? Moved : Remaining).push_back(N);
    if (Moved.empty())
        return;
    // Target counts pages that stay, and fewer stay than there are in all: Target 5 of five pages
    // with one moved is cut to 4, the end.
    const auto At = std::min<std::size_t>(static_cast<std::size_t>(Target), Remaining.size());
    Remaining.insert(Remaining.begin() + static_cast<std::ptrdiff_t>(At), Moved.begin(), Moved.end());
    std::vector<std::int32_t> NewNumbers(Pages_.size());
    for (std::size_t Position = 0; Position < Remaining.size(); ++Position) {
        const auto Old = std::find(Order.begin(), Order.end(), Remaining[Position]) - Order.begin();
        // NewNumbers is indexed by the old position, so it can be written back over Pages_ in one
        // pass.
        NewNumbers[static_cast<std::size_t>(Old)] = static_cast<std::int32_t>(Position + 1);
    }
    // The records themselves are not reordered here; LayoutPages sorts them before it calls
    // OnPagesRenumbered.
    for (std::size_t I = 0; I < Pages_.size(); ++I)
        Pages_[I].PageNumber = NewNumbers[I];
}

void TDocMViewLayout::RefreshLayout() { Relayout(false); }

// Document layout does not use these sizes, but the width still sets the default horizontal line
// step in ScrollBarTarget.
void TDocMViewLayout::SetThumbnailSize(std::int32_t Width, std::int32_t Height)
{
    ThumbWidth_ = Width;
    ThumbHeight_ = Height;
    Relayout(true);
}

void TDocMViewLayout::SetHorzGap(std::int32_t Gap)
{
    HorzGap_ = Gap;
    if (!Pages_.empty())
        Relayout(true);
}

void TDocMViewLayout::SetVertGap(std::int32_t Gap)
{
    VertGap_ = Gap;
    if (!Pages_.empty())
        Relayout(true);
}

// 0 puts all pages in one row. A thumbnail view also takes -1, which fits the count to the window
// width, and has no upper limit. A value out of range leaves the old setting in place.
void TDocMViewLayout::SetColumns(std::int32_t Columns)
{
    const bool Accepted = DocumentMode_ == 1 ? Columns >= 0 && Columns <= MaxDocumentColumns : Columns >= -1;
    if (!Accepted)
        return;
    Columns_ = Columns;
    if (!Pages_.empty())
        Relayout(true);
}

void TDocMViewLayout::SetDocumentMode(std::uint8_t Mode)
{
    // A thumbnail view stays one.
    if (Mode != 0 || DocumentMode_ == 0)
        return;
    DocumentMode_ = 0;
    if (!Pages_.empty())
        Relayout(true);
}

// Changes the mode without giving a factor: ZoomFixed goes on with FixedZoom_, the fit modes
// compute their zoom in LayoutDocument. Thumbnail views ignore the call.
void TDocMViewLayout::SetZoomMode(std::uint8_t Mode)
{
    if (DocumentMode_ != 1 || Mode > ZoomFitPage)
        return;
    ZoomMode_ = Mode;
    if (!Pages_.empty())
        Relayout(true);
    // Has to come after the layout, which is what writes Zoom_. A later switch to ZoomFixed then
    // continues at the size the fit produced.
    if (Mode != ZoomFixed)
        FixedZoom_ = Zoom_;
}

// Factor is a ratio, 1.5 for 150 percent, and counts only with ZoomFixed.
void TDocMViewLayout::SetZoom(std::uint8_t Mode, double Factor)
{
    if (DocumentMode_ != 1 || Mode > ZoomFitPage)
        return;
    ZoomMode_ = Mode;
    // Set before the layout, because LayoutDocument starts from FixedZoom_. With no pages yet,
    // Zoom_ is right all the same.
    if (Mode == ZoomFixed)
        FixedZoom_ = Zoom_ = SaneZoom(Factor);
    if (!Pages_.empty())
        Relayout(true);
    if (Mode != ZoomFixed)
        FixedZoom_ = Zoom_;
}

// Works like SetZoom, but DX and DY are added to the scroll origin before its relative position is
// taken, so the shifted point is the one that keeps its place in the new size.
void TDocMViewLayout::ZoomAt(std::uint8_t Mode, double Factor, std::int64_t DX, std::int64_t DY)
{
    if (DocumentMode_ != 1 || Mode > ZoomFitPage)
        return;
    ZoomMode_ = Mode;
    if (Mode == ZoomFixed)
        FixedZoom_ = Zoom_ = SaneZoom(Factor);
    Relayout(true, DX, DY);
    if (Mode != ZoomFixed)
        FixedZoom_ = Zoom_;
}

void TDocMViewLayout::SetClientSize(std::int32_t Width, std::int32_t Height)
{
    ClientWidth_ = std::max(Width, 0);
    ClientHeight_ = std::max(Height, 0);
}

// CurrentNumber comes in by reference and is handed to OnPagesRenumbered; Relayout compares it
// afterwards with CurrentPageNumber_ to learn whether another page has to become current.
void TDocMViewLayout::LayoutPages(std::int32_t& CurrentNumber)
{
    if (Pages_.empty())
        return;
    // While this is set, a Relayout requested from one of the callbacks below returns false
    // instead of recursing into half-written rectangles.
    RestoreFlag Running(InLayout_);
    if (OnPagesRenumbered && std::any_of(Pages_.begin(), Pages_.end(),
                                         [](const TDocPageInfo& P) { return P.PageNumber != P.ConfirmedNumber; })) {
        // The owner gets the pages in their new order, those marked 0 in front.
        SortPages();
        OnPagesRenumbered(Pages_, CurrentNumber);
        // The owner may have removed records: the index must still name one.
        if (CurrentIndex_ >= static_cast<std::int32_t>(Pages_.size()))
            CurrentIndex_ = -1;
    }
    if (DocumentMode_ == 0)
        LayoutThumbnails();
    else
        LayoutDocument();
    if (OnLayoutDone)
        OnLayoutDone(Pages_);
}

// Places pages in equal cells, each page with its own zoom and centred in its cell. Columns and
// rows are filled in the order of Pages_.
void TDocMViewLayout::LayoutThumbnails()
{
    const auto Count = static_cast<std::int32_t>(Pages_.size());
    std::int32_t Columns = Columns_;
    if (Columns_ == -1) {
        const std::int64_t Step = std::int64_t{ThumbWidth_} + HorzGap_;
        // Each column takes its width plus one gap, and one more gap stands at the left. A client
        // of 500 with thumbnails of 100 and gaps of 10 gives 490 / 110, so 4 columns. The Step
        // test avoids a division by zero.
        Columns = Step > 0 ? static_cast<std::int32_t>((std::int64_t{ClientWidth_} - HorzGap_) / Step) : 0;
    } else if (Columns_ == 0) {
        Columns = Count;
    }
    ColumnsInEffect_ = Columns;
    // There is no common zoom in this mode; each page record holds its own.
    Zoom_ = 0;
    TotalWidth_ = TotalHeight_ = 0;
    std::int32_t Row = 1, Column = 1;
    for (TDocPageInfo& Page : Pages_) {
        Page.Row = Row;
        Page.Column = Column;
        // Widened to 64 bits before multiplying, so a long list of rows does not overflow. Row 3
        // with height 100 and gap 10 starts at 10 + 2 x 110 = 230.
        Page.CellTop = VertGap_ + std::int64_t{Row - 1} * (std::int64_t{ThumbHeight_} + VertGap_);
        Page.CellLeft = HorzGap_ + std::int64_t{Column - 1} * (std::int64_t{ThumbWidth_} + HorzGap_);
        Page.CellWidth = ThumbWidth_;
        Page.CellHeight = ThumbHeight_;
        // The smaller ratio lets the whole page fit. For 600 x 800 in a cell of 100 x 100 it is
        // 0.125, which makes 75 x 100 pixels with 12 pixels free at the left.
        const double Zoom = SaneZoom(std::min(static_cast<double>(ThumbWidth_) / Base(Page.BaseWidth),
                                              static_cast<double>(ThumbHeight_) / Base(Page.BaseHeight)));
        Page.Zoom = Zoom;
        Page.PageWidth = Extent(Base(Page.BaseWidth), Zoom);
        Page.PageHeight = Extent(Base(Page.BaseHeight), Zoom);
        Page.PageLeft = Page.CellLeft + (Page.CellWidth - Page.PageWidth) / 2;
        Page.PageTop = Page.CellTop + (Page.CellHeight - Page.PageHeight) / 2;
        TotalWidth_ = std::max(TotalWidth_, Page.CellLeft + Page.CellWidth);
        TotalHeight_ = std::max(TotalHeight_, Page.CellTop + Page.CellHeight);
        ++Column;
        if (Columns > 0 && Column > Columns) {
            ++Row;
            Column = 1;
        }
    }
    // Adds the closing gap at the right; the gaps before and between the cells are already in
    // CellLeft.
    TotalWidth_ += HorzGap_;
    TotalHeight_ += VertGap_;
}

// Works in three steps, as each needs the one before: assign rows and columns and find the widest
// page per column, derive one zoom for the whole document, then compute the rectangles.
void TDocMViewLayout::LayoutDocument()
{
    const auto Count = static_cast<std::int32_t>(Pages_.size());
    const std::int32_t Columns = Columns_ < 0 ? 1 : Columns_ == 0 ? Count : Columns_;
    ColumnsInEffect_ = Columns;
    // A book's first page stands alone on the right.
    const std::int32_t FirstColumn = Columns == 2 && Count % 2 == 1 ? 2 : 1;

    // Unscaled widths. An entry still 0 after the loop means a column without pages, since Base
    // never returns less than 1.
    std::vector<std::int32_t> ColumnBase(static_cast<std::size_t>(Columns), 0);
    std::int32_t Tallest = 1;
    std::int32_t Row = 1, Column = FirstColumn;
    for (TDocPageInfo& Page : Pages_) {
        Page.Row = Row;
        Page.Column = Column;
        ColumnBase[static_cast<std::size_t>(Column - 1)] =
            std::max(ColumnBase[static_cast<std::size_t>(Column - 1)], Base(Page.BaseWidth));
        Tallest = std::max(Tallest, Base(Page.BaseHeight));
        if (++Column > Columns) {
            ++Row;
            Column = 1;
        }
    }
    double BaseSum = 0;
    for (std::int32_t Width : ColumnBase)
        BaseSum += Width;
    BaseSum = std::max(BaseSum, 1.0);

    // The gaps do not scale, so they are taken off before dividing: one per column and one more. A
    // client of 1000 with two columns of 485 and gaps of 10 gives 970 / 970, so zoom 1.
    const double FitWidth = (static_cast<double>(ClientWidth_) - (Columns + 1.0) * HorzGap_) / BaseSum;
    double Zoom = FixedZoom_;
    switch (ZoomMode_) {
    case ZoomFitWidth: Zoom = FitWidth; break;
    case ZoomFitHeight: Zoom = (static_cast<double>(ClientHeight_) - (Columns + 1.0) * VertGap_) / Tallest; break;
    // Takes the smaller of the two ratios, so that neither the tallest page nor the columns
    // together exceed the window.
    case ZoomFitPage:
        Zoom = (static_cast<double>(ClientHeight_) - 2.0 * VertGap_) / Tallest;
        Zoom = std::min(Zoom, FitWidth);
        break;
    default: break;
    }
    // A window smaller than its gaps yields a negative ratio, which becomes the smallest zoom
    // here.
    Zoom = SaneZoom(Zoom);
    Zoom_ = Zoom;

    std::vector<std::int64_t> ColumnWidth(ColumnBase.size());
    // The same truncation applies to the widest page and to the rest, so no page comes out wider
    // than its column.
    for (std::size_t I = 0; I < ColumnBase.size(); ++I)
        ColumnWidth[I] = ColumnBase[I] > 0 ? Extent(ColumnBase[I], Zoom) : 0;
    // Left edge worked out from the column number alone, for a page with no left neighbour to
    // build on. Column 2 with a gap of 10 and a first column of 300 starts at 20 + 300 = 320,
    // which is how a lone first page gets to the right.
    const auto FreshLeft = [&](std::int32_t Col) {
        std::int64_t Left = std::int64_t{Col} * HorzGap_;
        for (std::int32_t I = 0; I < Col - 1; ++I)
            Left += ColumnWidth[static_cast<std::size_t>(I)];
        return Left;
    };

    TotalWidth_ = TotalHeight_ = 0;
    std::int64_t RowHeight = 0;
    for (std::size_t I = 0; I < Pages_.size(); ++I) {
        TDocPageInfo& Page = Pages_[I];
        const bool NewRow = I == 0 || Pages_[I - 1].Row != Page.Row;
        if (NewRow) {
            std::int32_t RowTallest = 1;
            // Looks ahead once per row, because a page's height and centring depend on the tallest
            // page of its row. Pages of a row are adjacent in Pages_.
            for (std::size_t J = I; J < Pages_.size() && Pages_[J].Row == Page.Row; ++J)
                RowTallest = std::max(RowTallest, Base(Pages_[J].BaseHeight));
            RowHeight = Extent(RowTallest, Zoom);
        }
        if (I == 0) {
            Page.CellTop = VertGap_;
            Page.CellLeft = FreshLeft(Page.Column);
        } else if (!NewRow) {
            const TDocPageInfo& Previous = Pages_[I - 1];
            Page.CellTop = Previous.CellTop;
            Page.CellLeft = Previous.CellLeft + Previous.CellWidth + HorzGap_;
        } else {
            const TDocPageInfo& Previous = Pages_[I - 1];
            Page.CellTop = Previous.CellTop + Previous.CellHeight + VertGap_;
            Page.CellLeft = FreshLeft(Page.Column);
        }
        Page.CellWidth = ColumnWidth[static_cast<std::size_t>(Page.Column - 1)];
        Page.CellHeight = RowHeight;
        Page.Zoom = Zoom;
        Page.PageWidth = Extent(Base(Page.BaseWidth), Zoom);
        Page.PageHeight = Extent(Base(Page.BaseHeight), Zoom);
        Page.PageTop = Page.CellTop + (Page.CellHeight - Page.PageHeight) / 2;
        // Odd columns are aligned to the right of their cell and even ones to the left.
        if (Columns == 2)
            // Facing pages meet at the gap between the columns.
            Page.PageLeft = Page.Column % 2 == 1 ? Page.CellLeft + Page.CellWidth - Page.PageWidth : Page.CellLeft;
        else
            Page.PageLeft = Page.CellLeft + (Page.CellWidth - Page.PageWidth) / 2;
        TotalWidth_ = std::max(TotalWidth_, Page.CellLeft + Page.CellWidth);
        TotalHeight_ = std::max(TotalHeight_, Page.CellTop + Page.CellHeight);
    }
    TotalWidth_ += HorzGap_;
    TotalHeight_ += VertGap_;
}

// Returns false when nothing was laid out, and callers such as ClearPages and Resized act on that.
// With KeepPosition the origin keeps its fraction of the total size; without it the origin stays
// the same in pixels, as far as the new extent allows.
bool TDocMViewLayout::Relayout(bool KeepPosition, std::int64_t DX, std::int64_t DY)
{
    if (!CanLayout() || InLayout_ || Destroying)
        return false;
    // A scroll bar that comes or goes with this layout resizes the client and
    // lays out again from inside it: once, so that bars that would come and
    // go at every step settle.
    if (RelayoutDepth_ > 1)
        return false;
    ++RelayoutDepth_;
    // A destructor does the decrement so that an exception from a callback cannot leave the depth
    // raised and block later layouts.
    struct Leave {
        std::int32_t& Depth;
        ~Leave() { --Depth; }
    } Leaving{RelayoutDepth_};
    std::int32_t Remembered = CurrentPageNumber_;
    ShowKeptBars();
    // 1.0 stands for no position to restore, for example when nothing had been laid out before.
    double RelativeX = 1.0, RelativeY = 1.0;
    if (KeepPosition) {
        std::int64_t MaxX = 0, MaxY = 0;
        MaxScroll(MaxX, MaxY);
        // Taken before LayoutPages overwrites the totals. An origin of 500 in a height of 2000 is
        // 0.25 and becomes 1000 when the height grows to 4000.
        if (TotalWidth_ > 0)
            RelativeX = static_cast<double>(std::clamp<std::int64_t>(ScrollX_ + DX, 0, MaxX)) / TotalWidth_;
        if (TotalHeight_ > 0)
            RelativeY = static_cast<double>(std::clamp<std::int64_t>(ScrollY_ + DY, 0, MaxY)) / TotalHeight_;
    }
    LayoutPages(Remembered);
    // The size this layout was made for: a later resize compares with it.
    LastClientWidth_ = ClientWidth_;
    LastClientHeight_ = ClientHeight_;
    if (KeepPosition) {
        if (RelativeX != 1.0)
            ScrollX_ = static_cast<std::int64_t>(RelativeX * static_cast<double>(TotalWidth_));
        if (RelativeY != 1.0)
            ScrollY_ = static_cast<std::int64_t>(RelativeY * static_cast<double>(TotalHeight_));
    }
    std::int64_t MaxX = 0, MaxY = 0;
    MaxScroll(MaxX, MaxY);
    // Saved after the rescaling, so a scroll event is raised for a correction by the clamp, not
    // for the rescaling itself.
    const std::int64_t OldX = ScrollX_, OldY = ScrollY_;
    ScrollX_ = std::clamp<std::int64_t>(ScrollX_, 0, MaxX);
    ScrollY_ = std::clamp<std::int64_t>(ScrollY_, 0, MaxY);
    if ((ScrollX_ != OldX || ScrollY_ != OldY) && InUserInput)
        RaiseScroll();
    ScrollBarsAfterLayout();
    // An eighth of the height. Read after the bars have been applied, since they can change the
    // client size.
    LineStepDefault_ = ClientHeight_ / 8;
    if (DocumentMode_ == 1) {
        // If the owner left the number alone, the current page is replaced only when it is out of
        // view. Otherwise the page with the new number becomes current, and a number that is not
        // found changes nothing.
        if (Remembered == CurrentPageNumber_)
            RederiveCurrentPage();
        else
            SetCurrentPage(PageIndexByNumber(Remembered), -1, false, -1);
    }
    RepaintAll();
    return true;
}

// Maps the pixel extent onto the fixed range of a scroll bar. Scale is pixels per bar unit: a
// client of 500 with 1500 to scroll spreads 1999 pixels over ScrollBarRange units. With nothing to
// scroll the default setting is returned, with its other values not filled in here.
ScrollBarSetting TDocMViewLayout::ScrollBarFor(bool Vertical) const
{
    std::int64_t MaxX = 0, MaxY = 0;
    MaxScroll(MaxX, MaxY);
    const std::int64_t Max = Vertical ? MaxY : MaxX;
    const std::int64_t Client = Vertical ? ClientHeight_ : ClientWidth_;
    const std::int64_t Origin = Vertical ? ScrollY_ : ScrollX_;
    ScrollBarSetting Bar;
    if (Max < 1)
        return Bar;
    Bar.Needed = true;
    // The lower bound keeps the divisor in Units above zero, even for an empty client with a
    // single pixel to scroll.
    Bar.Scale = std::max(static_cast<double>(Client + Max - 1) / ScrollBarRange, 1.0 / ScrollBarRange);
    const auto Units = [&](double Pixels) {
        return static_cast<std::int32_t>(std::clamp(Pixels / Bar.Scale, 0.0, double{ScrollBarRange}));
    };
    Bar.PageSize = Units(static_cast<double>(Client));
    Bar.Position = std::min(Units(static_cast<double>(Origin)), ScrollBarRange - 1);
    return Bar;
}

void TDocMViewLayout::ScrollBarsAfterLayout()
{
    const ScrollBarSetting Horz = ScrollBarFor(false);
    const ScrollBarSetting Vert = ScrollBarFor(true);
    // The scale is kept for ScrollBarTarget, which turns a thumb position back into pixels. A bar
    // that is not needed has no new scale to store.
    if (Horz.Needed)
        HorzScale_ = Horz.Scale;
    if (Vert.Needed)
        VertScale_ = Vert.Scale;
    ApplyScrollBars(Horz, Vert);
}

// Runs once, as soon as there are pages and a layout is possible. The callbacks may choose the
// start page and the zoom or thumbnail size; the defaults are page 1 with fit to width, or size
// 100.
void TDocMViewLayout::InitialLayout()
{
    if (InitialLayoutDone_ || InInitialLayout_ || Pages_.empty() || !CanLayout())
        return;
    // Keeps Resized from starting another layout when the client changes size during this one.
    RestoreFlag Running(InInitialLayout_);
    std::int32_t PageNumber = 1;
    if (DocumentMode_ == 1) {
        std::uint8_t Mode = ZoomFitWidth;
        double Percent = 100;
        if (OnGetInitialZoom) {
            OnGetInitialZoom(PageNumber, Mode, Percent);
            // A percentage that is zero, negative or NaN cannot be used, so it falls back to fit
            // to width.
            if (!(Percent > 0))
                Mode = ZoomFitWidth;
        }
        if (PageIndexByNumber(PageNumber) < 0)
            PageNumber = 1;
        if (Mode == ZoomFixed)
            SetZoom(ZoomFixed, Percent / 100);
        else if (Mode == ZoomFitHeight || Mode == ZoomFitPage)
            SetZoomMode(Mode);
        else
            SetZoomMode(ZoomFitWidth);
    } else {
        std::int32_t Size = 100;
        if (OnGetThumbnailSize)
            OnGetThumbnailSize(PageNumber, Size);
        if (PageIndexByNumber(PageNumber) < 0)
            PageNumber = 1;
        SetThumbnailSize(Size, Size);
    }
    LastClientWidth_ = ClientWidth_;
    LastClientHeight_ = ClientHeight_;
    // Follows the zoom, since the page's position depends on it. Offsets of 0 with the gap
    // included put the page's corner one gap inside the window.
    GoToPage(PageNumber, 0, true, false, true, 0);
    if (DocumentMode_ == 1 && OnZoomChanged)
        OnZoomChanged(PageNumber, ZoomMode_, Zoom_);
    InitialLayoutDone_ = true;
}

// True means that a layout was made. The first call with pages present is passed on to
// InitialLayout.
bool TDocMViewLayout::Resized()
{
    if (Pages_.empty() || InInitialLayout_ || !CanLayout())
        return false;
    if (!InitialLayoutDone_) {
        InitialLayout();
        return true;
    }
    const bool WidthChanged = ClientWidth_ != LastClientWidth_;
    const bool HeightChanged = ClientHeight_ != LastClientHeight_;
    bool Needed = false;
    // Only a dimension that the fit depends on matters: at fixed zoom a resize moves no page.
    // Thumbnails are laid out again for a change in either direction.
    if (DocumentMode_ == 1)
        Needed = ((ZoomMode_ == ZoomFitWidth || ZoomMode_ == ZoomFitPage) && WidthChanged) ||
                 ((ZoomMode_ == ZoomFitHeight || ZoomMode_ == ZoomFitPage) && HeightChanged);
    else
        Needed = WidthChanged || HeightChanged;
    if (!Needed || !Relayout(true))
        return false;
    LastClientWidth_ = ClientWidth_;
    LastClientHeight_ = ClientHeight_;
    if (DocumentMode_ == 1 && OnResized)
        OnResized(ZoomMode_, Zoom_);
    return true;
}

// A negative coordinate leaves that axis alone, so callers pass -1 for the one they do not move.
// If neither axis would change, nothing is repainted or reported.
void TDocMViewLayout::ScrollTo(std::int64_t X, std::int64_t Y)
{
    const bool GivenX = X >= 0 && X != ScrollX_;
    const bool GivenY = Y >= 0 && Y != ScrollY_;
    if (!GivenX && !GivenY)
        return;
    std::int64_t MaxX = 0, MaxY = 0;
    MaxScroll(MaxX, MaxY);
    const std::int64_t OldX = ScrollX_, OldY = ScrollY_;
    if (X >= 0)
        ScrollX_ = std::clamp<std::int64_t>(X, 0, MaxX);
    if (Y >= 0)
        ScrollY_ = std::clamp<std::int64_t>(Y, 0, MaxY);
    // The current page is settled before the repaint and before OriginMoved runs.
    if (DocumentMode_ == 1)
        RederiveCurrentPage();
    RepaintAll();
    const bool MovedX = ScrollX_ != OldX, MovedY = ScrollY_ != OldY;
    // Bit 1 of ScrollBars stands for the horizontal bar, bit 2 for the vertical one.
    SetScrollBarPositions(MovedX && (ScrollBars & 1) != 0, MovedY && (ScrollBars & 2) != 0);
    if (MovedX || MovedY)
        OriginMoved(ScrollX_ - OldX, ScrollY_ - OldY);
}

// For computed targets, which may fall before the start: 30 minus a step of 100 is -70, which
// ScrollTo would take as leave alone. Here it becomes 0.
void TDocMViewLayout::ScrollToClamped(std::int64_t X, std::int64_t Y)
{
    ScrollTo(X == -1 ? -1 : std::max<std::int64_t>(X, 0), Y == -1 ? -1 : std::max<std::int64_t>(Y, 0));
}

void TDocMViewLayout::RaiseScroll()
{
    if (OnScroll)
        OnScroll(0);
}

// Offsets are pixels from the page's upper left corner, and -1 means its edge, without centring.
// An unknown number does nothing.
void TDocMViewLayout::GoToPage(std::int32_t PageNumber, std::int64_t XOffset, bool MakeCurrent, bool Centre,
                               bool IncludeGap, std::int64_t YOffset)
{
    const std::int32_t Index = PageIndexByNumber(PageNumber);
    if (Index < 0)
        return;
    const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(Index)];
    // Set directly, so OnImageSelect is not called. If the scroll below leaves the page out of
    // view, ScrollTo may still pick another one.
    if (MakeCurrent) {
        CurrentIndex_ = Index;
        CurrentPageNumber_ = Page.PageNumber;
    }
    std::int64_t X = Page.PageLeft, Y = Page.PageTop;
    if (XOffset != -1) {
        X += XOffset;
        if (Centre)
            X -= ClientWidth_ / 2;
    }
    if (YOffset != -1) {
        Y += YOffset;
        if (Centre)
            Y -= ClientHeight_ / 2;
    }
    if (IncludeGap) {
        X -= HorzGap_;
        Y -= VertGap_;
    }
    ScrollToClamped(X, Y);
}

// An index out of range or already current is ignored, which Navigate relies on at both ends of
// the document.
void TDocMViewLayout::SetCurrentPage(std::int32_t Index, std::int64_t X, bool Repaint, std::int64_t Y)
{
    if (Index < 0 || Index >= static_cast<std::int32_t>(Pages_.size()) || Index == CurrentIndex_)
        return;
    const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(Index)];
    CurrentIndex_ = Index;
    CurrentPageNumber_ = Page.PageNumber;
    if (X == -1 || Y == -1)
        CurrentPoint_ = {-1, -1};
    else
        CurrentPoint_ = {X + ScrollX_ - Page.PageLeft, Y + ScrollY_ - Page.PageTop};
    if (InUserInput && OnImageSelect)
        OnImageSelect(CurrentPageNumber_, CurrentPoint_);
    if (Repaint)
        RepaintAll();
}

// The current page stays as long as a part of it counts as visible. Otherwise the first page that
// reaches down to the top of the window is sought, then the first one beside it that reaches the
// left edge.
void TDocMViewLayout::RederiveCurrentPage()
{
    if (DocumentMode_ != 1 || Pages_.empty() || PageVisibility(CurrentIndex_) >= 1)
        return;
    const auto Count = static_cast<std::int32_t>(Pages_.size());
    std::int32_t Candidate = -1;
    for (std::int32_t I = 0; I < Count; ++I) {
        const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(I)];
        if (Page.PageTop + Page.PageHeight >= ScrollY_) {
            Candidate = I;
            break;
        }
    }
    if (Candidate < 0)
        return;
    const std::int64_t RowTop = Pages_[static_cast<std::size_t>(Candidate)].PageTop;
    for (std::int32_t I = Candidate; I < Count && Pages_[static_cast<std::size_t>(I)].PageTop == RowTop; ++I) {
        const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(I)];
        if (Page.PageLeft + Page.PageWidth >= ScrollX_) {
            SetCurrentPage(I, -1, false, -1);
            return;
        }
    }
    // None of them reaches the left edge, so the first one is taken.
    SetCurrentPage(Candidate, -1, false, -1);
}

// -1 asks for the default: a client height of 800 and a gap of 10 give 100 + 10 = 110.
std::int64_t TDocMViewLayout::VerticalLineStep() const
{
    return VertParams.LineScroll == -1 ? std::int64_t{LineStepDefault_} + VertGap_ : VertParams.LineScroll;
}

// Leaves an eighth of the window as overlap, 700 of 800 pixels, and is at least 1 so that a tiny
// window still moves.
std::int64_t TDocMViewLayout::VerticalPageStep() const
{
    return std::max<std::int64_t>(std::int64_t{ClientHeight_} - LineStepDefault_, 1);
}

// True means that it scrolled, and Navigate then keeps the current page. The gap counts as part of
// the page: one at 10 with height 2000 and gap 10 ends at 2020, so a window showing 0 to 800 moves
// down by 700.
bool TDocMViewLayout::PageOnWithinCurrentPage(bool Down)
{
    if (CurrentIndex_ < 0 || CurrentIndex_ >= static_cast<std::int32_t>(Pages_.size()))
        return false;
    const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(CurrentIndex_)];
    const bool MoreToShow = Down ? Page.PageTop + Page.PageHeight + VertGap_ > ScrollY_ + ClientHeight_
                                 : Page.PageTop - VertGap_ < ScrollY_;
    if (!MoreToShow)
        return false;
    ScrollToClamped(-1, Down ? ScrollY_ + VerticalPageStep() : ScrollY_ - VerticalPageStep());
    return true;
}

// Picks a target page for the command, makes it current, then scrolls just when it is not fully
// visible. Kinds 8 and 9 scroll by a line and leave at once.
void TDocMViewLayout::Navigate(int Kind)
{
    if (Pages_.empty())
        return;
    // Page Up and Page Down show the rest of a page taller than the window
    // first, a screen at a time, so that no line is ever skipped.
    if ((Kind == 2 || Kind == 3) && PageOnWithinCurrentPage(Kind == 3))
        return;
    // -1 when no page is current: next then leads to page 0, while previous stays at -1 and is
    // ignored.
    const std::int32_t C = CurrentIndex_;
    const std::int32_t N = ColumnsInEffect_;
    const auto Last = static_cast<std::int32_t>(Pages_.size()) - 1;
    std::int32_t Target = -1;
    switch (Kind) {
    case 0: Target = C >= 0 ? C - 1 : -1; break;
    case 1: Target = C + 1; break;
    // Zero columns means one single row, so the step is one page instead of one row.
    case 2: Target = Columns_ != 0 ? std::max(C - N, 0) : C >= 0 ? C - 1 : -1; break;
    case 3: Target = Columns_ != 0 ? std::min(C + N, Last) : C + 1; break;
    case 4: Target = 0; break;
    case 5: Target = Last; break;
    case 6: Target = std::min(C + N, Last); break;
    case 7: Target = C >= 0 ? std::max(C - N, 0) : -1; break;
    case 8: ScrollToClamped(-1, ScrollY_ - VerticalLineStep()); return;
    case 9: ScrollToClamped(-1, ScrollY_ + VerticalLineStep()); return;
    default: return;
    }
    SetCurrentPage(Target, -1, true, -1);
    // Read again, because SetCurrentPage may have refused the target; the old page is then the one
    // brought into view.
    const std::int32_t I = CurrentIndex_;
    if (I < 0 || PageVisibility(I) == 2)
        return;
    // Looks the page up at each use, so no reference is held across the scroll calls.
    const auto Page = [&]() -> const TDocPageInfo& { return Pages_[static_cast<std::size_t>(I)]; };
    switch (Kind) {
    case 0: ScrollToClamped(Page().PageLeft - HorzGap_, Page().PageTop - VertGap_); break;
    case 1:
        // Puts the page's lower right corner, gap included, into that of the window. A page at top
        // 1000 with height 700 and gap 10 in a window of 800 gives 910.
        ScrollToClamped(Page().PageLeft + Page().PageWidth + HorzGap_ - ClientWidth_,
                        Page().PageTop + Page().PageHeight + VertGap_ - ClientHeight_);
        break;
    case 2:
        // The previous page from its top when it fits, else from its bottom
        // (its rest follows a screen at a time); never down.
        ScrollToClamped(-1, std::min(ScrollY_, Page().PageHeight + 2 * std::int64_t{VertGap_} <= ClientHeight_
                                                   ? Page().PageTop - VertGap_
                                                   : Page().PageTop + Page().PageHeight + VertGap_ - ClientHeight_));
        // The vertical move may have been enough; the horizontal origin is touched only if it was
        // not.
        if (PageVisibility(I) != 2)
            ScrollToClamped(Page().PageLeft - HorzGap_, -1);
        break;
    case 3:
        // The next page from its top; never up.
        ScrollToClamped(-1, std::max(ScrollY_, Page().PageTop - VertGap_));
        if (PageVisibility(I) != 2)
            ScrollToClamped(Page().PageLeft + Page().PageWidth + HorzGap_ - ClientWidth_, -1);
        break;
    case 7:
        ScrollToClamped(-1, Page().PageTop - VertGap_);
        if (PageVisibility(I) != 2)
            ScrollToClamped(Page().PageLeft - HorzGap_, -1);
        break;
    case 5:
    case 6:
        ScrollToClamped(-1, Page().PageTop + Page().PageHeight + VertGap_ - ClientHeight_);
        if (PageVisibility(I) != 2)
            ScrollToClamped(Page().PageLeft + Page().PageWidth + HorzGap_ - ClientWidth_, -1);
        break;
    case 4: ScrollTo(0, 0); break;
    default: break;
    }
}

// Returns a target that may lie outside the range; ScrollBarAction clamps it. In the parameters -1
// stands for the default step.
std::int64_t TDocMViewLayout::ScrollBarTarget(bool Vertical, ScrollCode Code, std::int32_t Position) const
{
    const TIEScrollBarParams& Params = Vertical ? VertParams : HorzParams;
    const std::int64_t Origin = Vertical ? ScrollY_ : ScrollX_;
    const std::int64_t Line = Params.LineScroll != -1 ? Params.LineScroll
                              : Vertical              ? std::int64_t{LineStepDefault_} + VertGap_
                                                      : std::int64_t{ThumbWidth_} + HorzGap_;
    const std::int64_t PageStep = Params.PageScroll != -1 ? Params.PageScroll : Vertical ? ClientHeight_ : ClientWidth_;
    std::int64_t MaxX = 0, MaxY = 0;
    MaxScroll(MaxX, MaxY);
    switch (Code) {
    case ScrollCode::LineUp: return Origin - Line;
    case ScrollCode::LineDown: return Origin + Line;
    case ScrollCode::PageUp: return Origin - PageStep;
    case ScrollCode::PageDown: return Origin + PageStep;
    case ScrollCode::ThumbTrack:
        // Without tracking, dragging leaves the origin where it is until the final position
        // arrives.
        if (!Params.ThumbTracking)
            return Origin;
        [[fallthrough]];
    // Converts bar units into pixels with the scale stored at the last layout.
    case ScrollCode::ThumbPosition: return static_cast<std::int64_t>(Position * (Vertical ? VertScale_ : HorzScale_));
    case ScrollCode::Top: return 0;
    case ScrollCode::Bottom: return Vertical ? MaxY : MaxX;
    default: return Origin;
    }
}

void TDocMViewLayout::ScrollBarAction(bool Vertical, ScrollCode Code, std::int32_t Position)
{
    std::int64_t MaxX = 0, MaxY = 0;
    MaxScroll(MaxX, MaxY);
    const std::int64_t Target =
        std::clamp<std::int64_t>(ScrollBarTarget(Vertical, Code, Position), 0, Vertical ? MaxY : MaxX);
    if (Vertical)
        ScrollTo(-1, Target);
    else
        ScrollTo(Target, -1);
    RaiseScroll();
}

// A notch is 120 units, and smaller deltas are collected: three of 50 make 150, which is one notch
// with 30 carried over. A positive delta scrolls up.
void TDocMViewLayout::Wheel(std::int32_t AngleDelta)
{
    if (AngleDelta == 0)
        return;
    WheelRemainder_ += AngleDelta;
    const std::int32_t Notches = WheelRemainder_ / 120;
    // The remainder keeps its sign, so -150 gives one notch down and carries -30.
    WheelRemainder_ %= 120;
    if (Notches == 0)
        return;
    ScrollToClamped(-1, ScrollY_ - std::int64_t{Notches} * (std::int64_t{LineStepDefault_} + VertGap_));
    RaiseScroll();
}

// Takes window coordinates and returns -1 for a point in a gap. The edges belong to the page.
std::int32_t TDocMViewLayout::PageAtPoint(std::int64_t X, std::int64_t Y) const
{
    const std::int64_t DocX = X + ScrollX_, DocY = Y + ScrollY_;
    for (std::size_t I = 0; I < Pages_.size(); ++I) {
        const TDocPageInfo& Page = Pages_[I];
        if (Page.PageTop > DocY)
            break;
        if (DocX >= Page.PageLeft && DocX <= Page.PageLeft + Page.PageWidth && DocY <= Page.PageTop + Page.PageHeight)
            return static_cast<std::int32_t>(I);
    }
    return -1;
}

// When no page is hit, PagePoint and PageNumber are left as they were.
std::int32_t TDocMViewLayout::PageHitTest(std::int64_t X, std::int64_t Y, ViewPoint& PagePoint,
                                          std::int32_t& PageNumber) const
{
    const std::int32_t Index = PageAtPoint(X, Y);
    if (Index < 0)
        return -1;
    const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(Index)];
    PageNumber = Page.PageNumber;
    if (X == -1 || Y == -1)
        PagePoint = {-1, -1};
    else
        PagePoint = {X + ScrollX_ - Page.PageLeft, Y + ScrollY_ - Page.PageTop};
    return Index;
}

std::int32_t TDocMViewLayout::PageIndexByNumber(std::int32_t Number) const
{
    const auto Count = static_cast<std::int32_t>(Pages_.size());
    // Once sorted and numbered from 1 without holes, page N sits at index N - 1. The search below
    // covers the other states, such as after MovePages and before the next sort.
    if (Number >= 1 && Number <= Count && Pages_[static_cast<std::size_t>(Number - 1)].PageNumber == Number)
        return Number - 1;
    for (std::int32_t I = 0; I < Count; ++I)
        if (Pages_[static_cast<std::size_t>(I)].PageNumber == Number)
            return I;
    return -1;
}

// 2 means all four edges lie in the window, 1 that at least one corner does, 0 neither. An edge
// exactly on the window's border counts as inside, and so does an invalid index as 0.
int TDocMViewLayout::PageVisibility(std::int32_t Index) const
{
    if (Index < 0 || Index >= static_cast<std::int32_t>(Pages_.size()))
        return 0;
    const TDocPageInfo& Page = Pages_[static_cast<std::size_t>(Index)];
    const auto InX = [&](std::int64_t X) { return X >= ScrollX_ && X <= ScrollX_ + ClientWidth_; };
    const auto InY = [&](std::int64_t Y) { return Y >= ScrollY_ && Y <= ScrollY_ + ClientHeight_; };
    const bool Left = InX(Page.PageLeft), Right = InX(Page.PageLeft + Page.PageWidth);
    const bool Top = InY(Page.PageTop), Bottom = InY(Page.PageTop + Page.PageHeight);
    if (Left && Right && Top && Bottom)
        return 2;
    return (Left || Right) && (Top || Bottom) ? 1 : 0;
}

// Pages smaller than the client give 0, which pins the origin to the start.
void TDocMViewLayout::MaxScroll(std::int64_t& MaxX, std::int64_t& MaxY) const
{
    MaxX = std::max<std::int64_t>(TotalWidth_ - ClientWidth_, 0);
    MaxY = std::max<std::int64_t>(TotalHeight_ - ClientHeight_, 0);
}

} // namespace kstv
