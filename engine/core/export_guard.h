// The one trap at the engine's C boundary: an export's body runs inside
// `guarded`, which turns any exception into the export's failure result, so no
// exception ever crosses into the caller and no export repeats its own catch.
//
//   QV_API int32_t PdfDocGetPageCount(PdfDocHandle* h)
//   {
//       return qv::core::guarded(-2, [&] { ...; return count; });
//   }
#pragma once

#include <type_traits>
#include <utility>

namespace qv::core {

template <class R, class F>
R guarded(R failure, F&& body) noexcept
{
    try {
        return static_cast<R>(std::forward<F>(body)());
    } catch (...) {
        return failure;
    }
}

// For exports without a result.
template <class F>
void guardedVoid(F&& body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
    }
}

} // namespace qv::core
