/*
 * Finds a message text by choosing one sorted table from the number's range and searching it by
 * halves, with the padded number as the fallback.
 */
#include "uninstaller/log_catalogue.h"

#include <algorithm>

namespace uninstaller {

int LogCatalogueRangeOf(std::int32_t Number)
{
    // The tests rise, so upper bounds suffice: 9000 fails two and gives 2.
    if (Number <= 4999)
        return 0;
    if (Number <= 8999)
        return 1;
    if (Number <= 10999)
        return 2;
    if (Number <= 19999)
        return 3;
    return 4;
}

const char* FindLogCatalogueText(std::int32_t Number)
{
    const std::span<const LogCatalogueEntry> Table = LogCatalogueRanges[LogCatalogueRangeOf(Number)];
    const auto Found =
        std::lower_bound(Table.begin(), Table.end(), Number,
                         [](const LogCatalogueEntry& Entry, std::int32_t N) { return Entry.Number < N; });
    // In a gap lower_bound stops at the next higher entry or the end, so both are ruled out.
    return Found != Table.end() && Found->Number == Number ? Found->Text : nullptr;
}

std::string LogMessageText(std::int32_t Number)
{
    if (const char* Text = FindLogCatalogueText(Number))
        return Text;
    std::string Text = std::to_string(Number);
    if (Text.size() < 8)
        Text.insert(0, 8 - Text.size(), ' ');
    return Text;
}

} // namespace uninstaller
