// The view a draw or render request serves, and whose layout, cache and
// current page a model call means (TViewKind).
#pragma once

#include <cstdint>

namespace kstv {

enum TViewKind : std::int32_t {
    DocumentViewKind = 0,
    ThumbnailViewKind = 2,
};

} // namespace kstv
