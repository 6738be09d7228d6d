// How a print job lays its pages on sheets: the copies and collation asked of
// the printer or made here, the turn of a multiple-up grid (RotateToFitGrid)
// and the cells a page is drawn into on its sheet. Pure computations, so that
// the print thread's placement can be checked case by case.
#pragma once

#include "reader/document/engine_binding.h"
#include "reader/document/printer_geometry.h"

#include <cstdint>
#include <vector>

namespace kstv {

// Copies and collation for a job of Copies copies: the settings' field bits
// and values that tell the printer what to do itself, and how often the
// print code goes over the range (passes) and repeats each page (repeats).
struct TCopyPlan {
    std::uint32_t Fields = 0; // DM_COPIES and DM_COLLATE as needed
    std::int16_t Copies = 1;
    std::int16_t Collate = 0;
    std::int32_t Passes = 1;
    std::int32_t Repeats = 1;
};

TCopyPlan PlanCopies(std::int32_t Copies, bool Collate, bool DeviceCopies, bool DeviceCollate, bool CollateOverride,
                     bool CopyOverride);

// The choice for a grid of more than one cell: turn each page, swap the
// grid's columns and rows.
struct TGridTurn {
    bool TurnPage = false;
    bool SwapAcrossDown = false;
};

// Page size in points; the sheet's physical size in pixels at DpiX x DpiY.
TGridTurn RotateToFitGrid(std::int32_t PhysicalWidth, std::int32_t PhysicalHeight, double PageWidth, double PageHeight,
                          std::int32_t DpiX, std::int32_t DpiY, std::int32_t PageScaling, std::int32_t CustomScale,
                          std::int32_t Across, std::int32_t Down);

struct TPlacementInput {
    double BoxWidth = 0; // the chosen box, in points, as the page stores it
    double BoxHeight = 0;
    std::int32_t RotationCode = 0; // the page's rotation, 0..3
    std::int32_t Across = 1;
    std::int32_t Down = 1;
    bool RotateToFit = true;
    std::int32_t PageScaling = 2;
    std::int32_t CustomScale = 100;
    bool RightToLeft = false; // the cells are read from the right
    TPrinterPageInfo Sheet{};
};

struct TPlacement {
    std::int32_t Turn = 4;         // the turn argument of Pdf2HDC: 4 none, 3 a quarter turn
    EngineRect Clip;               // the printable area
    std::vector<EngineRect> Cells; // row by row; only those that meet the clip
    // For each cell, its place in reading order on the sheet (0 for the
    // sheet's first page): row by row as the pages stand upright, from the
    // left, or from the right for a right-to-left reader.
    std::vector<std::int32_t> Order;
};

TPlacement PlacePage(const TPlacementInput& Input);

} // namespace kstv
