/*
 * Converts text between UTF-8, UTF-16 and UTF-32 one code point at a time. A decoder reads the
 * character at a position and returns how many units it took, or 0 for malformed input with Code
 * left unset; an appender writes one code point in the target encoding. Transcode joins one of
 * each, and its Ok result tells whether the input was well formed.
 */
#include "platform/unicode_text.h"

namespace platform {

// At must lie inside Text. The lead byte gives the length and the top bits, and each following
// byte adds six more: E2 82 AC goes 0x2, 0x82, 0x20AC and returns 3.
std::size_t DecodeUtf8(std::string_view Text, std::size_t At, char32_t& Code)
{
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(At);
    std::size_t Length;
    char32_t Value;
    char32_t Min;
    if (Lead < 0x80) {
        Code = Lead;
        return 1;
    } else if ((Lead & 0xE0) == 0xC0) {
        Length = 2, Value = Lead & 0x1F, Min = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
        Length = 3, Value = Lead & 0x0F, Min = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
        Length = 4, Value = Lead & 0x07, Min = 0x10000;
    } else {
        return 0;
    }
    if (At + Length > Text.size())
        return 0;
    for (std::size_t I = 1; I < Length; ++I) {
        if ((Byte(At + I) & 0xC0) != 0x80)
            return 0;
        Value = (Value << 6) | (Byte(At + I) & 0x3F);
    }
    // Min refuses a character written longer than needed: C0 80 decodes to 0, below the 0x80 that
    // two bytes must reach. Surrogates and values past 0x10FFFF are no characters either.
    if (Value < Min || Value > 0x10FFFF || (Value >= 0xD800 && Value <= 0xDFFF))
        return 0;
    Code = Value;
    return Length;
}

// At must lie inside Text. A pair carries ten bits in each half: D83D DE00 gives 0x10000 + 0xF400
// + 0x200 = 0x1F600.
std::size_t DecodeUtf16(std::u16string_view Text, std::size_t At, char32_t& Code)
{
    const char32_t Unit = Text[At];
    if (Unit >= 0xD800 && Unit <= 0xDBFF && At + 1 < Text.size() && Text[At + 1] >= 0xDC00 && Text[At + 1] <= 0xDFFF) {
        Code = 0x10000 + ((Unit - 0xD800) << 10) + (Text[At + 1] - 0xDC00);
        return 2;
    }
    // A surrogate that gets here has no partner.
    if (Unit >= 0xD800 && Unit <= 0xDFFF)
        return 0;
    Code = Unit;
    return 1;
}

// Does not check Code, so the caller must pass a valid code point. 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& Out, char32_t Code)
{
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

void AppendUtf16(std::u16string& Out, char32_t Code)
{
    if (Code < 0x10000) {
        Out += static_cast<char16_t>(Code);
    } else {
        // The reverse of DecodeUtf16: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
        // lower ten bits 0x200 give DE00.
        Code -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (Code >> 10));
        Out += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    }
}

namespace {

template <class Result, class View, class Decoder, class Appender>
Result Transcode(View Text, Decoder Decode, Appender Append, bool* Ok)
{
    Result Out;
    // A first guess, not a limit: one UTF-16 unit can need three bytes of UTF-8, and Out then
    // grows.
    Out.reserve(Text.size());
    const bool Clean = Detail::ForEachCharacter(Text, Decode, [&](char32_t Code) { Append(Out, Code); });
    if (Ok)
        *Ok = Clean;
    return Out;
}

void AppendUtf32(std::u32string& Out, char32_t Code) { Out += Code; }

} // namespace

std::string Utf8FromUtf16(std::u16string_view Text, bool* Ok)
{
    return Transcode<std::string>(Text, DecodeUtf16, AppendUtf8, Ok);
}

std::u16string Utf16FromUtf8(std::string_view Text, bool* Ok)
{
    return Transcode<std::u16string>(Text, DecodeUtf8, AppendUtf16, Ok);
}

std::u32string Utf32FromUtf8(std::string_view Text, bool* Ok)
{
    return Transcode<std::u32string>(Text, DecodeUtf8, AppendUtf32, Ok);
}

// Needs no decoder, as each unit is a whole code point. An invalid one becomes a single
// ReplacementCharacter and makes Ok false, and the conversion goes on.
std::u16string Utf16FromUtf32(std::u32string_view Text, bool* Ok)
{
    std::u16string Out;
    Out.reserve(Text.size());
    bool Clean = true;
    for (char32_t Code : Text) {
        if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
            Code = ReplacementCharacter;
            Clean = false;
        }
        AppendUtf16(Out, Code);
    }
    if (Ok)
        *Ok = Clean;
    return Out;
}

} // namespace platform
