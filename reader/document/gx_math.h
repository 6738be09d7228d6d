// Rounding helpers and the 2-D affine matrix of the reader's page geometry
// (the gxmath unit).
//
//   x' = A x + C y + E
//   y' = B x + D y + F
#pragma once

#include <cstdint>

namespace kstv {

// Stored in the order A, D, C, B, E, F.
struct GxMatrix {
    double A = 1;
    double D = 1;
    double C = 0;
    double B = 0;
    double E = 0;
    double F = 0;
};

struct GxPoint {
    double X = 0;
    double Y = 0;
};

struct GxDoubleRect {
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;
};

// The class library's integer rectangle, 64-bit so that no zoom overflows.
struct GxIntRect {
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Right = 0;
    std::int64_t Bottom = 0;
};

// Toward zero, and the ceiling. NaN gives 0; values beyond the 64-bit range
// give its ends.
std::int64_t Trunc64(double X);
std::int64_t Ceil64(double X);
// The nearest integer, halves rounded up (toward +infinity): 2.5 gives 3,
// -2.5 gives -2, -1.7 gives -2.
std::int64_t RoundHalfUp(double X);

// The rounding the geometry uses; RoundHalfUp unless a caller sets another.
using GxRoundFunction = std::int64_t (*)(double);
extern GxRoundFunction RoundProc;

void InitMatrix(GxMatrix& M, double A, double D, double C, double B, double E, double F);
// M applied after a rotation by Degrees counter-clockwise about the origin;
// E and F stay. Quarter turns use exact sines and cosines.
void MatrixRotate(GxMatrix& M, double Degrees);
// True when the determinant had to be replaced: below 1e-6 in magnitude it
// becomes 1e-6 with its sign (0 counts as positive).
bool MatrixInvert(const GxMatrix& M, GxMatrix& Inverse);
GxPoint MatrixTransformPoint(const GxPoint& P, const GxMatrix& M);
// Both corners transformed, then put in order (X1 <= X2, Y1 <= Y2).
void MatrixTransformDoubleRect(GxDoubleRect& R, const GxMatrix& M);
// The same for an integer rectangle, each coordinate rounded with RoundProc
// (Top <= Bottom afterwards).
void MatrixTransformRect(GxIntRect& R, const GxMatrix& M);

} // namespace kstv
