// The language choice: the tables of the languages, the locale map, and the
// choice against the fonts and the per-user settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_root.h"
#include "foundation/language_choice.h"
#include "foundation/locale_language_ids.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "platform/registry.h"
#include "support/row_name.h"

namespace {

using namespace foundation;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

namespace {

// One row drives both directions: the number LanguageFromLangIds must give for the pair, and
// whether LanguageMatchesLangIds accepts that number for the same pair. A row with matches false
// is a fallback: {0x04, 5} still gives 6, but 6 does not count as matching it.
struct UILanguage {
    std::uint32_t primary;
    std::uint32_t sub;
    int chosen;
    bool matches; // the chosen language matches the identifiers
};

// The sub identifier decides within 0x04, 0x16 and 0x1A. For 0x1A, 1 and 4 give 25, 2 gives 28, 5
// and 6 give 35, and 0, 3 and 7 drop to 1 without a match. An unlisted sub of 0x04 falls to 6 and
// one of 0x16 to 14, also unmatched. Primary 0x29 and 0x00 end at 1. Keep the pairs unique,
// because the test names are built from them.
const UILanguage kUILanguages[] = {
    {0x09, 1, 1, true},  {0x09, 2, 1, true},  {0x07, 1, 2, true},  {0x0C, 1, 3, true},   {0x0A, 3, 4, true},
    {0x10, 1, 5, true},  {0x04, 1, 7, true},  {0x04, 2, 6, true},  {0x04, 3, 7, true},   {0x04, 4, 6, true},
    {0x04, 5, 6, false}, {0x04, 0, 6, false}, {0x11, 1, 8, true},  {0x12, 1, 9, true},   {0x13, 1, 10, true},
    {0x19, 1, 11, true}, {0x16, 1, 12, true}, {0x16, 2, 14, true}, {0x16, 0, 14, false}, {0x16, 3, 14, false},
    {0x1D, 1, 13, true}, {0x05, 1, 15, true}, {0x06, 1, 16, true}, {0x0B, 1, 17, true},  {0x08, 1, 18, true},
    {0x0E, 1, 19, true}, {0x14, 2, 20, true}, {0x15, 1, 21, true}, {0x1F, 1, 22, true},  {0x24, 1, 23, true},
    {0x1B, 1, 24, true}, {0x1A, 1, 25, true}, {0x1A, 4, 25, true}, {0x1A, 2, 28, true},  {0x1A, 5, 35, true},
    {0x1A, 6, 35, true}, {0x1A, 3, 1, false}, {0x1A, 7, 1, false}, {0x1A, 0, 1, false},  {0x18, 1, 26, true},
    {0x02, 1, 27, true}, {0x27, 1, 29, true}, {0x26, 1, 30, true}, {0x25, 1, 31, true},  {0x22, 1, 32, true},
    {0x53, 1, 33, true}, {0x21, 1, 34, true}, {0x0D, 1, 36, true}, {0x01, 5, 37, true},  {0x1E, 1, 38, true},
    {0x29, 1, 1, false}, {0x00, 0, 1, false},
};

class LanguageChoiceFromIds : public ::testing::TestWithParam<UILanguage> {};

} // namespace

TEST_P(LanguageChoiceFromIds, LanguageChosenFromTheUserInterfaceLanguage)
{
    const UILanguage& c = GetParam();
    EXPECT_EQ(LanguageFromLangIds(c.primary, c.sub), c.chosen) << std::hex << c.primary << "/" << c.sub;
    // Asks about the expected number rather than the returned one, so a wrong choice above does
    // not change what is checked here.
    EXPECT_EQ(LanguageMatchesLangIds(c.chosen, c.primary, c.sub), c.matches) << std::hex << c.primary << "/" << c.sub;
}

INSTANTIATE_TEST_SUITE_P(Ids, LanguageChoiceFromIds, ::testing::ValuesIn(kUILanguages),
                         [](const ::testing::TestParamInfo<UILanguage>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores.
                             // The numbers come out in decimal, so {0x1A, 4} becomes
                             // Primary26Sub4, while the failure messages above print hexadecimal.
                             return "Primary" + std::to_string(info.param.primary) + "Sub" +
                                    std::to_string(info.param.sub);
                         });

// 0 and 39 lie just outside the valid range 1 to 38, and 2 is a valid number of another language.
// Falling back to English must not turn into a match for such numbers.
TEST(LanguageChoiceTest, NoOtherLanguageMatchesEnglishIds)
{
    EXPECT_FALSE(LanguageMatchesLangIds(0, 0x09, 1));
    EXPECT_FALSE(LanguageMatchesLangIds(39, 0x09, 1));
    EXPECT_FALSE(LanguageMatchesLangIds(2, 0x09, 1));
}

// Numbers outside 1 to 38 share the code "EN" with language 1, so a caller cannot tell an invalid
// number from English by its code and has to ask IsValidPDFLanguage.
TEST(LanguageChoiceTest, CodesAndKindsOfLanguages)
{
    EXPECT_EQ(GetLanguageCode(1), "EN");
    EXPECT_EQ(GetLanguageCode(14), "PP");
    EXPECT_EQ(GetLanguageCode(38), "TH");
    EXPECT_EQ(GetLanguageCode(0), "EN");
    EXPECT_EQ(GetLanguageCode(39), "EN");
    // Runs two numbers past both ends of the range, and so also crosses the edges of the CJK
    // block: 5 is out, 6 to 9 are in, 10 is out.
    for (int number = -1; number <= 40; ++number) {
        EXPECT_EQ(IsValidPDFLanguage(number), number >= 1 && number <= 38) << number;
        EXPECT_EQ(IsCjkLanguage(number), number >= 6 && number <= 9) << number;
    }
}

namespace {

// Holds the result of both steps, the identifiers read from the locale name and the language
// number that follows from them.
struct PosixLocale {
    const char* locale;
    LanguageIds ids;
    int language;
};

// Territory and modifier both select the sub identifier: "sr_RS" gives sub 3 and language 1, while
// "sr_RS@latin" gives sub 2 and language 28, also with a codeset in between. A bare "zh" or "pt"
// takes the identifiers of "zh_CN" or "pt_PT". "DE_de" shows that letter case does not count. An
// unknown name gives {0, 0}, which ends at language 1.
const PosixLocale kPosixLocales[] = {
    {"C", {0x09, 1}, 1},
    {"POSIX", {0x09, 1}, 1},
    {"C.UTF-8", {0x09, 1}, 1},
    {"en_US.UTF-8", {0x09, 1}, 1},
    {"de_DE.UTF-8", {0x07, 1}, 2},
    {"fr", {0x0C, 1}, 3},
    {"zh_CN.UTF-8", {0x04, 2}, 6},
    {"zh_SG", {0x04, 4}, 6},
    {"zh_TW.UTF-8", {0x04, 1}, 7},
    {"zh_HK", {0x04, 3}, 7},
    {"zh", {0x04, 2}, 6},
    {"pt_BR.UTF-8", {0x16, 1}, 12},
    {"pt_PT", {0x16, 2}, 14},
    {"pt", {0x16, 2}, 14},
    {"hr_HR.UTF-8", {0x1A, 1}, 25},
    {"hr_BA", {0x1A, 4}, 25},
    {"sr_RS@latin", {0x1A, 2}, 28},
    {"sr_RS.UTF-8@latin", {0x1A, 2}, 28},
    {"sr_RS", {0x1A, 3}, 1},
    {"sr_BA@latin", {0x1A, 6}, 35},
    {"bs_BA.UTF-8", {0x1A, 5}, 35},
    {"he_IL.UTF-8", {0x0D, 1}, 36},
    {"ar_EG", {0x01, 1}, 37},
    {"th_TH", {0x1E, 1}, 38},
    {"nb_NO.UTF-8", {0x14, 1}, 20},
    {"ja_JP.eucJP", {0x11, 1}, 8},
    {"km_KH", {0x53, 1}, 33},
    {"el_GR", {0x08, 1}, 18},
    {"xx_YY", {0, 0}, 1},
    {"DE_de", {0x07, 1}, 2},
};

class LocaleLanguageIdsOf : public ::testing::TestWithParam<PosixLocale> {};

} // namespace

TEST_P(LocaleLanguageIdsOf, PosixLocaleMapsToLanguageIdentifiers)
{
    const PosixLocale& c = GetParam();
    const LanguageIds ids = LanguageIdsFromLocaleName(c.locale);
    EXPECT_EQ(ids, c.ids) << c.locale << ": " << ids.Primary << "/" << ids.Sub;
    // Feeds in the identifiers just computed, not those of the row, so this checks the two steps
    // chained; wrong identifiers can therefore fail both expectations.
    EXPECT_EQ(LanguageFromLangIds(ids.Primary, ids.Sub), c.language) << c.locale;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleLanguageIdsOf, ::testing::ValuesIn(kPosixLocales),
                         kestrova::test::RowNameBy(&PosixLocale::locale));

namespace {

// A null member means the variable is unset and "" means it is set but empty. The rows need both,
// since an empty variable has to be passed over like a missing one.
struct MessagesEnvironment {
    const char* name;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
};

// The order is LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and the first usable value wins. LANGUAGE is a
// colon-separated list of which the first entry that is not empty counts: "de:fr" gives "de" and
// ":fr_FR" gives "fr_FR". A list of nothing but empty entries, as in ":", is skipped, and with no
// value left the answer is "C".
const MessagesEnvironment kMessagesEnvironments[] = {
    {"LanguageFirst", "de:fr", "it_IT", "es_ES", "nl_NL", "de"},
    {"LanguageEmptyEntryFirst", ":fr_FR", nullptr, nullptr, nullptr, "fr_FR"},
    {"EmptyLanguageThenLcAll", "", "it_IT", "es_ES", "nl_NL", "it_IT"},
    {"EmptyLcAllThenLcMessages", nullptr, "", "es_ES", "nl_NL", "es_ES"},
    {"LangLast", nullptr, nullptr, nullptr, "nl_NL.UTF-8", "nl_NL.UTF-8"},
    {"NothingSet", nullptr, nullptr, nullptr, nullptr, "C"},
    {"NothingUsable", ":", nullptr, nullptr, "", "C"},
};

class LocaleLanguageIdsMessages : public ::testing::TestWithParam<MessagesEnvironment> {};

} // namespace

TEST_P(LocaleLanguageIdsMessages, LocaleComesFromTheEnvironmentInItsOrder)
{
    const MessagesEnvironment& c = GetParam();
    kestrova::test::ScopedEnvironment environment;
    const std::pair<const char*, const char*> variables[] = {
        {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    // Variables without a value are unset explicitly; otherwise the locale of whoever runs the
    // tests would leak into the rows that expect a later variable or "C".
    for (const auto& [name, value] : variables) {
        if (value)
            environment.Set(name, value);
        else
            environment.Unset(name);
    }
    EXPECT_EQ(UserInterfaceLocaleName(), c.expected);
    // 99 is no identifier in the tables above, so a call that left its outputs untouched would
    // show up as a mismatch.
    std::uint32_t primary = 99, sub = 99;
    GetUILanguageIds(primary, sub);
    EXPECT_EQ(LanguageIds({primary, sub}), LanguageIdsFromLocaleName(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Environments, LocaleLanguageIdsMessages, ::testing::ValuesIn(kMessagesEnvironments),
                         kestrova::test::RowName());

// Supplies the three inputs of the choice: facts about the system passed as an argument, font
// files in a folder under the test root, and registry values. A test can change one of them and
// leave the others as they are.
class LanguageChoiceWithSettingsTest : public ::testing::Test {
protected:
    // The tests use 6 for a system before NT 6.0, where fonts and the stored language count, and
    // 12 for a later one, where they do not.
    static constexpr std::int32_t kWindowsXp = 6;
    static constexpr std::int32_t kWindows7 = 12;

    // The user interface is English unless a test says otherwise. The fonts folder is handed over
    // as a function that owns a copy of the path, with its closing slash, so the facts stay valid
    // after this call. The folder need not exist yet.
    LanguageFacts Facts(std::int32_t osCode, std::uint32_t primary = 0x09, std::uint32_t sub = 1) const
    {
        const std::string fonts = (root_.Base() / "fonts").string() + "/";
        return {osCode, primary, sub, [fonts] { return fonts; }};
    }
    // The content is no real font: the presence of the file is what makes a language usable.
    // Repeated calls are fine, as create_directories accepts an existing folder.
    void AddFont(const char* name) const
    {
        std::filesystem::create_directories(root_.Base() / "fonts");
        std::ofstream(root_.Base() / "fonts" / name) << "font";
    }
    // Replaces the whole list under "Tahoma"; items have the form "FILE,Face name". A failing
    // ASSERT here leaves this helper but not the calling test, which would go on without the link.
    void SetFontLink(const std::vector<std::string>& items) const
    {
        RegKey key;
        ASSERT_EQ(key.Create(RegRoot::LocalMachine,
                             "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
                             RegAccess::AllAccess),
                  ERROR_SUCCESS);
        ASSERT_EQ(key.SetMultiString("Tahoma", items), ERROR_SUCCESS);
    }
    // Creates the key when it is missing, so calling this makes UserKeyExists true from then on.
    // It uses EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    RegKey UserKey() const
    {
        RegKey key;
        EXPECT_EQ(key.Create(RegRoot::CurrentUser, ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
        return key;
    }
    // Opens instead of creating, so the question does not bring about its own answer.
    bool UserKeyExists() const
    {
        RegKey key;
        return key.Open(RegRoot::CurrentUser, ProductKey, RegAccess::Read) == ERROR_SUCCESS;
    }

    kestrova::test::TestRoot root_;
};

TEST_F(LanguageChoiceWithSettingsTest, UsableLanguagesDependOnSystemAndFonts)
{
    // No font has been added yet, so on the later system all 38 languages must be usable without a
    // look at the fonts.
    for (int number = 1; number <= 38; ++number)
        EXPECT_TRUE(IsLanguageUsable(number, Facts(kWindows7))) << number;
    EXPECT_FALSE(IsLanguageUsable(0, Facts(kWindows7)));
    EXPECT_FALSE(IsLanguageUsable(39, Facts(kWindows7)));

    // Before NT 6.0 the scripts that need their own fonts need them installed.
    const LanguageFacts xp = Facts(kWindowsXp);
    EXPECT_TRUE(IsLanguageUsable(2, xp));
    for (int number : {6, 7, 8, 9, 36, 37, 38})
        EXPECT_FALSE(IsLanguageUsable(number, xp)) << number;
    // ...unless the user interface is in that language.
    EXPECT_TRUE(IsLanguageUsable(8, Facts(kWindowsXp, 0x11, 1)));
    // {0x04, 3} matches language 7 in the table above, and that match replaces the font check.
    EXPECT_TRUE(IsLanguageUsable(7, Facts(kWindowsXp, 0x04, 3)));

    SetFontLink({"MSGOTHIC.TTC,MS UI Gothic", "SIMSUN.TTC,SimSun"});
    EXPECT_FALSE(IsLanguageUsable(8, xp)); // named, but not in the fonts folder
    // The link says MSGOTHIC.TTC and the file is msgothic.ttc, so the two names must be compared
    // without regard to case.
    AddFont("msgothic.ttc");
    AddFont("gulim.ttc"); // present, but not named in the font link
    EXPECT_TRUE(IsLanguageUsable(8, xp));
    EXPECT_FALSE(IsLanguageUsable(9, xp));
    // The reverse of gulim.ttc: simsun.ttc is named in the link, but its file is missing.
    EXPECT_FALSE(IsLanguageUsable(6, xp));

    // Languages 36, 37 and 38 need just their file in the folder; no font link names rod.ttf,
    // upcll.ttf or trado.ttf.
    AddFont("rod.ttf");
    AddFont("upcll.ttf");
    EXPECT_TRUE(IsLanguageUsable(36, xp));
    EXPECT_TRUE(IsLanguageUsable(38, xp));
    EXPECT_FALSE(IsLanguageUsable(37, xp));
    AddFont("trado.ttf");
    EXPECT_TRUE(IsLanguageUsable(37, xp));
}

TEST_F(LanguageChoiceWithSettingsTest, StoredLanguageCountsOnlyBeforeNt6WhenUserSet)
{
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindows7)), 1);
    EXPECT_TRUE(UserKeyExists()); // created even though nothing was written
    EXPECT_FALSE(UserKey().ValueExists("Language"));
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 1);

    UserKey().SetDword("Language", 2);
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 1);          // without "LanguageUserSet"
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x0C, 1)), 3); // ...the UI language
    // The mere existence of this value makes the stored language count, so the same call that gave
    // 1 above now gives 2.
    UserKey().SetString("LanguageUserSet", "");                      // any type, any content
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 2);
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindows7)), 1); // ignored on NT 6.0 and later
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindows7, 0x0C, 1)), 3);

    // Japanese only with its font linked and present.
    UserKey().SetDword("Language", 8);
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 1);
    SetFontLink({"MSGOTHIC.TTC,MS UI Gothic"});
    // The link alone is not enough; the file has to be there as well.
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 1);
    AddFont("msgothic.ttc");
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp)), 8);

    // Numbers no language has, and values that hold no number, give English.
    UserKey().SetDword("Language", 99);
    // The user interface is German here, which would give 2. The answer 1 shows that a stored
    // value, even an unusable one, displaces the user interface language instead of falling back
    // to it.
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x07, 1)), 1);
    UserKey().SetString("Language", "2");
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x07, 1)), 1);
    UserKey().DeleteValue("Language");
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x07, 1)), 2); // no stored value: the UI language
}

