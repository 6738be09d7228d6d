/*
 * Turns a POSIX locale name into a Windows primary and sub-language pair. One function picks the
 * name from the environment; the other works on the text it is given and reads no environment, so
 * any locale name can be mapped. Parsing splits the name into language, territory and modifier,
 * lowers their case and looks the language up in a table. Chinese, Portuguese and the Croatian,
 * Serbian and Bosnian group then need the territory or modifier to settle the sub-language; the
 * other table languages get the default one.
 */
#include "foundation/locale_language_ids.h"

#include <array>
#include <cstdlib>

namespace foundation {

namespace {

// Windows sub-language identifiers that decide a language of the suite.
constexpr std::uint32_t SUBLANG_DEFAULT = 1;
// A sub-language number means something only beside its primary: 1 is Traditional under Chinese
// but Brazilian under Portuguese.
constexpr std::uint32_t SUBLANG_CHINESE_TRADITIONAL = 1;
constexpr std::uint32_t SUBLANG_CHINESE_SIMPLIFIED = 2;
constexpr std::uint32_t SUBLANG_CHINESE_HONGKONG = 3;
constexpr std::uint32_t SUBLANG_CHINESE_SINGAPORE = 4;
constexpr std::uint32_t SUBLANG_CHINESE_MACAU = 5;
constexpr std::uint32_t SUBLANG_PORTUGUESE_BRAZILIAN = 1;
constexpr std::uint32_t SUBLANG_PORTUGUESE = 2;
constexpr std::uint32_t SUBLANG_CROATIAN_CROATIA = 1;
constexpr std::uint32_t SUBLANG_SERBIAN_LATIN = 2;
constexpr std::uint32_t SUBLANG_SERBIAN_CYRILLIC = 3;
constexpr std::uint32_t SUBLANG_CROATIAN_BOSNIA_HERZEGOVINA_LATIN = 4;
constexpr std::uint32_t SUBLANG_BOSNIAN_BOSNIA_HERZEGOVINA_LATIN = 5;
constexpr std::uint32_t SUBLANG_SERBIAN_BOSNIA_HERZEGOVINA_LATIN = 6;
constexpr std::uint32_t SUBLANG_SERBIAN_BOSNIA_HERZEGOVINA_CYRILLIC = 7;
constexpr std::uint32_t SUBLANG_BOSNIAN_BOSNIA_HERZEGOVINA_CYRILLIC = 8;

constexpr std::uint32_t LANG_CHINESE = 0x04;
constexpr std::uint32_t LANG_PORTUGUESE = 0x16;
constexpr std::uint32_t LANG_CROATIAN_SERBIAN_BOSNIAN = 0x1A;

struct LanguageCode {
    std::string_view Code; // ISO 639 code as POSIX locales spell it
    std::uint32_t Primary;
};

// Codes must be lower case, since the lookup compares them with lowered text. Several codes may
// share one primary, such as "he" and the older "iw". Keep the array size equal to the number of
// rows: a spare element would have an empty code and match a name without a language, such as
// "_US".
constexpr std::array<LanguageCode, 40> kPrimaryLanguages = {{
    {"ar", 0x01}, {"bg", 0x02}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09},
    {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11},
    {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"id", 0x21}, {"in", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"km", 0x53},
}};

// Changes ASCII letters only, so the result does not depend on the C library's current locale.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::uint32_t ChineseSub(std::string_view territory, std::string_view modifier)
{
    if (territory == "tw")
        return SUBLANG_CHINESE_TRADITIONAL;
    if (territory == "hk")
        return SUBLANG_CHINESE_HONGKONG;
    if (territory == "mo")
        return SUBLANG_CHINESE_MACAU;
    if (territory == "sg")
        return SUBLANG_CHINESE_SINGAPORE;
    // The script modifier counts only without a territory: "zh@hant" gives 1, while "zh_CN@hant"
    // falls through to 2.
    if (territory.empty() && modifier == "hant")
        return SUBLANG_CHINESE_TRADITIONAL;
    return SUBLANG_CHINESE_SIMPLIFIED;
}

// The three languages share primary 0x1A, so the language code itself must take part in the
// choice. Serbian is Cyrillic unless the modifier is "latin", Bosnian is Latin unless it is
// "cyrillic": "sr_RS" gives 3, "sr_RS@latin" 2, "bs_BA" 5.
std::uint32_t CroatianSerbianBosnianSub(std::string_view language, std::string_view territory,
                                        std::string_view modifier)
{
    const bool latin = modifier == "latin";
    if (language == "hr") {
        return territory == "ba" ? SUBLANG_CROATIAN_BOSNIA_HERZEGOVINA_LATIN : SUBLANG_CROATIAN_CROATIA;
    }
    if (language == "bs") {
        return modifier == "cyrillic" ? SUBLANG_BOSNIAN_BOSNIA_HERZEGOVINA_CYRILLIC
                                      : SUBLANG_BOSNIAN_BOSNIA_HERZEGOVINA_LATIN;
    }
    if (territory == "ba") {
        return latin ? SUBLANG_SERBIAN_BOSNIA_HERZEGOVINA_LATIN : SUBLANG_SERBIAN_BOSNIA_HERZEGOVINA_CYRILLIC;
    }
    return latin ? SUBLANG_SERBIAN_LATIN : SUBLANG_SERBIAN_CYRILLIC;
}

} // namespace

std::string UserInterfaceLocaleName()
{
    if (const char* language = std::getenv("LANGUAGE"); language != nullptr) {
        std::string_view list(language);
        // Empty items are skipped, so ":de:en" yields "de"; a list of colons alone falls through
        // to the variables below.
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string_view item = list.substr(0, colon);
            if (!item.empty())
                return std::string(item);
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

LanguageIds LanguageIdsFromLocaleName(std::string_view locale)
{
    std::string_view modifier;
    // The modifier is cut off first because it follows the codeset: cutting "sr_RS.UTF-8@latin" at
    // the dot first would lose "latin".
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    if (const std::size_t dot = locale.find('.'); dot != std::string_view::npos)
        locale = locale.substr(0, dot);
    // Also reached when nothing stands before the dot or the "@", as in ".UTF-8".
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {0x09, SUBLANG_DEFAULT};

    std::string_view languagePart = locale;
    std::string_view territoryPart;
    if (const std::size_t bar = locale.find_first_of("_-"); bar != std::string_view::npos) {
        languagePart = locale.substr(0, bar);
        territoryPart = locale.substr(bar + 1);
    }
    const std::string language = Lower(languagePart);
    const std::string territory = Lower(territoryPart);
    const std::string mod = Lower(modifier);

    for (const LanguageCode& entry : kPrimaryLanguages) {
        if (entry.Code != language)
            continue;
        // Portuguese is Brazilian only for territory "br": "pt_BR.UTF-8" gives 0x16, 1, and a bare
        // "pt" gives 0x16, 2.
        switch (entry.Primary) {
        case LANG_CHINESE: return {entry.Primary, ChineseSub(territory, mod)};
        case LANG_PORTUGUESE:
            return {entry.Primary, territory == "br" ? SUBLANG_PORTUGUESE_BRAZILIAN : SUBLANG_PORTUGUESE};
        case LANG_CROATIAN_SERBIAN_BOSNIAN: return {entry.Primary, CroatianSerbianBosnianSub(language, territory, mod)};
        default: return {entry.Primary, SUBLANG_DEFAULT};
        }
    }
    return {0, 0};
}

} // namespace foundation
