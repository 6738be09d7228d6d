// PDF date strings ("D:YYYYMMDDHHmmSS+HH'mm'") to and from local date and time.
//
// The zone offset is the one in force at the date in question (the C
// library's tm_gmtoff for that moment in the process's time zone), not the
// offset of today: a winter date formatted in summer gets the winter offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kstv {

// A local date and time, as a calendar shows it.
struct LocalDateTime {
    int Year = 0;
    int Month = 0; // 1-12
    int Day = 0;   // 1-31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// "D:" and the fields, then the zone: "Z00'00'" at offset 0, else the sign and
// the hours and minutes of the offset's magnitude ("-03'30'"). Without the
// zone when the moment does not exist in the time zone's calendar.
std::u16string FormatPdfDate(const LocalDateTime& Time);

// The local date and time of a PDF date string. A zone "+HH'mm'" or
// "-HH'mm'" with a non-zero offset is converted to local time; no zone, "Z"
// or any other remainder leaves the time as written. Nothing for a text of 13
// code units or fewer, a field that is not a number, or an invalid date.
std::optional<LocalDateTime> ParsePdfDate(std::u16string_view Text);

struct PdfDateParts {
    std::uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    std::uint16_t ZoneSign = 0; // the code unit: '+', '-', or 'Z' (90) without a zone
    std::uint16_t ZoneHours = 0, ZoneMinutes = 0;
};

// The fields as numbers, unchecked as a date. False for a text of 13 code
// units or fewer (Parts untouched) or a field that is not a number (the
// fields before it are set).
bool SplitPdfDate(std::u16string_view Text, PdfDateParts& Parts);

} // namespace kstv
