/*
 * Prints the fields of a GUID in the text form that ParseGuid reads, each padded with zeros to
 * full width.
 */
#include "platform/guid.h"

#include <cstdio>

namespace platform {

std::string FormatGuid(const Guid& Value)
{
    // 38 characters and the closing null.
    char Text[39];
    std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Value.Data1, Value.Data2,
                  Value.Data3, Value.Data4[0], Value.Data4[1], Value.Data4[2], Value.Data4[3], Value.Data4[4],
                  Value.Data4[5], Value.Data4[6], Value.Data4[7]);
    return Text;
}

} // namespace platform
