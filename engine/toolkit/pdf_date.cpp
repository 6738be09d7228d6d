/*
 * Builds PDF date strings from a broken-down time and its UTC offset, with pdfDateNow supplying
 * both from the system clock.
 */
#include "toolkit/pdf_date.h"

#include <cstdio>
#include <cstdlib>

namespace qv::toolkit {

std::string pdfDate(const std::tm& local, long utcOffsetSeconds)
{
    char text[32];
    int n = std::snprintf(text, sizeof(text), "D:%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string date(text, static_cast<size_t>(n));
    if (utcOffsetSeconds == 0)
        return date + 'Z';
    // The sign is written separately, so the division works on the absolute value: -12600 seconds
    // gives 210 minutes and "-03'30'".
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
    // tm_gmtoff is the offset in force at that moment, daylight saving included.
    return pdfDate(local, local.tm_gmtoff);
}

} // namespace qv::toolkit
