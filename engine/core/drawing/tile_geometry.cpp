#include "core/drawing/tile_geometry.h"

#include "toolkit/rasterizer.h"

#include <initializer_list>

namespace qv::core {

using toolkit::Matrix;

Matrix concat(const Matrix& m, const Matrix& n) { return n * m; }

// The bitmap width does not enter the table: tiles are anchored at their top-left corner.
Matrix tileMatrix(int rotation, double W, double H, double /*bitmapWidth*/, double BH, double X, double Y, double Z)
{
    auto T = [](double a, double b) { return Matrix::translation(a, b); };
    auto R = [](double radians) { return toolkit::deviceRotation(radians); };
    const Matrix scale = Matrix::scaling(Z, Z);
    auto chain = [](std::initializer_list<Matrix> row) {
        auto it = row.begin();
        Matrix m = *it;
        for (++it; it != row.end(); ++it)
            m = concat(m, *it);
        return m;
    };
    switch (rotation) {
    case 90: return chain({T(0, H), R(kQuarterTurn), T(H - BH, 0), T(-Y, -X), scale});
    case 180: return chain({T(W, H), R(-kHalfTurn), T(0, H - BH), T(X, -Y), scale});
    case 270: return chain({T(W, 0), R(-kQuarterTurn), T(BH - H, 0), T(Y, X), scale});
    default: return chain({Matrix::identity(), T(0, BH - H), T(-X, Y), scale});
    }
}

toolkit::Rect tileClip(const toolkit::LoadedPage& page, bool cropClip, const int32_t* rect)
{
    if (cropClip)
        return page.cropBox().normalized();
    if (rect)
        return toolkit::Rect{double(rect[0]), double(rect[1]), double(rect[2]), double(rect[3])}.normalized();
    return page.mediaBox().normalized();
}

} // namespace qv::core