TEST_F(LanguageChoiceWithSettingsTest, UnusableUserInterfaceLanguageGivesEnglish)
{
    // Hebrew user interface identifiers always make Hebrew usable; a
    // candidate that cannot be shown falls back to English before the
    // settings are read.
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x0D, 1)), 36);
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindowsXp, 0x04, 5)), 1); // simplified Chinese, not matching
    // The same unmatched identifiers keep language 6 on the later system, where no font is needed.
    EXPECT_EQ(ChooseLanguage(false, Facts(kWindows7, 0x04, 5)), 6);
}

TEST_F(LanguageChoiceWithSettingsTest, WriteBackStoresTheResult)
{
    std::uint32_t stored = 0;
    EXPECT_EQ(ChooseLanguage(true, Facts(kWindows7, 0x10, 1)), 5);
    ASSERT_EQ(UserKey().QueryDword("Language", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, 5u);
    UserKey().SetString("LanguageUserSet", "yes");
    // The German user interface would give 2, but the 5 written above now counts because
    // "LanguageUserSet" exists and the system is before NT 6.0. Writing back then stores 5 again.
    EXPECT_EQ(ChooseLanguage(true, Facts(kWindowsXp, 0x07, 1)), 5);
    ASSERT_EQ(UserKey().QueryDword("Language", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, 5u);
}

TEST_F(LanguageChoiceWithSettingsTest, GlobalsFollowTheChosenLanguage)
{
    // These globals are shared by the whole test process. The initializers copy them when the
    // object is made and the destructor puts them back however the test ends, so later tests see
    // the old values.
    struct Saved {
        std::int32_t os = OsVersionCode;
        std::uint32_t primary = UILanguageId, sub = UISubLanguageId;
        std::int32_t number = LanguageNumber;
        bool cjk = LanguageIsCjk, matches = LanguageMatchesUI, rtl = LanguageIsRightToLeft;
        ~Saved()
        {
            OsVersionCode = os;
            UILanguageId = primary;
            UISubLanguageId = sub;
            LanguageNumber = number;
            LanguageIsCjk = cjk;
            LanguageMatchesUI = matches;
            LanguageIsRightToLeft = rtl;
        }
    } saved;
    struct Case {
        std::uint32_t primary, sub;
        int number;
        bool cjk, matches, rtl;
    };
    // {0x04, 5} keeps the flags apart: CJK is true although the language does not match. {0x33, 1}
    // has no language and gives English, unmatched.
    const Case cases[] = {
        {0x09, 1, 1, false, true, false}, {0x0D, 1, 36, false, true, true}, {0x01, 1, 37, false, true, true},
        {0x11, 1, 8, true, true, false},  {0x04, 5, 6, true, false, false}, {0x33, 1, 1, false, false, false},
    };
    // With the later system neither fonts nor a stored language count, so the number follows from
    // the identifiers alone.
    OsVersionCode = kWindows7;
    for (const auto& c : cases) {
        UILanguageId = c.primary;
        UISubLanguageId = c.sub;
        // Has to run before the checks below, which read the globals this call fills from the
        // identifiers just assigned.
        EXPECT_EQ(InitLanguageGlobals(), c.number);
        EXPECT_EQ(LanguageNumber, c.number);
        EXPECT_EQ(LanguageIsCjk, c.cjk) << c.number;
        EXPECT_EQ(LanguageMatchesUI, c.matches) << c.number;
        EXPECT_EQ(LanguageIsRightToLeft, c.rtl) << c.number;
    }
}

} // namespace
