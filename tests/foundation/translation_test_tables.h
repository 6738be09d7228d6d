// Builds translation tables byte by byte, for tests that need tables the
// generator would never write: damaged ones, odd key indexes, unquoted texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/translation_table.h"

namespace kestrova::test {

// The text is written exactly as given and nothing adds the quotes, so a test can also store a
// text that lacks them.
struct TestText {
    std::u16string raw; // stored form, quotes included
    std::optional<foundation::TranslationLayout> layout;
};

struct TestRow {
    // The length is stored in one byte, so a key can have at most 255 bytes.
    std::string key;                    // written as given
    std::map<int, TestText> texts;      // by language number
    std::optional<std::uint16_t> index; // the record's index when not its position
};

// Writes the low byte first whatever the host's byte order: 300 becomes 2C 01 00 00. It
// overwrites, so the four bytes at pos must already exist.
inline void PutWord(std::vector<std::byte>& out, std::size_t pos, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[pos + i] = std::byte((value >> (8 * i)) & 0xFF);
}

// Lays out a 32-byte header, the key records, a grid of text offsets and then the texts. The
// header is filled in last, when the sizes and offsets are known.
inline std::vector<std::byte> BuildTestTable(const std::vector<TestRow>& rows, std::uint32_t languages = 38)
{
    std::vector<std::byte> out(32);
    const std::size_t keyOffset = out.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TestRow& row = rows[i];
        // Indexes count from 1, so the first row gets 1 unless the row gives its own.
        const std::uint16_t index = row.index.value_or(static_cast<std::uint16_t>(i + 1));
        out.push_back(std::byte{0xFC});
        out.push_back(std::byte{0xFC});
        out.push_back(std::byte(row.key.size()));
        for (char c : row.key)
            out.push_back(std::byte(static_cast<unsigned char>(c)));
        out.push_back(std::byte(index & 0xFF));
        out.push_back(std::byte(index >> 8));
        out.push_back(std::byte{0xFF});
        out.push_back(std::byte{0xFF});
    }
    out.push_back(std::byte{0});
    const std::size_t pointerOffset = out.size();
    // The new words are zero, and a language without a text keeps that zero as its offset. Two
    // rows in 38 languages take 2 * 38 * 4 = 304 bytes.
    out.resize(out.size() + 4 * rows.size() * languages);
    const std::size_t textOffset = out.size();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (const auto& [language, text] : rows[k].texts) {
            // Stores the offset from the table's start before anything is appended, so it points
            // at the layout values when there are some. The slot follows the row's position, not
            // its index: row 1, language 2 of 38 lies 4 * (38 + 1) = 156 bytes into the grid.
            PutWord(out, pointerOffset + 4 * (k * languages + (language - 1)), static_cast<std::uint32_t>(out.size()));
            if (text.layout) {
                for (std::int32_t value : *text.layout) {
                    const std::size_t at = out.size();
                    out.resize(at + 4);
                    PutWord(out, at, static_cast<std::uint32_t>(value));
                }
                // Four FD bytes, U+FDFD twice, mark that the values before them belong to the text
                // that follows.
                for (int i = 0; i < 4; ++i)
                    out.push_back(std::byte{0xFD});
            }
            for (char16_t c : text.raw) {
                out.push_back(std::byte(c & 0xFF));
                out.push_back(std::byte(c >> 8));
            }
            out.push_back(std::byte{0});
            out.push_back(std::byte{0});
        }
    }
    // The third and fourth words both hold the number of rows, even when a row carries an index of
    // its own that is higher.
    const std::uint32_t header[8] = {2,
                                     static_cast<std::uint32_t>(out.size()),
                                     static_cast<std::uint32_t>(rows.size()),
                                     static_cast<std::uint32_t>(rows.size()),
                                     languages,
                                     static_cast<std::uint32_t>(keyOffset),
                                     static_cast<std::uint32_t>(pointerOffset),
                                     static_cast<std::uint32_t>(textOffset)};
    for (int i = 0; i < 8; ++i)
        PutWord(out, 4 * i, header[i]);
    return out;
}

} // namespace kestrova::test
