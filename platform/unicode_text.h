// The one UTF-8 / UTF-16 / UTF-32 codec of the programs: the engine, the
// platform layer and the foundation all convert text with it.
//
// Malformed input (a lone surrogate, a broken, overlong or truncated UTF-8
// sequence, a surrogate or a value above U+10FFFF encoded in UTF-8) becomes
// U+FFFD, one for each unit that cannot be read; the optional `Ok` reports
// whether that happened. Callers that must not guess (file paths) check it.
//
// Use:
//   std::string Utf8 = platform::Utf8FromUtf16(u"Grüße");
//   bool Ok = true;
//   std::u16string Wide = platform::Utf16FromUtf8(Bytes, &Ok);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Reads the UTF-8 sequence at Text[At]: answers its length and stores its code
// point, or answers 0 (Code unchanged) when it is malformed.
std::size_t DecodeUtf8(std::string_view Text, std::size_t At, char32_t& Code);
// Reads the UTF-16 character at Text[At]: answers 1 or 2 (a surrogate pair)
// and stores its code point, or answers 0 for a lone surrogate.
std::size_t DecodeUtf16(std::u16string_view Text, std::size_t At, char32_t& Code);

// Appends one code point (which must be at most U+10FFFF).
void AppendUtf8(std::string& Out, char32_t Code);
void AppendUtf16(std::u16string& Out, char32_t Code);

std::string Utf8FromUtf16(std::u16string_view Text, bool* Ok = nullptr);
std::u16string Utf16FromUtf8(std::string_view Text, bool* Ok = nullptr);
std::u32string Utf32FromUtf8(std::string_view Text, bool* Ok = nullptr);
std::u16string Utf16FromUtf32(std::u32string_view Text, bool* Ok = nullptr);

namespace Detail {

template <class View, class Decoder, class F>
bool ForEachCharacter(View Text, Decoder Decode, F&& Each)
{
    bool Clean = true;
    for (std::size_t At = 0; At < Text.size();) {
        char32_t Code = 0;
        const std::size_t Length = Decode(Text, At, Code);
        if (Length == 0) {
            Each(ReplacementCharacter);
            Clean = false;
            ++At;
            continue;
        }
        Each(Code);
        At += Length;
    }
    return Clean;
}

} // namespace Detail

// Calls F(code point) for every character; answers false when a malformed
// unit was given to F as U+FFFD.
template <class F>
bool ForEachUtf8(std::string_view Text, F&& Each)
{
    return Detail::ForEachCharacter(Text, DecodeUtf8, Each);
}

template <class F>
bool ForEachUtf16(std::u16string_view Text, F&& Each)
{
    return Detail::ForEachCharacter(Text, DecodeUtf16, Each);
}

} // namespace platform
