// Writing an inline image (BI ... ID ... EI) from the image MuPDF loaded.
// Toolkit only.
#pragma once

#include "toolkit/element.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::toolkit {

// The BI ... EI operators for an inline image, its data kept as MuPDF holds it
// (still compressed where it was). `colorSpaceName` is the resource name under
// which the writer registered the image's named colour space ("" when it has
// none). nullopt when the image cannot be expressed inline (MuPDF decoded it,
// or its colour space is neither a device space, a named resource nor an
// indexed device space); the caller then writes it as an image XObject.
std::optional<std::string> inlineImageOperators(const ImageData& image, std::string_view colorSpaceName);

} // namespace qv::toolkit
