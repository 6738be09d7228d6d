// A number read from a file, truncated toward zero into a 32-bit integer
// without undefined behaviour: values beyond the range give its ends, and
// not-a-number gives 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::core {

inline int32_t truncatedToInt32(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace qv::core
