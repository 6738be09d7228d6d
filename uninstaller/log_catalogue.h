#pragma once
// The log catalogue: the text of each numbered log message of the product's programs
// and shared units. The rows live in log_catalogue.tsv; the build turns them into one
// sorted table per range of numbers.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace uninstaller {

struct LogCatalogueEntry {
    std::int32_t Number;
    const char* Text; // printable ASCII, at most 118 characters; may be empty
};

// The ranges, each with a table of its own: up to 4999 (negative numbers included),
// 5000 to 8999, 9000 to 10999, 11000 to 19999, and 20000 upwards.
inline constexpr int LogCatalogueRangeCount = 5;
extern const std::array<std::span<const LogCatalogueEntry>, LogCatalogueRangeCount> LogCatalogueRanges;

// The index of Number's range in LogCatalogueRanges.
int LogCatalogueRangeOf(std::int32_t Number);

// The entry's text, or null when Number has no entry.
const char* FindLogCatalogueText(std::int32_t Number);

// The text of a message number: its entry's text when it has one (which may be
// empty), else the number in decimal, right-aligned in eight characters. A number
// that needs more characters keeps them all.
std::string LogMessageText(std::int32_t Number);

} // namespace uninstaller
