// Steps whose failure the work around them survives: reading one entry of a
// damaged dictionary, writing one key, describing one property of a font.
// A toolkit failure inside the step is dropped and the work goes on with what
// it has; any other exception (a failed allocation of the engine's own, a
// fault of the engine) still reaches the export's trap.
//
//   tolerate([&] { info.maxLen = field.get("MaxLen").asInt(); }); // stays 0 on failure
//   const int32_t num = valueOr(0, [&] { return font.num(); });
#pragma once

#include "toolkit/toolkit_error.h"

#include <utility>

namespace qv::core {

// Runs `step`; true when it finished, false when the toolkit failed in it.
// Whatever the step stored before the failure stays stored.
template <class F>
bool tolerate(F&& step)
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (const qv::toolkit::ToolkitError&) {
        return false;
    }
}

// What `read` answers, or `fallback` when the toolkit fails in it.
template <class T, class F>
T valueOr(T fallback, F&& read)
{
    try {
        return std::forward<F>(read)();
    } catch (const qv::toolkit::ToolkitError&) {
        return fallback;
    }
}

} // namespace qv::core
