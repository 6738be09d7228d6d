// Rectangles, matrices and points (PdfRect, PdfMatrix, PdfPoint).
//
// These records hold no pointers, so their layout is exact: they are embedded
// at fixed offsets inside the edit context and the element records.
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PdfPoint {
    double x;
    double y;
} PdfPoint;

// Two opposite corners (x1, y1) and (x2, y2). Normalised when x1 <= x2 and
// y1 <= y2; nothing but PdfRectNormalize enforces that.
typedef struct PdfRect {
    double x1;
    double y1;
    double x2;
    double y2;
} PdfRect;

// An affine matrix in the engine's element order a, d, c, b, h, v: a point
// (x, y) maps to (a*x + c*y + h, b*x + d*y + v). The toolkit's order is
// a, b, c, d, h, v (positions 1 and 3 exchanged); matrices cross between the
// two only through PdfMatrixToSdk / PdfMatrixFromSdk.
typedef struct PdfMatrix {
    double a;
    double d;
    double c;
    double b;
    double h;
    double v;
} PdfMatrix;

#ifdef __cplusplus
} // extern "C"
static_assert(sizeof(PdfPoint) == 16, "PdfPoint is two doubles");
static_assert(sizeof(PdfRect) == 32, "PdfRect is four doubles");
static_assert(sizeof(PdfMatrix) == 48, "PdfMatrix is six doubles");
static_assert(offsetof(PdfMatrix, d) == 8 && offsetof(PdfMatrix, b) == 24, "PdfMatrix keeps the engine order");
#else
_Static_assert(sizeof(PdfPoint) == 16, "PdfPoint is two doubles");
_Static_assert(sizeof(PdfRect) == 32, "PdfRect is four doubles");
_Static_assert(sizeof(PdfMatrix) == 48, "PdfMatrix is six doubles");
#endif
