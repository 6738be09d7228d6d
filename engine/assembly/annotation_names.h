// Unique annotation names ("NM") for annotations that have none: a new
// random GUID as lower-case hexadecimal digits in groups of 8-4-4-4-12.
#pragma once

#include <string>

namespace qv::assembly {

// Throws std::runtime_error when the system gives no random bytes.
std::string newAnnotationName();

} // namespace qv::assembly
