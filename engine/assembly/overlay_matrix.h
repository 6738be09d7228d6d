// The overlay's matrices: PdfMatrix records of the caller, in the engine's
// order, as the toolkit's matrices. Taken by value: the matrices of the
// packed drawing records are not aligned for a reference.
#pragma once

#include "quorvel/geometry.h"
#include "toolkit/content_geometry.h"

#include <cmath>

namespace qv::assembly {

// False (and `out` untouched) when a value is not finite.
inline bool toolkitMatrix(PdfMatrix m, toolkit::Matrix& out)
{
    for (double v : {m.a, m.b, m.c, m.d, m.h, m.v})
        if (!std::isfinite(v))
            return false;
    out = toolkit::Matrix{m.a, m.b, m.c, m.d, m.h, m.v};
    return true;
}

} // namespace qv::assembly
