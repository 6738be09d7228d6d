/*
 * Works out, without touching a printer, how often the print loop must draw each sheet and where
 * each page lands on it. PlanCopies splits a copy count between the printer and the loop.
 * PlacePage does the geometry for one page: it applies the page's rotation, settles the turn and
 * the grid, sizes the grid as a whole, then cuts it into cells. For a grid that may be rotated it
 * asks RotateToFitGrid, which compares the four combinations of turning pages and swapping columns
 * with rows. Page sizes come in as points and leave as pixels measured from the printable area's
 * corner.
 */
#include "reader/document/print_placement.h"

#include "reader/document/print_job.h"

#include "foundation/printer_devmode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kstv {

namespace {

// The settings' copies field holds 16 bits.
constexpr std::int32_t MaxCopiesField = 32767;

// Rounds to the nearest whole number, halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
std::int32_t R(double Value) { return static_cast<std::int32_t>(std::lround(Value)); }

// Integer division truncating toward zero, as the placement rules count.
std::int32_t Div(std::int32_t A, std::int32_t B) { return B == 0 ? 0 : A / B; }

// The comparisons are strict, so rectangles that merely share an edge do not meet: a cell starting
// exactly at the clip's right edge is left out.
bool Meets(const EngineRect& A, const EngineRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// One arrangement of a grid: its total size in pixels, its pages along each
// axis, and whether the page's width runs along the sheet's width.
struct Arrangement {
    TGridTurn Turn;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t CountX = 1; // pages along the width
    std::int32_t CountY = 1;
    bool PageWidthAlongX = true;
};

// The order of the four matters. Callers take index 3 as the grid left as it is, and their
// searches let a later entry win a tie, so the unchanged grid is preferred among equals. Pages of
// 612 x 792 points, two across and one down at 72 dpi, give 612 x 1584, 1584 x 612, 792 x 1224 and
// 1224 x 792 pixels.
std::array<Arrangement, 4> Arrangements(double G, double H, std::int32_t DpiX, std::int32_t DpiY, std::int32_t A,
                                        std::int32_t D)
{
    auto Length = [](double Points, std::int32_t Count, std::int32_t Dpi) { return R(Points * Count / 72.0 * Dpi); };
    return {{
        {{false, true}, Length(G, D, DpiX), Length(H, A, DpiY), D, A, true},  // swap only
        {{true, false}, Length(H, A, DpiX), Length(G, D, DpiY), A, D, false}, // turn only
        {{true, true}, Length(H, D, DpiX), Length(G, A, DpiY), D, A, false},  // turn and swap
        {{false, false}, Length(G, A, DpiX), Length(H, D, DpiY), A, D, true}, // neither
    }};
}

bool FitsSheet(const Arrangement& Candidate, std::int32_t PhysicalWidth, std::int32_t PhysicalHeight)
{
    return Candidate.Width <= PhysicalWidth && Candidate.Height <= PhysicalHeight;
}

TFitInfo FittedInto(const Arrangement& Candidate, std::int32_t PhysicalWidth, std::int32_t PhysicalHeight)
{
    TFitInfo Fit{
        double(Candidate.Width), double(Candidate.Height), double(PhysicalWidth), double(PhysicalHeight), 0, 0};
    // An arrangement that cannot be fitted gets area zero. That still beats the starting -1 in
    // LargestFitted, so a choice comes out even if no fit succeeds.
    if (!FitKeepingAspect(Fit))
        Fit.TargetWidth = Fit.TargetHeight = 0;
    return Fit;
}

// The arrangement of largest fitted area, the later one on equal areas.
TGridTurn LargestFitted(const std::array<Arrangement, 4>& All, std::int32_t PhysicalWidth, std::int32_t PhysicalHeight)
{
    TGridTurn Best;
    double BestArea = -1;
    for (const Arrangement& Candidate : All) {
        const TFitInfo Fit = FittedInto(Candidate, PhysicalWidth, PhysicalHeight);
        const double Area = Fit.TargetWidth * Fit.TargetHeight;
        if (Area >= BestArea) {
            BestArea = Area;
            Best = Candidate.Turn;
        }
    }
    return Best;
}

} // namespace

// On every path Copies x Passes x Repeats equals the clamped copy count, so the printer and the
// print loop together make exactly that many. Three collated copies of sheets 1 and 2 made here
// take three passes (1 2 1 2 1 2); uncollated ones take three repeats (1 1 1 2 2 2).
TCopyPlan PlanCopies(std::int32_t Copies, bool Collate, bool DeviceCopies, bool DeviceCollate, bool CollateOverride,
                     bool CopyOverride)
{
    using namespace foundation;
    TCopyPlan Plan;
    const std::int16_t C = static_cast<std::int16_t>(std::clamp(Copies, 1, MaxCopiesField));
    if (Collate && C > 1) {
        if (DeviceCopies && DeviceCollate) {
            Plan.Fields = DM_COPIES | DM_COLLATE;
            Plan.Collate = DMCOLLATE_TRUE;
            Plan.Copies = C;
        } else {
            // Collated copies need both abilities in the printer. With only one of them the passes
            // do the work, and the fields that are set tell the printer one copy, uncollated, so
            // that it does not multiply the passes.
            Plan.Fields = (DeviceCollate ? DM_COLLATE : 0) | (DeviceCopies ? DM_COPIES : 0);
            Plan.Passes = C;
        }
    } else {
        Plan.Fields = DeviceCollate ? DM_COLLATE : 0;
        if (DeviceCopies) {
            Plan.Fields |= DM_COPIES;
            Plan.Copies = C;
        } else {
            Plan.Repeats = C;
        }
    }
    if (C > 1) {
        // The overrides take the copies away from the printer: Copies goes back to 1 and the loop
        // makes them all, as passes for collation or as repeats otherwise. CollateOverride wins
        // when both are set. A single copy skips this, having nothing to move.
        if (CollateOverride) {
            if (DeviceCollate)
                Plan.Fields |= DM_COLLATE;
            Plan.Collate = DMCOLLATE_FALSE;
            Plan.Copies = 1;
            Plan.Passes = C;
            Plan.Repeats = 1;
        } else if (CopyOverride) {
            Plan.Copies = 1;
            Plan.Passes = 1;
            Plan.Repeats = C;
        }
    }
    return Plan;
}

TGridTurn RotateToFitGrid(std::int32_t PhysicalWidth, std::int32_t PhysicalHeight, double PageWidth, double PageHeight,
                          std::int32_t DpiX, std::int32_t DpiY, std::int32_t PageScaling, std::int32_t CustomScale,
                          std::int32_t Across, std::int32_t Down)
{
    const std::int32_t A = std::max(Across, 1);
    const std::int32_t D = std::max(Down, 1);
    double G = PageWidth;
    double H = PageHeight;
    // Unscaled pages are judged as custom scaling at 100 percent, so both share one rule.
    if (PageScaling == ScalingNone) {
        PageScaling = ScalingCustom;
        CustomScale = 100;
    }
    switch (PageScaling) {
    case ScalingCustom: {
        // The scaled size is rounded to whole points before it is turned into pixels: 612 points
        // at 60 percent is 367.2, taken as 367.
        G = R(G * CustomScale / 100.0);
        H = R(H * CustomScale / 100.0);
        const auto All = Arrangements(G, H, DpiX, DpiY, A, D);
        if (FitsSheet(All[3], PhysicalWidth, PhysicalHeight))
            return {};
        // The last arrangement that fits wins, so turn and swap goes before turn only, and that
        // before swap only. Letter pages two across at 60 percent on a 612 x 792 sheet at 72 dpi
        // need 734 x 475 unchanged, which is too wide; only turn and swap, 475 x 734, fits.
        const Arrangement* Chosen = nullptr;
        for (const Arrangement& Candidate : All)
            if (FitsSheet(Candidate, PhysicalWidth, PhysicalHeight))
                Chosen = &Candidate;
        if (Chosen != nullptr)
            return Chosen->Turn;
        // None fits: the one that covers most of the sheet.
        TGridTurn Best;
        std::int64_t BestArea = -1;
        for (const Arrangement& Candidate : All) {
            // Each side is cut to the sheet before multiplying, so the area is the part of the
            // sheet covered and an overhang earns nothing. The product is taken in 64 bits because
            // two sides of 50000 pixels already exceed 32.
            const std::int64_t Area = std::int64_t(std::clamp(Candidate.Width, 0, PhysicalWidth)) *
                                      std::int64_t(std::clamp(Candidate.Height, 0, PhysicalHeight));
            if (Area >= BestArea) {
                BestArea = Area;
                Best = Candidate.Turn;
            }
        }
        return Best;
    }
    case ScalingShrinkLarge: {
        const auto All = Arrangements(G, H, DpiX, DpiY, A, D);
        if (FitsSheet(All[3], PhysicalWidth, PhysicalHeight))
            return {};
        // An arrangement qualifies when its pages would be shrunk in it.
        const double PageX = G / 72.0 * DpiX;
        const double PageY = H / 72.0 * DpiY;
        const Arrangement* Best = nullptr;
        double BestArea = -1;
        for (const Arrangement& Candidate : All) {
            const TFitInfo Fit = FittedInto(Candidate, PhysicalWidth, PhysicalHeight);
            const double CellX = Fit.TargetWidth / Candidate.CountX;
            const double CellY = Fit.TargetHeight / Candidate.CountY;
            // For a turned page the comparison crosses over: its width runs down the sheet and is
            // held against the cell's height. Both sides must be at least as long as the cell's,
            // so an arrangement that would leave room to spare does not qualify.
            const bool Shrunk =
                Candidate.PageWidthAlongX ? PageX >= CellX && PageY >= CellY : PageX >= CellY && PageY >= CellX;
            const double Area = Fit.TargetWidth * Fit.TargetHeight;
            if (Shrunk && Area >= BestArea) {
                BestArea = Area;
                Best = &Candidate;
            }
        }
        if (Best != nullptr)
            return Best->Turn;
        // With no qualifying arrangement the choice falls back to the rule of fit to page.
        return LargestFitted(All, PhysicalWidth, PhysicalHeight);
    }
    case ScalingFitToPage: return LargestFitted(Arrangements(G, H, DpiX, DpiY, A, D), PhysicalWidth, PhysicalHeight);
    default: return {};
    }
}

namespace {

// The place in reading order of the cell in Row and Column of a grid of
// Across x Down cells on the sheet. Turned pages lie a quarter turn
// anticlockwise, their tops towards the sheet's left edge: the sheet turned
// to read them has the columns as rows, the leftmost on top, each read from
// the sheet's bottom.
std::int32_t ReadingPlace(std::int32_t Row, std::int32_t Column, std::int32_t Across, std::int32_t Down, bool Turned,
                          bool RightToLeft)
{
    if (!Turned)
        return Row * Across + (RightToLeft ? Across - 1 - Column : Column);
    // In a turned grid of 2 across and 3 down, the bottom left cell (row 2, column 0) gives 0 * 3
    // + 3 - 1 - 2 = 0 and is read first; from right to left the top left cell is first instead.
    return Column * Down + (RightToLeft ? Row : Down - 1 - Row);
}

} // namespace

TPlacement PlacePage(const TPlacementInput& In)
{
    const TPrinterPageInfo& S = In.Sheet;
    TPlacement Out;
    double G = In.BoxWidth;
    double H = In.BoxHeight;
    // The box is stored unrotated, so a quarter or three-quarter rotation swaps its sides to give
    // the size as the page is seen.
    if (In.RotationCode == 1 || In.RotationCode == 3)
        std::swap(G, H);
    std::int32_t A = std::max(In.Across, 1);
    std::int32_t D = std::max(In.Down, 1);
    const bool Rotate = In.RotateToFit;
    const std::int32_t Scaling = In.PageScaling;
    bool Centre = Rotate;
    bool NoOffsets = false;
    if (Scaling == ScalingFitToPage || Scaling == ScalingShrinkLarge)
        Centre = true;
    else if (Scaling == ScalingCustom)
        NoOffsets = !Rotate;
    const bool Grid = A * D > 1;
    // A grid that may not be rotated starts at the corner of the printable area, whatever the
    // scaling, and is not centred.
    if (Grid && !Rotate) {
        Centre = false;
        NoOffsets = true;
    }

    bool Turned = false;
    if (Rotate) {
        if (Grid) {
            const TGridTurn Choice =
                RotateToFitGrid(S.PhysicalWidth, S.PhysicalHeight, G, H, S.DpiX, S.DpiY, Scaling, In.CustomScale, A, D);
            // Swapping keeps A * D the same, so a sheet still holds the number of pages the caller
            // counts on.
            if (Choice.SwapAcrossDown)
                std::swap(A, D);
            Turned = Choice.TurnPage;
        } else {
            const bool PagePortrait = H > G;
            const bool PageLandscape = G > H;
            const bool SheetPortrait = S.PhysicalHeight > S.PhysicalWidth;
            const bool SheetLandscape = S.PhysicalWidth > S.PhysicalHeight;
            // A single page turns only when page and sheet clearly disagree; a square page or a
            // square sheet leaves it as it is.
            Turned = (PagePortrait && SheetLandscape) || (PageLandscape && SheetPortrait);
        }
    }
    if (Turned) {
        std::swap(G, H);
        Out.Turn = 3;
    }

    // From here G and H measure the whole grid, so scaling and centring treat it as one large
    // page.
    G *= A;
    H *= D;
    const std::int32_t PageW = R(G / 72.0 * S.DpiX);
    const std::int32_t PageH = R(H / 72.0 * S.DpiY);
    // Coordinates start at the printable area, so the paper's own corner lies at minus the offset:
    // with an offset of 100 pixels an unscaled page begins at -100.
    std::int32_t Ox = NoOffsets ? 0 : -S.OffsetX;
    std::int32_t Oy = NoOffsets ? 0 : -S.OffsetY;
    Out.Clip = {0, 0, S.PrintableWidth, S.PrintableHeight};

    TFitInfo Fit{G, H, double(PageW), double(PageH), 0, 0};
    switch (Scaling) {
    case ScalingFitToPage:
        Fit.TargetWidth = S.PrintableWidth;
        Fit.TargetHeight = S.PrintableHeight;
        break;
    case ScalingShrinkLarge:
        // One side too long is enough to shrink the grid; otherwise it keeps its natural size.
        if (PageW > S.PrintableWidth || PageH > S.PrintableHeight) {
            Fit.TargetWidth = S.PrintableWidth;
            Fit.TargetHeight = S.PrintableHeight;
        }
        break;
    case ScalingCustom: {
        const double Scale = In.CustomScale / 100.0;
        Fit.TargetWidth = R(G / 72.0 * S.DpiX * Scale);
        Fit.TargetHeight = R(H / 72.0 * S.DpiY * Scale);
        if (!Centre)
            Ox = Oy = 0;
        break;
    }
    default: break;
    }
    FitKeepingAspect(Fit);
    const std::int32_t W = R(Fit.TargetWidth);
    const std::int32_t Hd = R(Fit.TargetHeight);
    // Cell sizes are cut to whole pixels, so cells touch without gaps and a few pixels may be left
    // over at the far edge: 1001 pixels for two columns gives cells of 500.
    const std::int32_t CellW = Div(W, A);
    const std::int32_t CellH = Div(Hd, D);

    const bool Single = !Grid;
    if (Centre) {
        // An unscaled single page is centred on the paper, the rest in the printable area. With
        // paper 5100 wide, a page of 4500 and an offset of 100, the left edge is -100 + 300 = 200.
        // A page too large gets a negative share and overhangs both sides alike.
        if (Scaling == ScalingNone && Rotate && Single) {
            Ox += Div(S.PhysicalWidth - W, 2);
            Oy += Div(S.PhysicalHeight - Hd, 2);
        } else {
            Ox = Div(S.PrintableWidth - W, 2);
            Oy = Div(S.PrintableHeight - Hd, 2);
        }
    }

    for (std::int32_t Row = 0; Row < D; ++Row) {
        for (std::int32_t Column = 0; Column < A; ++Column) {
            EngineRect Cell{Column * CellW + Ox, Row * CellH + Oy, 0, 0};
            Cell.Right = Cell.Left + CellW;
            Cell.Bottom = Cell.Top + CellH;
            if (Scaling == ScalingNone && !Rotate && Single) {
                // Unscaled pages keep to the sheet's edge their rotation
                // turns towards.
                std::int32_t Dx = 0;
                std::int32_t Dy = 0;
                // Only a page that ends short of the printable area is moved on that axis. With a
                // printable width of 4900 and an offset of 100, a page 3000 wide at -100..2900
                // moves by 100 + 4900 - 2900 = 2100 to 2000..5000, as far past the area on the
                // right as it began on the left.
                const bool LeftOfArea = Cell.Right < S.PrintableWidth;
                const bool AboveArea = Cell.Bottom < S.PrintableHeight;
                switch (In.RotationCode) {
                case 1:
                    if (LeftOfArea)
                        Dx = std::abs(Ox) + S.PrintableWidth - Cell.Right;
                    if (AboveArea)
                        Dy = -(std::abs(Oy) + Cell.Top);
                    break;
                case 2:
                    if (LeftOfArea)
                        Dx = std::abs(Ox) + S.PrintableWidth - Cell.Right;
                    if (AboveArea) {
                        // The height has to be taken before Bottom is overwritten. Dy then shifts
                        // from paper coordinates to printable ones, so the page ends at the
                        // paper's bottom edge.
                        const std::int32_t Height = Cell.Bottom - Cell.Top;
                        Cell.Bottom = S.PhysicalHeight;
                        Cell.Top = Cell.Bottom - Height;
                        Dy = Oy;
                    }
                    break;
                case 3:
                    if (AboveArea)
                        Dy = S.PhysicalHeight - Cell.Bottom + Oy;
                    break;
                default: break;
                }
                Cell.Left += Dx;
                Cell.Right += Dx;
                Cell.Top += Dy;
                Cell.Bottom += Dy;
            }
            // Cells and Order grow together and share an index. A dropped cell keeps its number
            // out of Order, so the places of the others do not move up.
            if (Meets(Cell, Out.Clip)) {
                Out.Cells.push_back(Cell);
                Out.Order.push_back(ReadingPlace(Row, Column, A, D, Turned, In.RightToLeft));
            }
        }
    }
    return Out;
}

} // namespace kstv
