// Where a watermark goes: the matrix that maps the stamp page, spanning
// (0, 0) to (stampWidth, stampHeight), into the target page's frame, spanning
// (0, 0) to (targetWidth, targetHeight), by the watermark's placement flags.
#pragma once

#include "quorvel/geometry.h"

#include <cstdint>

namespace qv::assembly {

namespace WatermarkFlag {
constexpr int32_t mediaBoxes = 0x1;
constexpr int32_t unrotated = 0x4;
constexpr int32_t shrinkToFit = 0x2000;
constexpr int32_t growToFit = 0x4000;
constexpr int32_t fit = 0x8000;
constexpr int32_t centre = 0x20000;
constexpr int32_t right = 0x40000;
constexpr int32_t middle = 0x100000;
constexpr int32_t top = 0x200000;
constexpr int32_t callerPlacement = 0x1000000;
constexpr int32_t callerMatrixFirst = 0x2000000;
} // namespace WatermarkFlag

// The placement. `callerMatrix` (may be null) is the whole placement with
// flag 0x1000000 and acts on the stamp before scaling and alignment with
// 0x2000000. Boxes without area, a caller matrix that flattens the stamp, and
// any result that is not finite give the identity.
PdfMatrix watermarkPlacement(double targetWidth, double targetHeight, double stampWidth, double stampHeight,
                             const PdfMatrix* callerMatrix, int32_t flags);

} // namespace qv::assembly
