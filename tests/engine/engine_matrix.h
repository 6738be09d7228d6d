// A PdfMatrix from its six numbers in the usual order a b c d h v (the record
// keeps them in the engine's own order).
#pragma once

#include "quorvel/geometry.h"

namespace kestrova::test {

inline PdfMatrix engineMatrix(double a, double b, double c, double d, double h, double v)
{
    PdfMatrix m{};
    m.a = a;
    m.b = b;
    m.c = c;
    m.d = d;
    m.h = h;
    m.v = v;
    return m;
}

} // namespace kestrova::test
