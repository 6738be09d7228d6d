/*
 * Reads one printf conversion by moving the caller's pointer over flags, width, precision, length
 * and type in that order. Absent parts are skipped without an error, and the type is stored
 * unchecked for the caller to judge.
 */
#include "core/base/printf_conversion.h"

namespace qv::core {
namespace {

bool readCount(const char*& p, int& out)
{
    out = 0;
    while (*p >= '0' && *p <= '9') {
        out = out * 10 + (*p - '0');
        // Testing after each digit keeps the value at 40969 or less, so a long digit run cannot
        // overflow.
        if (out > kMaxPrintfWidth)
            return false;
        ++p;
    }
    return true;
}

} // namespace

bool parsePrintfConversion(const char*& p, PrintfConversion& conversion)
{
    for (;; ++p) {
        if (*p == '-')
            conversion.leftAlign = true;
        else if (*p == '+')
            conversion.plus = true;
        else if (*p == ' ')
            conversion.space = true;
        else if (*p == '0')
            conversion.zeroPad = true;
        else if (*p == '#')
            conversion.alternate = true;
        else
            break;
    }
    if (!readCount(p, conversion.width))
        return false;
    if (*p == '.') {
        ++p;
        if (!readCount(p, conversion.precision))
            return false;
    }
    if (*p == 'h' || *p == 'l' || *p == 'L')
        conversion.length = *p++;
    if (*p == '\0')
        return false;
    conversion.type = *p++;
    return true;
}

} // namespace qv::core
