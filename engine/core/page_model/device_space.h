// The device space of the page model: a point (x, y) of PDF user space lies
// at (scaleX * x, scaleY * (height - y)) pixels, height being the page
// record's rounded page height (the media box origin is not subtracted).
// Rounding adds 0.5 and truncates toward zero.
#pragma once

#include "core/base/numeric_truncation.h"
#include "quorvel/powerdoc.h"
#include "toolkit/content_geometry.h"

#include <cstdint>

namespace qv::core {

inline int32_t deviceRound(double value) noexcept { return truncatedToInt32(value + 0.5); }

struct DeviceSpace {
    int32_t scaleX = 1;
    int32_t scaleY = 1;
    int32_t height = 0;
    // (x, y) -> (x, height - y).
    toolkit::Matrix flip;
    // (x, y) -> (scaleX * x, scaleY * (height - y)): the scale after `flip`.
    toolkit::Matrix device;

    static DeviceSpace forPage(int32_t height, int32_t scaleX, int32_t scaleY)
    {
        DeviceSpace space;
        space.scaleX = scaleX;
        space.scaleY = scaleY;
        space.height = height;
        space.flip = toolkit::Matrix::scaling(1, -1) * toolkit::Matrix::translation(0, height);
        space.device = space.flip * toolkit::Matrix::scaling(scaleX, scaleY);
        return space;
    }

    // A user-space rectangle, normalised first, as device coordinates: left
    // and top from its (x0, y0) corner, right and bottom from (x1, y1); each
    // pair ordered afterwards (so top <= bottom).
    toolkit::Rect deviceBox(const toolkit::Rect& user) const
    {
        const toolkit::Rect r = user.normalized();
        toolkit::Rect d{scaleX * r.x0, scaleY * (height - r.y0), scaleX * r.x1, scaleY * (height - r.y1)};
        return d.normalized();
    }
};

// Sets a run's device box: the doubles as they are, the integers rounded.
inline void setDeviceBox(PowerDocTextRun& run, const toolkit::Rect& device) noexcept
{
    run.boxLeft = device.x0;
    run.boxTop = device.y0;
    run.boxRight = device.x1;
    run.boxBottom = device.y1;
    run.left = deviceRound(device.x0);
    run.top = deviceRound(device.y0);
    run.right = deviceRound(device.x1);
    run.bottom = deviceRound(device.y1);
}

} // namespace qv::core
