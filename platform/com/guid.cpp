/*
 * Formats a GUID as upper-case registry text in braces, each field zero-padded to full width.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace platform::com {

std::string GuidToString(const GUID& Id)
{
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminating null.
    char Text[39];
    std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Id.Data1, Id.Data2, Id.Data3,
                  Id.Data4[0], Id.Data4[1], Id.Data4[2], Id.Data4[3], Id.Data4[4], Id.Data4[5], Id.Data4[6],
                  Id.Data4[7]);
    return Text;
}

} // namespace platform::com
