#include "foundation/wide_text.h"

#include <QString>

namespace foundation {

std::string ToUtf8(std::u16string_view Text)
{
    return QString::fromUtf16(Text.data(), static_cast<qsizetype>(Text.size())).toStdString();
}

std::u16string ToUtf16(std::string_view Text)
{
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toStdU16String();
}

}  // namespace foundation
