// PDF date strings ("D:YYYYMMDDHHmmSSOHH'mm'") for the moments the engine
// stamps into documents.
#pragma once

#include <ctime>
#include <string>

namespace qv::toolkit {

// `local` is a broken-down local time and `utcOffsetSeconds` its distance
// east of UTC; an offset of 0 is written as "Z".
std::string pdfDate(const std::tm& local, long utcOffsetSeconds);

// The current local time with its offset.
std::string pdfDateNow();

} // namespace qv::toolkit
