#pragma once
// The "LOCALIZE" translation table as every program embeds it: a header of
// eight words, a key area, a key-major pointer table and a text area.
// The table is read in place; every read is checked against the table's end,
// so a truncated or damaged table yields "not found", never a read past it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

// Header words, in table order.
enum TranslationHeaderWord : int {
    kHeaderVersion = 0,
    kHeaderTotalSize = 1,
    kHeaderKeyCount = 2,
    kHeaderHighestKeyIndex = 3,
    kHeaderLanguageCount = 4,
    kHeaderKeyAreaOffset = 5,
    kHeaderPointerTableOffset = 6,
    kHeaderTextAreaOffset = 7,
};

// The six layout values a text may carry before its marker.
enum TranslationLayoutSlot : int {
    kLayoutMode = 0,
    kLayoutTop = 1,
    kLayoutLeft = 2,
    kLayoutHeight = 3,
    kLayoutWidth = 4,
    kLayoutFontSize = 5,
};
using TranslationLayout = std::array<std::int32_t, 6>;

inline constexpr std::size_t kTranslationHeaderSize = 32;

// One text of the table as stored: the raw UTF-16 text up to its terminator
// (quotes included) and the layout values when the entry carries them.
struct TranslationEntry {
    std::u16string raw;
    std::optional<TranslationLayout> layout;
};

class TranslationTable {
public:
    TranslationTable() = default;
    // Views the bytes; they must outlive the table. Fewer bytes than a header
    // leave the table unloaded.
    explicit TranslationTable(std::span<const std::byte> bytes);

    bool IsLoaded() const { return !bytes_.empty(); }
    std::uint32_t HeaderWord(int word) const { return header_[static_cast<std::size_t>(word)]; }
    const std::array<std::uint32_t, 8>& Header() const { return header_; }
    std::uint32_t LanguageCount() const { return header_[kHeaderLanguageCount]; }

    // Index of the first record whose key equals Key exactly (the caller
    // upper-cases); nullopt when no record matches.
    std::optional<std::uint16_t> FindKeyIndex(std::string_view key) const;

    // Calls Visit(key) for every key record, in table order.
    template <typename Visit>
    void ForEachKey(Visit&& visit) const
    {
        std::size_t pos = KeyAreaBegin();
        const std::size_t end = KeyAreaEnd();
        while (pos < end) {
            std::string_view key;
            std::size_t next = 0;
            if (ReadKeyRecord(pos, key, next)) {
                visit(key);
                pos = next;
            } else {
                ++pos;
            }
        }
    }

    // The entry of (Index, Language) with Language 1-based; nullopt for an
    // entry of 0 or any entry that lies outside the table.
    std::optional<TranslationEntry> ReadEntry(std::uint16_t index, std::uint32_t language) const;

private:
    std::size_t KeyAreaBegin() const;
    std::size_t KeyAreaEnd() const;
    // Reads the record at Pos when a marker starts there and the whole record
    // lies inside the key area: its key and the position after it.
    bool ReadKeyRecord(std::size_t pos, std::string_view& key, std::size_t& next) const;
    std::optional<std::uint32_t> ReadWord(std::size_t pos) const;

    std::span<const std::byte> bytes_; // clipped to the header's total size
    std::array<std::uint32_t, 8> header_{};
};

} // namespace foundation
