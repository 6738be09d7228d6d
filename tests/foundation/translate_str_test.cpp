// Look-ups of the translator on small tables built byte by byte.

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/translate_str.h"
#include "translation_test_tables.h"
#include "support/row_name.h"

namespace {

using foundation::TranslationLayout;
using foundation::TTranslateStr;
using kestrova::test::BuildTestTable;
using kestrova::test::TestRow;
using kestrova::test::TestText;

constexpr int kEnglish = 1;
constexpr int kGerman = 2;
constexpr int kItalian = 5;

// The raw text keeps its quotes, since stripping them is the translator's work under test; nullopt
// leaves the text without a layout.
TestText T(std::u16string raw) { return {std::move(raw), std::nullopt}; }

// Each row serves a rule tested below. Order counts: of the two DUPLICATE records the first must
// win, and the section lists are expected in table order. TFRMROTATEX is there to show that a
// longer section name does not match TFRMROTATE. A number in the last place is the record's key
// index; 0 and 0xFFFF make a text that cannot be reached.
std::vector<TestRow> SampleRows()
{
    return {
        {"TFRMMAIN.IDS_PAGES", {{kEnglish, T(u"\"Pages\"")}, {kItalian, T(u"\"Pagine\"")}}, {}},
        {"TFRMMAIN.MNUEDIT.CAPTION", {{kEnglish, T(u"\"&Edit\"")}}, {}},
        {"DUPLICATE", {{kEnglish, T(u"\"first\"")}}, {}},
        {"DUPLICATE", {{kEnglish, T(u"\"second\"")}, {kItalian, T(u"\"secondo\"")}}, {}},
        {"ONLY.GERMAN", {{kGerman, T(u"\"nur deutsch\"")}}, {}},
        {"UNQUOTED", {{kEnglish, T(u"plain")}}, {}},
        {"EMPTY.QUOTED", {{kEnglish, T(u"\"\"")}}, {}},
        {"EMPTY.RAW", {{kEnglish, T(u"")}}, {}},
        {"DOUBLED.QUOTES", {{kEnglish, T(u"\"say \"\"hi\"\" twice\"")}}, {}},
        {"TFRMROTATE.CBOXDIRECTION.ITEMS", {{kEnglish, T(u"\"Clockwise\",\"Counterclockwise\",\"Invert\"")}}, {}},
        {"UNCLOSED", {{kEnglish, T(u"\"no end")}}, {}},
        {"NON.ASCII", {{kEnglish, T(u"\"Öffnen ﷽ 開く\"")}}, {}},
        {"INDEX.ZERO", {{kEnglish, T(u"\"unreachable\"")}}, 0},
        {"INDEX.FFFF", {{kEnglish, T(u"\"unreachable\"")}}, 0xFFFF},
        {"LAYOUT", {{kEnglish, {u"\"Thank You\"", TranslationLayout{0, 0, 0, 0, 0, -1}}}}, {}},
        {"TFRMROTATE.CAPTION", {{kEnglish, T(u"\"Rotate Pages\"")}}, {}},
        {"TFRMROTATE.LBLRANGEFROM.CAPTION", {{kEnglish, T(u"\"from:\"")}}, {}},
        {"TFRMROTATE.LBLRANGEFROM.HINT", {{kEnglish, T(u"\"first page\"")}}, {}},
        {"TFRMROTATE.IDS_1", {{kEnglish, T(u"\"message\"")}}, {}},
        {"TFRMROTATEX.OTHER.CAPTION", {{kEnglish, T(u"\"other form\"")}}, {}},
        {"TFRMMAIN.SAVEDIALOG.TITLE", {{kEnglish, T(u"\"Save PDF document as...\"")}}, {}},
        {"IDS_OK", {{kEnglish, T(u"\"OK\"")}}, {}},
    };
}

// Hands back the same translator, so a call can be chained to it. Several callers pass a table
// that dies at the end of the statement, so later look-ups rely on the translator not reading from
// it any more.
TTranslateStr& Loaded(TTranslateStr& translator, const std::vector<std::byte>& table)
{
    translator.LoadTranslations(table);
    return translator;
}

struct LookupCase {
    const char* key;
    int language;
    const char16_t* expected;
};

TEST(TranslateStrTest, FindTranslationFollowsTheLookupRules)
{
    const auto table = BuildTestTable(SampleRows());
    // The quotes decide what comes back. A single quoted item loses its outer quotes and has
    // doubled ones halved, so "say ""hi"" twice" gives say "hi" twice. A list of several items is
    // returned raw, quotes included, so the items stay apart. A text that does not begin with a
    // quote gives an empty result, just as an unknown key does.
    const LookupCase cases[] = {
        {"TFRMMAIN.IDS_PAGES", kItalian, u"Pagine"},
        {"tfrmmain.ids_pages", kItalian, u"Pagine"}, // keys are case-blind
        {"TfrmMain.Ids_Pages", kEnglish, u"Pages"},
        {"TFRMMAIN.IDS_PAGES", kGerman, u"Pages"}, // missing text: English
        {"ONLY.GERMAN", kItalian, u""},            // missing in English as well
        {"ONLY.GERMAN", kGerman, u"nur deutsch"},
        {"DUPLICATE", kEnglish, u"first"}, // first record wins
        {"DUPLICATE", kItalian, u"first"}, // ...also for its fallback
        {"UNQUOTED", kEnglish, u""},
        {"EMPTY.QUOTED", kEnglish, u""},
        {"EMPTY.RAW", kEnglish, u""},
        {"DOUBLED.QUOTES", kEnglish, u"say \"hi\" twice"},
        {"TFRMROTATE.CBOXDIRECTION.ITEMS", kEnglish, u"\"Clockwise\",\"Counterclockwise\",\"Invert\""},
        {"UNCLOSED", kEnglish, u"no end"},
        {"NON.ASCII", kEnglish, u"Öffnen ﷽ 開く"},
        {"INDEX.ZERO", kEnglish, u""},
        {"INDEX.FFFF", kEnglish, u""},
        {"NOT.IN.TABLE", kEnglish, u""},
        {"", kEnglish, u""},
        {"TFRMMAIN.IDS_PAGES ", kEnglish, u""}, // keys match exactly
        {"TFRMMAIN.IDS_PAGÉS", kEnglish, u""},
        {"LAYOUT", kEnglish, u"Thank You"},
    };
    for (const auto& c : cases) {
        TTranslateStr translator;
        // SetLanguage has to follow the loading, which sets the language back to 1.
        Loaded(translator, table).SetLanguage(c.language);
        EXPECT_EQ(translator.FindTranslation(QString::fromUtf8(c.key)), QString::fromStdU16String(c.expected))
            << c.key << " in language " << c.language;
    }
}

// The layout is state left by the last look-up: a text with one sets it, and a text without one
// clears it, so a caller must read it before the next look-up.
TEST(TranslateStrTest, RemembersTheLayoutOfTheLastTextFound)
{
    TTranslateStr translator;
    Loaded(translator, BuildTestTable(SampleRows()));
    EXPECT_FALSE(translator.HasLayout());
    translator.FindTranslation("layout");
    ASSERT_TRUE(translator.HasLayout());
    // A stored 0 is a value; an unset entry would give an empty optional.
    EXPECT_EQ(translator.LayoutValue(foundation::kLayoutMode), 0);
    EXPECT_EQ(translator.LayoutValue(foundation::kLayoutFontSize), -1);
    translator.FindTranslation("IDS_OK");
    EXPECT_FALSE(translator.HasLayout());
    EXPECT_FALSE(translator.LayoutValue(foundation::kLayoutFontSize).has_value());
    translator.FindTranslation("layout");
    translator.ClearLayout();
    EXPECT_FALSE(translator.HasLayout());
}

TEST(TranslateStrTest, WithoutTableEveryLookupIsEmpty)
{
    TTranslateStr translator;
    // Qt counts null and empty strings as equal, so these checks accept either.
    EXPECT_EQ(translator.FindTranslation("IDS_OK"), QString());
    EXPECT_EQ(translator.TranslateKey("IDS_OK"), QString());
    EXPECT_EQ(translator.Language(), 1);
}

namespace {

struct RequestedLanguage {
    const char* name;
    std::uint32_t languages;
    int requested;
    int expected;
};

// The limit comes from the loaded table: 40 is taken from a table of 40, while 39 of 38 falls to
// 1. There is an upper end as well, since 41 is refused even where the table claims 41 languages.
const RequestedLanguage kRequestedLanguages[] = {{"TheFirst", 38, 1, 1},           {"TheLast", 38, 38, 38},
                                                 {"OneBeyondTheLast", 38, 39, 1},  {"Zero", 38, 0, 1},
                                                 {"Negative", 38, -3, 1},          {"TheLastOfForty", 40, 40, 40},
                                                 {"OneBeyondFortyOne", 41, 41, 1}, {"OneBeyondFive", 5, 6, 1}};

class TranslateStrSetLanguage : public ::testing::TestWithParam<RequestedLanguage> {};

} // namespace

TEST_P(TranslateStrSetLanguage, AcceptsOnlyTheTablesLanguages)
{
    const RequestedLanguage& c = GetParam();
    TTranslateStr translator;
    translator.LoadTranslations(BuildTestTable(SampleRows(), c.languages));
    translator.SetLanguage(c.requested);
    EXPECT_EQ(translator.Language(), c.expected) << c.requested << " of " << c.languages;
}

INSTANTIATE_TEST_SUITE_P(Requests, TranslateStrSetLanguage, ::testing::ValuesIn(kRequestedLanguages),
                         kestrova::test::RowName());

TEST(TranslateStrTest, LoadingAgainResetsLanguageButKeepsScreenResolution)
{
    TTranslateStr translator;
    translator.SetScreenDpi(120);
    Loaded(translator, BuildTestTable(SampleRows())).SetLanguage(kItalian);
    translator.LoadTranslations(BuildTestTable(SampleRows()));
    EXPECT_EQ(translator.Language(), 1);
    EXPECT_EQ(translator.ScreenDpi(), 120);
    EXPECT_EQ(translator.Header()[foundation::kHeaderLanguageCount], 38u);
}

TEST(TranslateStrTest, TranslateKeyMapsTheSectionThroughAliases)
{
    TTranslateStr translator;
    Loaded(translator, BuildTestTable(SampleRows()));
    // The first name is the section in the table, the second the one used in keys:
    // TKSTVReader.SaveDialog.Title is looked up as TfrmMain.SaveDialog.Title.
    translator.AddSectionAlias("TfrmMain", "TKSTVReader");
    translator.AddSectionAlias("TfrmOther", "TKSTVReader"); // only the first alias maps keys
    translator.AddSectionAlias("TfrmRotate", "TFRMROTATE"); // same name: ignored
    EXPECT_EQ(translator.TranslateKey("TKSTVReader.SaveDialog.Title"), QString("Save PDF document as..."));
    EXPECT_EQ(translator.TranslateKey("tkstvreader.ids_pages"), QString("Pages"));
    EXPECT_EQ(translator.TranslateKey("TfrmRotate.Caption"), QString("Rotate Pages"));
    EXPECT_EQ(translator.TranslateKey("IDS_OK"), QString("OK"));
    // Only the section before the first point is mapped.
    EXPECT_EQ(translator.TranslateKey("X.TKSTVReader.SaveDialog.Title"), QString());
    // FindTranslation takes the key as it is.
    EXPECT_EQ(translator.FindTranslation("TKSTVReader.SaveDialog.Title"), QString());

    QStringList sections;
    translator.GetSectionAliases("TKSTVReader", sections);
    // The asked name comes first, in upper case, then the sections in the order they were added.
    // TfrmOther is listed although no key is mapped to it.
    EXPECT_EQ(sections, (QStringList{"TKSTVREADER", "TfrmMain", "TfrmOther"}));
    translator.GetSectionAliases("TfrmRotate", sections);
    EXPECT_EQ(sections, QStringList{"TFRMROTATE"});
}

TEST(TranslateStrTest, ListsTheKeysOfASectionAndTheirProperties)
{
    TTranslateStr translator;
    Loaded(translator, BuildTestTable(SampleRows()));
    QStringList remainders;
    QStringList components;
    // Remainders are what follows the section and its point. Components begin with the section
    // itself and then name each part before a further point once: LBLRANGEFROM has two keys but
    // one entry, while CAPTION and IDS_1 have no second point and add none.
    translator.ListSectionKeys("TfrmRotate", remainders, components);
    EXPECT_EQ(remainders,
              (QStringList{"CBOXDIRECTION.ITEMS", "CAPTION", "LBLRANGEFROM.CAPTION", "LBLRANGEFROM.HINT", "IDS_1"}));
    EXPECT_EQ(components, (QStringList{"TFRMROTATE", "CBOXDIRECTION", "LBLRANGEFROM"}));

    QStringList properties;
    translator.ListSubKeys(remainders, "lblRangeFrom", properties);
    EXPECT_EQ(properties, (QStringList{"CAPTION", "HINT"}));
    // LBLRANGE is only the beginning of LBLRANGEFROM; a component must match up to the point.
    translator.ListSubKeys(remainders, "LBLRANGE", properties);
    EXPECT_TRUE(properties.isEmpty());

    translator.ListSectionKeys("NOSUCHFORM", remainders, components);
    EXPECT_TRUE(remainders.isEmpty());
    EXPECT_TRUE(components.isEmpty());

    // Duplicate records are listed as often as they occur.
    translator.ListSectionKeys("TFRMMAIN", remainders, components);
    EXPECT_EQ(remainders, (QStringList{"IDS_PAGES", "MNUEDIT.CAPTION", "SAVEDIALOG.TITLE"}));
    EXPECT_EQ(components, (QStringList{"TFRMMAIN", "MNUEDIT", "SAVEDIALOG"}));
}

namespace {

struct LayoutStep {
    const char* name;
    int current;
    std::optional<std::int32_t> value;
    double factor;
    bool absolute;
    std::optional<int> expected;
};

// A relative step is added first and the sum is then scaled: (8 - 1) * 0.95 = 6.65 gives 6,
// whereas scaling the step alone would give 7.05 and so 7. An absolute value replaces the current
// one and is scaled too: 25 * 0.95 = 23.75 gives 23.
const LayoutStep kLayoutSteps[] = {
    {"RelativeFontStepAt96Dpi", 8, -1, 1.0, false, 7},     // relative font step at 96 dpi
    {"RelativeFontStepAbove96Dpi", 8, -1, 0.95, false, 6}, // ...and above 96 dpi: 6.65 truncated
    {"ZeroIsNoChange", 8, 0, 1.0, false, {}},              // 0 is no change
    {"Unset", 8, {}, 1.0, false, {}},                      // unset
    {"Absolute", 10, 25, 1.0, true, 25},                   // absolute
    {"AbsoluteAbove96Dpi", 10, 25, 0.95, true, 23},        // 23.75 truncated
    {"BelowZeroLeftAlone", 5, -6, 1.0, false, {}},         // below zero: left alone
    {"ZeroIsSet", 5, -5, 1.0, false, 0},                   // zero is set
    {"RelativeStepOfTwenty", 100, -20, 1.0, false, 80},
};

class TranslateStrLayoutResult : public ::testing::TestWithParam<LayoutStep> {};

} // namespace

TEST_P(TranslateStrLayoutResult, Arithmetic)
{
    const LayoutStep& c = GetParam();
    EXPECT_EQ(foundation::LayoutResult(c.current, c.value, c.factor, c.absolute), c.expected)
        << c.current << " " << c.value.value_or(0) << " " << c.factor;
}

INSTANTIATE_TEST_SUITE_P(Steps, TranslateStrLayoutResult, ::testing::ValuesIn(kLayoutSteps), kestrova::test::RowName());

// Every cut of a table, and every single damaged byte of it, is read without
// a read past its end (the sanitizer build checks that) and without a crash.
TEST(TranslateStrTest, DamagedTablesAreReadWithinTheirBounds)
{
    const auto table = BuildTestTable(SampleRows());
    // The keys lead down different paths: a fallback, a layout, duplicate records, an unclosed
    // text and a key that is missing.
    const QString keys[] = {"TFRMMAIN.IDS_PAGES", "LAYOUT", "IDS_OK", "DUPLICATE", "UNCLOSED", "NOT.THERE"};
    TTranslateStr translator;
    for (std::size_t size = 0; size <= table.size(); ++size) {
        translator.LoadTranslations(std::span(table).first(size));
        // Repeated after each load, which resets it. Italian makes the keys without an Italian
        // text go on to the English one, so both entries are read.
        translator.SetLanguage(kItalian);
        for (const QString& key : keys)
            translator.FindTranslation(key);
        QStringList remainders, components;
        translator.ListSectionKeys("TFRMMAIN", remainders, components);
    }
    for (std::size_t at = 0; at < table.size(); ++at) {
        for (std::byte value : {std::byte{0x00}, std::byte{0xFF}, std::byte{0xFC}, std::byte{0xFD}}) {
            auto damaged = table;
            damaged[at] = value;
            translator.LoadTranslations(damaged);
            translator.SetLanguage(kItalian);
            for (const QString& key : keys)
                translator.FindTranslation(key);
        }
    }
}

TEST(TranslateStrTest, TruncatedTablesLoseOnlyWhatIsCut)
{
    const std::vector<TestRow> rows = {
        {"FIRST", {{kEnglish, T(u"\"one\"")}}, {}},
        {"LAST", {{kEnglish, T(u"\"x\"")}}, {}}, // short final text: no room for a marker
    };
    const auto table = BuildTestTable(rows);
    TTranslateStr translator;
    translator.LoadTranslations(table);
    EXPECT_EQ(translator.FindTranslation("LAST"), QString("x"));
    EXPECT_FALSE(translator.HasLayout());

    // Cutting the closing quote and terminator of the last text.
    translator.LoadTranslations(std::span(table).first(table.size() - 4));
    EXPECT_EQ(translator.FindTranslation("FIRST"), QString("one"));
    EXPECT_EQ(translator.FindTranslation("LAST"), QString("x")); // unclosed text runs to the end

    // The header's total size bounds the table even when more bytes follow.
    auto shortened = table;
    // The word at offset 4 holds the total size. The last text, a quote, x, a quote and the
    // terminator, takes 4 * 2 = 8 bytes, so taking 8 off leaves it wholly outside.
    kestrova::test::PutWord(shortened, 4, static_cast<std::uint32_t>(table.size() - 8));
    translator.LoadTranslations(shortened);
    EXPECT_EQ(translator.FindTranslation("FIRST"), QString("one"));
    EXPECT_EQ(translator.FindTranslation("LAST"), QString());

    // A header alone, or less, holds nothing.
    translator.LoadTranslations(std::span(table).first(32));
    // The header takes 32 bytes, so no key record is left; 31 cut into the header itself.
    EXPECT_EQ(translator.FindTranslation("FIRST"), QString());
    translator.LoadTranslations(std::span(table).first(31));
    EXPECT_EQ(translator.FindTranslation("FIRST"), QString());
}

TEST(TranslateStrTest, OffsetsOutsideTheTableGiveEmptyTexts)
{
    auto table = BuildTestTable({{"KEY", {{kEnglish, T(u"\"text\"")}, {kGerman, T(u"\"Text\"")}}, {}}});
    // The pointers follow the 32-byte header, the only key record, which is 2 + 1 + 3 + 4 bytes
    // with the length byte and the three letters of KEY, and one byte more: 43 in all.
    const std::uint32_t pointers = 32 + 2 + 1 + 3 + 4 + 1;
    TTranslateStr translator;
    kestrova::test::PutWord(table, pointers + 4, 0xFFFFFFF0u); // German entry far outside
    translator.LoadTranslations(table);
    translator.SetLanguage(kGerman);
    EXPECT_EQ(translator.FindTranslation("KEY"), QString("text")); // read as missing: English
    // An offset equal to the table size is the first one outside. The next load resets the
    // language to 1, so this entry is read directly and there is no other text to fall back on.
    kestrova::test::PutWord(table, pointers, static_cast<std::uint32_t>(table.size()));
    translator.LoadTranslations(table);
    EXPECT_EQ(translator.FindTranslation("KEY"), QString());

    // A key index beyond the key count points outside the pointer table.
    auto badIndex = BuildTestTable({{"KEY", {{kEnglish, T(u"\"text\"")}}, 40000}});
    translator.LoadTranslations(badIndex);
    EXPECT_EQ(translator.FindTranslation("KEY"), QString());
}

TEST(TranslateStrTest, KeyRecordsRunningPastTheKeyAreaAreNotRead)
{
    auto table = BuildTestTable({{"AB", {{kEnglish, T(u"\"ab\"")}}, {}}, {"CD", {{kEnglish, T(u"\"cd\"")}}, {}}});
    TTranslateStr translator;
    // The second record claims a key of 200 bytes.
    const std::size_t secondLength = 32 + (2 + 1 + 2 + 4) + 2;
    // Stops the test if the table is laid out otherwise, before a wrong byte is changed.
    ASSERT_EQ(table[secondLength], std::byte{2});
    table[secondLength] = std::byte{200};
    translator.LoadTranslations(table);
    // The record before the damaged one is still found, since reading stops only where a key no
    // longer fits.
    EXPECT_EQ(translator.FindTranslation("AB"), QString("ab"));
    EXPECT_EQ(translator.FindTranslation("CD"), QString());
}

} // namespace
