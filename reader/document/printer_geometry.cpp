/*
 * Derives a sheet's margins, inner area and offsets from printer capabilities in integer
 * arithmetic, and shrinks a target rectangle to a source's proportions; neither function keeps
 * state between calls.
 */
#include "reader/document/printer_geometry.h"

#include <algorithm>

namespace kstv {

bool GetPrinterPageInfo(const TPrinterDeviceCaps* Caps, TPrinterPageInfo* Info)
{
    if (Caps == nullptr || Info == nullptr)
        return false;
    TPrinterPageInfo& I = *Info;
    I.OffsetX = Caps->PhysicalOffsetX;
    I.OffsetY = Caps->PhysicalOffsetY;
    I.PrintableWidth = Caps->HorzRes;
    I.PrintableHeight = Caps->VertRes;
    I.PhysicalWidth = Caps->PhysicalWidth != 0 ? Caps->PhysicalWidth : I.PrintableWidth;
    I.PhysicalHeight = Caps->PhysicalHeight != 0 ? Caps->PhysicalHeight : I.PrintableHeight;
    I.RightMargin = I.PhysicalWidth - I.PrintableWidth - I.OffsetX;
    I.BottomMargin = I.PhysicalHeight - I.PrintableHeight - I.OffsetY;
    // The same margin on every side keeps the inside area centred on the sheet: offsets 100 and 80
    // with far margins 100 and 120 give M = 120, and a sheet 4960 wide keeps 4720 inside.
    const std::int32_t M = std::max({I.OffsetX, I.RightMargin, I.OffsetY, I.BottomMargin});
    I.MarginLeft = I.MarginTop = I.MarginRight = I.MarginBottom = M;
    I.InsideWidth = I.PhysicalWidth - 2 * M;
    I.InsideHeight = I.PhysicalHeight - 2 * M;
    I.MarginLessOffsetX = M - I.OffsetX;
    I.MarginLessOffsetY = M - I.OffsetY;
    I.DpiX = Caps->LogPixelsX;
    I.DpiY = Caps->LogPixelsY;
    return true;
}

bool FitKeepingAspect(TFitInfo& Fit)
{
    if (Fit.SourceWidth == 0 || Fit.SourceHeight == 0)
        return false;
    Fit.ScaleX = Fit.TargetWidth / Fit.SourceWidth;
    Fit.ScaleY = Fit.TargetHeight / Fit.SourceHeight;
    // A 200 x 100 source in a 300 x 300 target has scales 1.5 and 3, so the height becomes 150;
    // both scales keep their first values.
    if (Fit.ScaleX >= Fit.ScaleY)
        Fit.TargetWidth = Fit.SourceWidth * Fit.ScaleY;
    else
        Fit.TargetHeight = Fit.SourceHeight * Fit.ScaleX;
    return true;
}

} // namespace kstv
