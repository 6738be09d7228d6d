/*
 * Turns PDF date strings into date records and local times into such strings. readPdfDate moves
 * one cursor through the text with number, so the first missing part ends the reading and later
 * parts keep their defaults. The ranges are checked before the record is filled, so a refused date
 * comes back all zero.
 */
#include "core/base/pdf_date.h"

#include <cstdio>
#include <cstdlib>

namespace qv::core {
namespace {

// Reads `digits` decimal digits at `at`; false when they are not there.
bool number(std::string_view text, size_t& at, int digits, int& out)
{
    if (at + static_cast<size_t>(digits) > text.size())
        return false;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        char c = text[at + static_cast<size_t>(i)];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Cursor and result change only after all digits have matched, so a failed read leaves the
    // caller's default standing.
    at += static_cast<size_t>(digits);
    out = value;
    return true;
}

} // namespace

PowerDocDate readPdfDate(std::string_view text) noexcept
{
    PowerDocDate date{};
    size_t at = 0;
    if (text.substr(0, 2) == "D:")
        at = 2;
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, utHours = 0, utMinutes = 0;
    char sign = 0;
    if (!number(text, at, 4, year))
        return date;
    // The chain stops at the first missing part: "D:202403" gives 1 March 2024 at midnight. A zone
    // is looked for only after the seconds.
    if (number(text, at, 2, month) && number(text, at, 2, day) && number(text, at, 2, hour) &&
        number(text, at, 2, minute) && number(text, at, 2, second) && at < text.size()) {
        char c = text[at];
        if (c == 'Z' || c == '+' || c == '-') {
            sign = c;
            ++at;
            if (number(text, at, 2, utHours)) {
                // The apostrophe may be absent: "+05'30'" and "+0530" both give 5 and 30.
                if (at < text.size() && text[at] == '\'')
                    ++at;
                number(text, at, 2, utMinutes);
            }
        }
    }
    // Parts are read from digits alone and cannot be negative, so only month and day need a lower
    // bound.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || utHours > 23 ||
        utMinutes > 59)
        return date;
    date.valid = 1;
    date.year = year;
    date.month = static_cast<uint8_t>(month);
    date.day = static_cast<uint8_t>(day);
    date.hour = static_cast<uint8_t>(hour);
    date.minute = static_cast<uint8_t>(minute);
    date.second = static_cast<uint8_t>(second);
    // Holds the character code of 'Z', '+' or '-', or 0 when no zone was read.
    date.utSign = static_cast<int16_t>(static_cast<signed char>(sign));
    date.utHours = static_cast<uint8_t>(utHours);
    date.utMinutes = static_cast<uint8_t>(utMinutes);
    return date;
}

std::string pdfDate(const std::tm& local, long utcOffsetSeconds)
{
    char text[32];
    int n = std::snprintf(text, sizeof(text), "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string date(text, static_cast<size_t>(n));
    if (utcOffsetSeconds == 0)
        return date + 'Z';
    // Splitting the magnitude keeps the minus out of both numbers: -12600 seconds is 210 minutes,
    // written "-03'30'".
    long minutes = std::labs(utcOffsetSeconds) / 60;
    n = std::snprintf(text, sizeof(text), "%c%02ld'%02ld'", utcOffsetSeconds < 0 ? '-' : '+', minutes / 60,
                      minutes % 60);
    return date + std::string(text, static_cast<size_t>(n));
}

std::string pdfDateNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return pdfDate(local, local.tm_gmtoff);
}

} // namespace qv::core
