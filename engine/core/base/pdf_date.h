// PDF date strings ("D:YYYYMMDDHHmmSSOHH'mm'"): read into the page model's
// date record, and written for the moments the engine stamps into documents.
#pragma once

#include "quorvel/powerdoc.h"

#include <ctime>
#include <string>
#include <string_view>

namespace qv::core {

// Every part after the year is optional, as the format allows. The date; all zero (valid 0) when the text is no date: no four-digit year,
// or a part out of its range.
PowerDocDate readPdfDate(std::string_view text) noexcept;

// `local` is a broken-down local time and `utcOffsetSeconds` its distance
// east of UTC; an offset of 0 is written as "Z".
std::string pdfDate(const std::tm& local, long utcOffsetSeconds);

// The current local time with its offset.
std::string pdfDateNow();

} // namespace qv::core
