// The geometry of a printer's sheet (GetPrinterPageInfo) and the fit of one
// rectangle into another keeping its aspect (FitKeepingAspect), both used to
// place pages on sheets.
#pragma once

#include <cstdint>

namespace kstv {

// What a printer's device context tells of its sheet, in device pixels (the
// device capabilities PHYSICALOFFSETX/Y, PHYSICALWIDTH/HEIGHT, HORZRES,
// VERTRES and LOGPIXELSX/Y of the programs' design).
struct TPrinterDeviceCaps {
    std::int32_t PhysicalOffsetX = 0; // the unprintable margin at the left
    std::int32_t PhysicalOffsetY = 0; // and at the top
    std::int32_t PhysicalWidth = 0;   // the whole sheet; 0 when unknown
    std::int32_t PhysicalHeight = 0;
    std::int32_t HorzRes = 0; // the printable area
    std::int32_t VertRes = 0;
    std::int32_t LogPixelsX = 0; // pixels per inch
    std::int32_t LogPixelsY = 0;
};

// The sheet geometry record, in device pixels.
struct TPrinterPageInfo {
    std::int32_t OffsetX;
    std::int32_t OffsetY;
    std::int32_t RightMargin;
    std::int32_t BottomMargin;
    std::int32_t PhysicalWidth;
    std::int32_t PhysicalHeight;
    std::int32_t PrintableWidth;
    std::int32_t PrintableHeight;
    // One margin m, the largest of the four, kept for every side.
    std::int32_t MarginLeft;
    std::int32_t MarginTop;
    std::int32_t MarginRight;
    std::int32_t MarginBottom;
    std::int32_t InsideWidth; // physical size less 2 m
    std::int32_t InsideHeight;
    std::int32_t MarginLessOffsetX; // m - offset x
    std::int32_t MarginLessOffsetY;
    std::int32_t DpiX;
    std::int32_t DpiY;
};
static_assert(sizeof(TPrinterPageInfo) == 18 * sizeof(std::int32_t), "eighteen integers");

// The fit record: the target is made to keep the source's aspect.
struct TFitInfo {
    double SourceWidth;
    double SourceHeight;
    double TargetWidth;
    double TargetHeight;
    double ScaleX;
    double ScaleY;
};

// False without a record (null Info or Caps). A physical size reported as 0
// is taken as the printable size.
bool GetPrinterPageInfo(const TPrinterDeviceCaps* Caps, TPrinterPageInfo* Info);
// False when the source width or height is 0. Otherwise the scales are
// target / source and the target shrinks along the axis of the larger scale
// to the smaller one, so that it keeps the source's aspect and fits.
bool FitKeepingAspect(TFitInfo& Fit);

} // namespace kstv
