/*
 * Maps the user interface's language identifiers to a language number from 1 to 38 and decides
 * whether the system can show it. ChooseLanguage joins these steps: it takes the interface
 * language, falls back to English when that is not usable, and on older systems weighs the
 * per-user settings. The functions that take LanguageFacts work on the facts given, while the
 * short forms read the shared start-up variables, which must be filled before. InitLanguageGlobals
 * stores the number first and then derives the flags from it.
 */
#include "foundation/language_choice.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "foundation/locale_language_ids.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "foundation/system_folders.h"
#include "platform/registry.h"

namespace foundation {

namespace {

// The position is the language number less one, so the order must stay as it is. "GR" is number 2,
// whose primary identifier 0x07 is German; Greek is "GK", number 18.
constexpr std::array<std::string_view, kLanguageCount> kLanguageCodes = {
    "EN", "GR", "FR", "SP", "IT", "ZH", "CH", "JP", "KR", "NL", "RU", "PT", "SE", "PP", "CS", "DA", "FI", "GK", "HU",
    "NO", "PL", "TR", "SL", "SK", "HR", "RO", "BG", "SR", "LT", "LV", "ET", "UK", "KM", "ID", "BS", "IL", "AR", "TH",
};

// Primary identifier of every language whose sub-language does not matter.
struct PrimaryLanguage {
    std::uint32_t Primary;
    int Number;
};
// The seven numbers absent here (6, 7, 12, 14, 25, 28 and 35) depend on the sub-language and have
// cases of their own in both functions that search this table.
constexpr std::array<PrimaryLanguage, 31> kPrimaryLanguages = {{
    {0x09, 1},  {0x07, 2},  {0x0C, 3},  {0x0A, 4},  {0x10, 5},  {0x11, 8},  {0x12, 9},  {0x13, 10},
    {0x19, 11}, {0x1D, 13}, {0x05, 15}, {0x06, 16}, {0x0B, 17}, {0x08, 18}, {0x0E, 19}, {0x14, 20},
    {0x15, 21}, {0x1F, 22}, {0x24, 23}, {0x1B, 24}, {0x18, 26}, {0x02, 27}, {0x27, 29}, {0x26, 30},
    {0x25, 31}, {0x22, 32}, {0x53, 33}, {0x21, 34}, {0x0D, 36}, {0x01, 37}, {0x1E, 38},
}};

constexpr std::uint32_t LANG_CHINESE = 0x04;
constexpr std::uint32_t LANG_PORTUGUESE = 0x16;
constexpr std::uint32_t LANG_CROATIAN_SERBIAN_BOSNIAN = 0x1A;

constexpr int kEnglish = 1;
constexpr int kChineseSimplified = 6;
constexpr int kChineseTraditional = 7;
constexpr int kJapanese = 8;
constexpr int kKorean = 9;
constexpr int kPortugueseBrazil = 12;
constexpr int kPortuguesePortugal = 14;
constexpr int kCroatian = 25;
constexpr int kSerbianLatin = 28;
constexpr int kBosnian = 35;
constexpr int kHebrew = 36;
constexpr int kArabic = 37;
constexpr int kThai = 38;
// From this code on, each valid language counts as usable without a look at the fonts, and the
// stored language is not consulted.
constexpr std::int32_t kFirstNt6Code = 9;

bool In(std::uint32_t value, std::initializer_list<std::uint32_t> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Language of the 0x1A family by sub-language; 0 for none of ours.
int CroatianSerbianBosnian(std::uint32_t sub)
{
    if (In(sub, {1, 4}))
        return kCroatian;
    if (sub == 2)
        return kSerbianLatin;
    if (In(sub, {5, 6}))
        return kBosnian;
    // 0 is no valid language number: LanguageFromLangIds turns it into English, and
    // LanguageMatchesLangIds can never find it equal to a Number. Sub-language 3 ends here, for
    // example.
    return 0;
}

// Gives the fonts linked to Tahoma as one lower-case line, with blanks for the zero bytes between
// entries, so that a plain search for a lower-case file name works. A missing key or value gives
// an empty text.
std::string FontLinkText()
{
    platform::RegKey key;
    platform::RegValue value;
    if (key.Open(platform::RegRoot::LocalMachine,
                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
                 platform::RegAccess::Read) != platform::ERROR_SUCCESS ||
        key.QueryValue("Tahoma", value) != platform::ERROR_SUCCESS) {
        return {};
    }
    std::string text(value.Data.begin(), value.Data.end());
    for (char& c : text) {
        if (c == '\0')
            c = ' ';
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool FontFileExists(const std::string& folder, std::string_view file)
{
    if (folder.empty())
        return false;
    // With the error argument an unreadable path answers false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / file, error);
}

bool AnyFontExists(const LanguageFacts& facts, std::initializer_list<std::string_view> files)
{
    // An unset FontsFolder gives an empty folder, in which no font is found.
    const std::string folder = facts.FontsFolder ? facts.FontsFolder() : std::string();
    for (std::string_view file : files) {
        if (FontFileExists(folder, file))
            return true;
    }
    return false;
}

} // namespace

std::string GetLanguageCode(int Number)
{
    return std::string(IsValidPDFLanguage(Number) ? kLanguageCodes[static_cast<std::size_t>(Number - 1)] : "EN");
}

bool IsValidPDFLanguage(int Number) { return Number >= 1 && Number <= kLanguageCount; }

// Relies on the four languages having neighbouring numbers, as the font table in IsLanguageUsable
// does too.
bool IsCjkLanguage(int Number) { return Number >= kChineseSimplified && Number <= kKorean; }

void GetUILanguageIds(std::uint32_t& Primary, std::uint32_t& Sub)
{
    const LanguageIds ids = LanguageIdsFromLocaleName(UserInterfaceLocaleName());
    Primary = ids.Primary;
    Sub = ids.Sub;
}

int LanguageFromLangIds(std::uint32_t Primary, std::uint32_t Sub)
{
    switch (Primary) {
    // Any sub-language other than 1 and 3, even an unknown one, gives Simplified; Portuguese
    // likewise falls to 14 unless the sub-language is 1.
    case LANG_CHINESE: return In(Sub, {1, 3}) ? kChineseTraditional : kChineseSimplified;
    case LANG_PORTUGUESE: return Sub == 1 ? kPortugueseBrazil : kPortuguesePortugal;
    case LANG_CROATIAN_SERBIAN_BOSNIAN: {
        const int number = CroatianSerbianBosnian(Sub);
        return number != 0 ? number : kEnglish;
    }
    default:
        for (const PrimaryLanguage& entry : kPrimaryLanguages) {
            if (entry.Primary == Primary)
                return entry.Number;
        }
        return kEnglish;
    }
}

// Stricter than LanguageFromLangIds: Chinese with sub-language 5 is turned into 6 there, yet
// matches neither 6 nor 7 here.
bool LanguageMatchesLangIds(int Number, std::uint32_t Primary, std::uint32_t Sub)
{
    if (!IsValidPDFLanguage(Number))
        return false;
    switch (Number) {
    case kChineseSimplified: return Primary == LANG_CHINESE && In(Sub, {2, 4});
    case kChineseTraditional: return Primary == LANG_CHINESE && In(Sub, {1, 3});
    case kPortugueseBrazil: return Primary == LANG_PORTUGUESE && Sub == 1;
    case kPortuguesePortugal: return Primary == LANG_PORTUGUESE && Sub == 2;
    case kCroatian:
    case kSerbianLatin:
    case kBosnian: return Primary == LANG_CROATIAN_SERBIAN_BOSNIAN && CroatianSerbianBosnian(Sub) == Number;
    default:
        for (const PrimaryLanguage& entry : kPrimaryLanguages) {
            if (entry.Number == Number)
                return entry.Primary == Primary;
        }
        return false;
    }
}

int GetLanguageFromPriLangId() { return LanguageFromLangIds(UILanguageId, UISubLanguageId); }

bool DoesLanguageMatchLocale(int Number) { return LanguageMatchesLangIds(Number, UILanguageId, UISubLanguageId); }

LanguageFacts SystemLanguageFacts()
{
    return {OsVersionCode, UILanguageId, UISubLanguageId, [] { return GetWindowsFontPath(); }};
}

bool IsLanguageUsable(int Number) { return IsLanguageUsable(Number, SystemLanguageFacts()); }

bool IsLanguageUsable(int Number, const LanguageFacts& Facts)
{
    if (!IsValidPDFLanguage(Number))
        return false;
    // Comes before the font checks, so the interface's own language needs no font even on an older
    // system.
    if (LanguageMatchesLangIds(Number, Facts.UIPrimary, Facts.UISub) || Facts.OsCode >= kFirstNt6Code)
        return true;
    switch (Number) {
    case kChineseSimplified:
    case kChineseTraditional:
    case kJapanese:
    case kKorean: {
        static constexpr std::array<std::string_view, 4> kFontFiles = {"simsun.ttc", "mingliu.ttc", "msgothic.ttc",
                                                                       "gulim.ttc"};
        // The files stand in the order of numbers 6 to 9: Japanese, 8, takes index 2,
        // "msgothic.ttc".
        const std::string_view file = kFontFiles[static_cast<std::size_t>(Number - kChineseSimplified)];
        const std::string link = FontLinkText();
        // A CJK language needs both: the font linked to Tahoma and its file in the fonts folder.
        if (link.empty() || link.find(file) == std::string::npos)
            return false;
        return AnyFontExists(Facts, {file});
    }
    case kHebrew:
        return AnyFontExists(
            Facts, {"david.ttf", "ahronbd.ttf", "frank.ttf", "lvnm.ttf", "mriam.ttf", "nrkis.ttf", "rod.ttf"});
    case kArabic: return AnyFontExists(Facts, {"estre.ttf", "andlso.ttf", "antro.ttf", "simpo.ttf", "trado.ttf"});
    case kThai:
        return AnyFontExists(Facts, {"angsa.ttf", "angsau.ttf", "browa.ttf", "browau.ttf", "cordia.ttf", "cordiau.ttf",
                                     "upcdl.ttf", "upcel.ttf", "upcfl.ttf", "upcil.ttf", "upcjl.ttf", "upckl.ttf",
                                     "upcll.ttf"});
    // The remaining languages are taken as usable without a font check.
    default: return true;
    }
}

int ChooseLanguage(bool WriteBack, const LanguageFacts& Facts)
{
    int candidate = LanguageFromLangIds(Facts.UIPrimary, Facts.UISub);
    // A language that matches the interface passes at once. The test matters for a loosely mapped
    // one, such as Chinese with sub-language 5, which on an older system still needs its font.
    if (!IsLanguageUsable(candidate, Facts))
        candidate = kEnglish;
    int result = candidate;

    // The key is created even when nothing is written to it.
    platform::RegKey key;
    // Without the key no setting can be read or written, so the interface's language stands and
    // WriteBack has no effect.
    if (key.Create(platform::RegRoot::CurrentUser, ProductKey, platform::RegAccess::AllAccess) !=
        platform::ERROR_SUCCESS) {
        return result;
    }
    if (Facts.OsCode < kFirstNt6Code) {
        // With OS code 6, a French interface (3) and a stored 11, the result is 11 when
        // "LanguageUserSet" exists and 3 when it does not. A stored 36 without a Hebrew font
        // becomes 1.
        int stored = candidate;
        if (key.ValueExists("Language")) {
            // A value that holds no integer names no language this system can show.
            std::uint32_t number = 0;
            stored =
                key.QueryDword("Language", number) == platform::ERROR_SUCCESS ? static_cast<std::int32_t>(number) : 0;
            if (!IsLanguageUsable(stored, Facts))
                stored = kEnglish;
        }
        // Only the presence of "LanguageUserSet" counts; its content is not read.
        result = key.ValueExists("LanguageUserSet") ? stored : candidate;
    }
    // Stores the result whichever way it was found, so without "LanguageUserSet" an older stored
    // number is replaced by the interface's language.
    if (WriteBack)
        key.SetDword("Language", static_cast<std::uint32_t>(result));
    return result;
}

void InitLanguage(bool WriteBack) { LanguageNumber = ChooseLanguage(WriteBack, SystemLanguageFacts()); }

int InitLanguageGlobals()
{
    // Must run first, since the three flags below are computed from LanguageNumber. InitLanguage
    // called alone leaves them as they were.
    InitLanguage(false);
    LanguageIsCjk = IsCjkLanguage(LanguageNumber);
    LanguageMatchesUI = DoesLanguageMatchLocale(LanguageNumber);
    LanguageIsRightToLeft = LanguageNumber == kHebrew || LanguageNumber == kArabic;
    return LanguageNumber;
}

} // namespace foundation
