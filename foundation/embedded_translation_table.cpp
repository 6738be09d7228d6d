// Each program links its own generated "LOCALIZE" table (see
// foundation/translations). The symbols are hidden so that the reader control
// and the program that hosts it never see each other's table, and weak so
// that a program without a table links and gets the not-found error.

#include <cstddef>

#include "foundation/translate_str.h"

extern "C" {
__attribute__((weak, visibility("hidden"))) extern const unsigned char kestrova_localize_table[];
__attribute__((weak, visibility("hidden"))) extern const std::size_t kestrova_localize_table_size;
}

namespace foundation {

std::span<const std::byte> EmbeddedTranslationTable()
{
    if (&kestrova_localize_table_size == nullptr || kestrova_localize_table == nullptr)
        return {};
    return {reinterpret_cast<const std::byte*>(kestrova_localize_table), kestrova_localize_table_size};
}

} // namespace foundation
