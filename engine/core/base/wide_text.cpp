#include "core/base/wide_text.h"

namespace qv::core {

int32_t PdfWideStartsWith(const char16_t* text, const char16_t* prefix)
{
    if (!text || !prefix || !*text || !*prefix)
        return 0;
    for (; *prefix; ++text, ++prefix) {
        if (*text != *prefix)
            return 0; // also covers a text that ends first
    }
    return 1;
}

} // namespace qv::core
