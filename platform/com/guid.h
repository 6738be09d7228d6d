// The COM names of the one GUID type (platform/guid.h), and the interface
// identifiers the COM layer answers for.
#pragma once

#include "platform/guid.h"

#include <stdexcept>
#include <string_view>

namespace platform::com {

using GUID = platform::Guid;
using CLSID = GUID;
using IID = GUID;

// A GUID written as its registry text (checked when compiled, for constants).
constexpr GUID MakeGuid(std::string_view Text)
{
    const auto Id = ParseGuid(Text);
    if (!Id)
        throw std::invalid_argument("malformed GUID text");
    return *Id;
}

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

} // namespace platform::com
