/*
 * Both conversions drop one leading byte order mark, then leave the coding to the platform codec;
 * only the replacement for a lone surrogate is made here.
 */
#include "foundation/wide_text.h"

#include "platform/unicode_text.h"

namespace foundation {

namespace {

constexpr char16_t ByteOrderMark = 0xFEFF;

} // namespace

std::string ToUtf8(std::u16string_view Text)
{
    if (!Text.empty() && Text.front() == ByteOrderMark)
        Text.remove_prefix(1);
    std::string Out;
    Out.reserve(Text.size());
    for (std::size_t At = 0; At < Text.size();) {
        char32_t Code = 0;
        const std::size_t Length = platform::DecodeUtf16(Text, At, Code);
        // Only one unit is skipped, so 0xD800 followed by "A" gives "?A" and the letter survives.
        if (Length == 0) {
            Out += '?';
            ++At;
            continue;
        }
        platform::AppendUtf8(Out, Code);
        At += Length;
    }
    return Out;
}

std::u16string ToUtf16(std::string_view Text)
{
    if (Text.substr(0, 3) == "\xEF\xBB\xBF")
        Text.remove_prefix(3);
    return platform::Utf16FromUtf8(Text);
}

} // namespace foundation
