/*
 * Rounds doubles to 64-bit integers and builds, turns, inverts and applies affine matrices. The
 * rounding functions settle on a whole double first and leave the conversion to Clamped. An
 * integer rectangle is widened to double, mapped through two opposite corners by the point
 * transform, and rounded through RoundProc, so setting that pointer changes later results
 * everywhere it is used.
 */
#include "reader/document/gx_math.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace kstv {

namespace {

std::int64_t Clamped(double X)
{
    constexpr double Limit = 9223372036854775807.0; // 2^63, the first double beyond the range
    if (std::isnan(X))
        return 0;
    // Casting a double outside the target range is undefined, so both ends are caught first. 2^63
    // itself does not fit, hence >=, while -2^63 does, hence the strict < below.
    if (X >= Limit)
        return std::numeric_limits<std::int64_t>::max();
    if (X < -Limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(X);
}

} // namespace

GxRoundFunction RoundProc = RoundHalfUp;

std::int64_t Trunc64(double X) { return Clamped(std::trunc(X)); }

std::int64_t Ceil64(double X) { return Clamped(std::ceil(X)); }

std::int64_t RoundHalfUp(double X) { return Clamped(std::floor(X + 0.5)); }

void InitMatrix(GxMatrix& M, double A, double D, double C, double B, double E, double F) { M = {A, D, C, B, E, F}; }

void MatrixRotate(GxMatrix& M, double Degrees)
{
    double Cos = 0;
    double Sin = 0;
    const double Turns = Degrees / 90;
    if (Turns == std::floor(Turns)) {
        // Quarter turns exactly: cos 270 is 0, not -1.8e-16.
        static constexpr double Cosines[] = {1, 0, -1, 0};
        static constexpr double Sines[] = {0, 1, 0, -1};
        // % keeps the sign of the dividend, so 4 is added: -90 degrees gives Turns -1, then -1 + 4
        // = 3, with cosine 0 and sine -1.
        const int Quarter = static_cast<int>(((static_cast<long long>(Turns) % 4) + 4) % 4);
        Cos = Cosines[Quarter];
        Sin = Sines[Quarter];
    } else {
        const double T = std::numbers::pi * Degrees / 180;
        Cos = std::cos(T);
        Sin = std::sin(T);
    }
    // The new C and D still need the old A and B, which are overwritten first.
    const GxMatrix Old = M;
    M.A = Old.A * Cos + Old.C * Sin;
    M.C = Old.C * Cos - Old.A * Sin;
    M.B = Old.B * Cos + Old.D * Sin;
    M.D = Old.D * Cos - Old.B * Sin;
}

bool MatrixInvert(const GxMatrix& M, GxMatrix& Inverse)
{
    double Det = M.A * M.D - M.B * M.C;
    bool Replaced = false;
    if (std::fabs(Det) < 1e-6) {
        Det = Det < 0 ? -1e-6 : 1e-6;
        Replaced = true;
    }
    Inverse.A = M.D / Det;
    Inverse.C = -M.C / Det;
    Inverse.B = -M.B / Det;
    Inverse.D = M.A / Det;
    // The shift is undone through the inverted linear part: A = D = 2, B = C = 0, E = 10 gives Det
    // 4 and E = -20 / 4 = -5, so 0.5 x - 5 reverses 2 x + 10.
    Inverse.E = (M.C * M.F - M.D * M.E) / Det;
    Inverse.F = (M.B * M.E - M.A * M.F) / Det;
    return Replaced;
}

GxPoint MatrixTransformPoint(const GxPoint& P, const GxMatrix& M)
{
    return {M.A * P.X + M.C * P.Y + M.E, M.B * P.X + M.D * P.Y + M.F};
}

void MatrixTransformDoubleRect(GxDoubleRect& R, const GxMatrix& M)
{
    const GxPoint P1 = MatrixTransformPoint({R.X1, R.Y1}, M);
    const GxPoint P2 = MatrixTransformPoint({R.X2, R.Y2}, M);
    R = {P1.X, P1.Y, P2.X, P2.Y};
    // A flip or a turn can exchange the corners' order.
    if (R.X1 > R.X2)
        std::swap(R.X1, R.X2);
    if (R.Y1 > R.Y2)
        std::swap(R.Y1, R.Y2);
}

void MatrixTransformRect(GxIntRect& R, const GxMatrix& M)
{
    GxDoubleRect D{static_cast<double>(R.Left), static_cast<double>(R.Top), static_cast<double>(R.Right),
                   static_cast<double>(R.Bottom)};
    MatrixTransformDoubleRect(D, M);
    R = {RoundProc(D.X1), RoundProc(D.Y1), RoundProc(D.X2), RoundProc(D.Y2)};
}

} // namespace kstv
