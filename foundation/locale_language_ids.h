// The user's interface language on this system: the POSIX locale the
// program's messages follow, mapped to the primary and sub-language
// identifiers of a Windows language identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

struct LanguageIds {
    std::uint32_t Primary = 0;
    std::uint32_t Sub = 0;
    bool operator==(const LanguageIds&) const = default;
};

// The locale that names the messages' language: the first item of
// LANGUAGE, else LC_ALL, LC_MESSAGES, LANG (the first that is set and not
// empty), else "C".
std::string UserInterfaceLocaleName();

// The identifiers of a locale name "language[_territory][.codeset][@modifier]".
// "C" and "POSIX" are English (United States); a language the map does not
// know gives the neutral identifiers 0, 0.
LanguageIds LanguageIdsFromLocaleName(std::string_view Locale);

} // namespace foundation
