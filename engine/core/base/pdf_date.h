// Reading a PDF date string ("D:YYYYMMDDHHmmSSOHH'mm'") into the page model's
// date record. Every part after the year is optional, as the format allows.
#pragma once

#include "quorvel/powerdoc.h"

#include <string_view>

namespace qv::core {

// The date; all zero (valid 0) when the text is no date: no four-digit year,
// or a part out of its range.
PowerDocDate readPdfDate(std::string_view text) noexcept;

} // namespace qv::core
