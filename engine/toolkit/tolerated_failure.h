// Steps whose failure the work around them survives: reading one entry of a
// damaged dictionary, writing one key, describing one property of a font.
// A failure of the toolkit inside the step (a damaged or foreign object, a
// missing one) is dropped and the work goes on with what it has. Running out
// of memory is no such failure, whether the toolkit's or the engine's own: it
// reaches the export's trap, and the export ends with its failure result, as
// does any other exception (a fault of the engine).
//
//   tolerate([&] { info.maxLen = field.get("MaxLen").asInt(); }); // stays 0 on failure
//   const int32_t num = valueOr(0, [&] { return font.num(); });
//
// These are the one place that tells the two apart: code that survives a
// failure of the toolkit runs the step through them instead of catching
// ToolkitError itself.
#pragma once

#include "toolkit/toolkit_error.h"

#include <utility>

namespace qv::toolkit {

// Whether a step may survive `failure` of the toolkit: all but running out of memory.
inline bool survivable(const ToolkitError& failure) { return failure.kind() != ErrorKind::Memory; }

// Runs `step`; true when it finished, false when the toolkit failed in it
// (other than for want of memory).
// Whatever the step stored before the failure stays stored.
template <class F>
bool tolerate(F&& step)
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (const ToolkitError& failure) {
        if (!survivable(failure))
            throw;
        return false;
    }
}

// What `read` answers, or `fallback` when the toolkit fails in it (other than
// for want of memory).
template <class T, class F>
T valueOr(T fallback, F&& read)
{
    try {
        return std::forward<F>(read)();
    } catch (const ToolkitError& failure) {
        if (!survivable(failure))
            throw;
        return fallback;
    }
}

} // namespace qv::toolkit
