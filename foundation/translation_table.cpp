#include "foundation/translation_table.h"

#include <algorithm>
#include <cstring>

namespace foundation {

namespace {

constexpr std::byte kKeyMarker{0xFC};
constexpr std::byte kLayoutMarker{0xFD};
constexpr std::size_t kLayoutBytes = 24;
constexpr std::size_t kLayoutWithMarkerBytes = 28;

std::uint32_t LittleEndianWord(const std::byte* p)
{
    std::uint8_t b[4];
    std::memcpy(b, p, 4);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

std::uint16_t LittleEndianHalf(const std::byte* p)
{
    std::uint8_t b[2];
    std::memcpy(b, p, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

} // namespace

TranslationTable::TranslationTable(std::span<const std::byte> bytes)
{
    if (bytes.size() < kTranslationHeaderSize)
        return;
    for (std::size_t i = 0; i < header_.size(); ++i)
        header_[i] = LittleEndianWord(bytes.data() + 4 * i);
    // The header's total size bounds every read; a table shorter than it
    // claims is read only as far as it goes.
    bytes_ = bytes.first(std::min<std::size_t>(bytes.size(), header_[kHeaderTotalSize]));
    if (bytes_.size() < kTranslationHeaderSize)
        bytes_ = {};
}

std::size_t TranslationTable::KeyAreaBegin() const { return header_[kHeaderKeyAreaOffset]; }

std::size_t TranslationTable::KeyAreaEnd() const
{
    return std::min<std::size_t>(header_[kHeaderPointerTableOffset], bytes_.size());
}

std::optional<std::uint32_t> TranslationTable::ReadWord(std::size_t pos) const
{
    if (pos > bytes_.size() || bytes_.size() - pos < 4)
        return std::nullopt;
    return LittleEndianWord(bytes_.data() + pos);
}

bool TranslationTable::ReadKeyRecord(std::size_t pos, std::string_view& key, std::size_t& next) const
{
    const std::size_t end = KeyAreaEnd();
    if (pos >= end || end - pos < 3)
        return false;
    if (bytes_[pos] != kKeyMarker || bytes_[pos + 1] != kKeyMarker)
        return false;
    const std::size_t length = std::to_integer<std::size_t>(bytes_[pos + 2]);
    // Marker, length, key, index and the closing 0xFF 0xFF must all lie inside
    // the key area.
    const std::size_t recordSize = 3 + length + 4;
    if (end - pos < recordSize)
        return false;
    key = std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos + 3), length);
    next = pos + recordSize;
    return true;
}

std::optional<std::uint16_t> TranslationTable::FindKeyIndex(std::string_view key) const
{
    if (!IsLoaded() || key.empty())
        return std::nullopt;
    std::size_t pos = KeyAreaBegin();
    const std::size_t end = KeyAreaEnd();
    while (pos < end) {
        std::string_view recordKey;
        std::size_t next = 0;
        if (!ReadKeyRecord(pos, recordKey, next)) {
            ++pos;
            continue;
        }
        if (recordKey == key)
            return LittleEndianHalf(bytes_.data() + next - 4);
        pos = next;
    }
    return std::nullopt;
}

std::optional<TranslationEntry> TranslationTable::ReadEntry(std::uint16_t index, std::uint32_t language) const
{
    const std::uint64_t languages = LanguageCount();
    if (!IsLoaded() || index == 0 || index > header_[kHeaderKeyCount] || language == 0 || language > languages) {
        return std::nullopt;
    }
    const std::uint64_t slot = (std::uint64_t{index} - 1) * languages + (language - 1);
    const std::uint64_t pointerPos = std::uint64_t{header_[kHeaderPointerTableOffset]} + 4 * slot;
    if (pointerPos > bytes_.size())
        return std::nullopt;
    const auto offset = ReadWord(static_cast<std::size_t>(pointerPos));
    if (!offset || *offset == 0 || *offset >= bytes_.size())
        return std::nullopt;

    TranslationEntry entry;
    std::size_t textPos = *offset;
    // A text too close to the end to carry a marker has no layout values; the
    // bytes past the end are never looked at.
    if (bytes_.size() - textPos >= kLayoutWithMarkerBytes) {
        const std::byte* marker = bytes_.data() + textPos + kLayoutBytes;
        if (marker[0] == kLayoutMarker && marker[1] == kLayoutMarker && marker[2] == kLayoutMarker &&
            marker[3] == kLayoutMarker) {
            TranslationLayout layout{};
            for (std::size_t i = 0; i < layout.size(); ++i) {
                layout[i] = static_cast<std::int32_t>(LittleEndianWord(bytes_.data() + textPos + 4 * i));
            }
            entry.layout = layout;
            textPos += kLayoutWithMarkerBytes;
        }
    }
    // The text runs to its terminating zero, or to the table's end when a
    // damaged table lacks one.
    while (bytes_.size() - textPos >= 2) {
        const char16_t c = static_cast<char16_t>(LittleEndianHalf(bytes_.data() + textPos));
        if (c == 0)
            break;
        entry.raw.push_back(c);
        textPos += 2;
    }
    return entry;
}

} // namespace foundation
