// The language a program shows its user interface in: one of the 38
// languages of the translation tables, chosen once at start-up from the user
// interface language, the fonts the system has and two per-user settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace foundation {

inline constexpr int kLanguageCount = 38;

// The two-letter code of a language number; "EN" for an invalid number.
std::string GetLanguageCode(int Number);
bool IsValidPDFLanguage(int Number); // 1..38
bool IsCjkLanguage(int Number);      // 6..9

// The primary and sub-language identifiers of the user interface language.
void GetUILanguageIds(std::uint32_t& Primary, std::uint32_t& Sub);

// The language chosen from a user interface language, and whether a
// language is the one of those identifiers.
int LanguageFromLangIds(std::uint32_t Primary, std::uint32_t Sub);
bool LanguageMatchesLangIds(int Number, std::uint32_t Primary, std::uint32_t Sub);

// The same for UILanguageId and UISubLanguageId.
int GetLanguageFromPriLangId();
bool DoesLanguageMatchLocale(int Number);

// What the language choice weighs. The system's facts are the start-up's
// variables and the fonts folder; tests give their own.
struct LanguageFacts {
    std::int32_t OsCode = -1;
    std::uint32_t UIPrimary = 0;
    std::uint32_t UISub = 0;
    std::function<std::string()> FontsFolder; // asked only when a font decides
};
LanguageFacts SystemLanguageFacts();

// Whether the system can show the language.
bool IsLanguageUsable(int Number);
bool IsLanguageUsable(int Number, const LanguageFacts& Facts);

// The language to use: the user interface language when usable, else
// English; before NT 6.0 a stored "Language" counts when "LanguageUserSet"
// is present. WriteBack stores the result as "Language".
int ChooseLanguage(bool WriteBack, const LanguageFacts& Facts);
// Sets LanguageNumber by ChooseLanguage with the system's facts.
void InitLanguage(bool WriteBack);
// InitLanguage without write-back, then the language flags; answers
// LanguageNumber.
int InitLanguageGlobals();

} // namespace foundation
