// A rotate request as the model carries it out (TDocumentFile::RotatePages):
// pages First..Last, with the way they turn and the filters.
#pragma once

#include "reader/document/rotate_info.h"

#include <cstdint>

namespace kestrova::test {

inline kstv::TRotateInfo RotateRequest(std::int32_t First, std::int32_t Last,
                                       kstv::TRotateDirection Direction = kstv::RotateClockwise,
                                       kstv::TRotateParity Parity = kstv::ParityAllPages,
                                       kstv::TRotateOrientation Orientation = kstv::OrientationAllPages)
{
    kstv::TRotateInfo Request;
    Request.FirstPage = First;
    Request.LastPage = Last;
    Request.Direction = Direction;
    Request.PageParity = Parity;
    Request.Orientation = Orientation;
    return Request;
}

} // namespace kestrova::test
