// The translations of the shipped source tables keep what the programs rely
// on in the English texts, and the check finds what a translation loses.

#include "test_paths.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Runs the check; true when it found no fault.
bool Check(const std::string& arguments, bool quiet)
{
    // Output is hidden for the made-up rows, where faults are expected, and shown for the shipped
    // tables, where it is needed to find the fault.
    const std::string command = Quoted(KESTROVA_PYTHON) + " " +
                                Quoted(fs::path(KESTROVA_TRANSLATIONS_DIR) / "check_tables.py") + " " + arguments +
                                (quiet ? " >/dev/null 2>&1" : "");
    // A missing interpreter or script also gives false, so the cases that expect true are what
    // proves that the script runs at all.
    return std::system(command.c_str()) == 0;
}

TEST(TranslationCheckTest, ShippedTablesKeepTheEnglishShape)
{
    const fs::path dir = KESTROVA_TRANSLATIONS_DIR;
    // The utility's, the uninstaller's and the shared texts are complete; each
    // of the reader's rows is complete or waits in English only.
    EXPECT_TRUE(Check("--complete " + Quoted(dir / "utility.tsv") + " --complete " + Quoted(dir / "uninstall.tsv") +
                          " --complete " + Quoted(dir / "common.tsv") + " " + Quoted(dir / "reader.tsv"),
                      false));
}

// Row and EveryLanguage make one line of a source, CheckRows joins lines and adds an optional file
// of groups, and CheckRow puts the column names on top and runs the script. Each check writes
// source.tsv anew, so a test may run many of them one after the other.
class CheckCasesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A random name keeps test processes that run at the same time out of each other's folder.
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("kestrova-check-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A source with one row: English, then the other languages in order.
    bool CheckRow(const std::string& row, const std::string& options)
    {
        const fs::path tsv = dir_ / "source.tsv";
        // The column names are KEY and 38 languages. The stream is unnamed and closes with the
        // statement, so the file is complete before the script opens it.
        std::ofstream(tsv, std::ios::binary) << "KEY\tEN\tGR\tFR\tSP\tIT\tZH\tCH\tJP\tKR\tNL\tRU\tPT\tSE\tPP\tCS\tDA"
                                                "\tFI\tGK\tHU\tNO\tPL\tTR\tSL\tSK\tHR\tRO\tBG\tSR\tLT\tLV\tET\tUK\tKM"
                                                "\tID\tBS\tIL\tAR\tTH\n"
                                             << row << "\n";
        return Check(options + " " + Quoted(tsv), true);
    }

    // A row with English and the texts of a few languages, the others empty.
    static std::string Row(const std::string& key, const std::string& english,
                           const std::map<std::string, std::string>& texts)
    {
        // Must list the languages in the order of the column names in CheckRow, without EN: a text
        // goes to its column by position alone. A code in texts that is not listed here is left
        // out without notice.
        static const char* const kCodes[] = {"GR", "FR", "SP", "IT", "ZH", "CH", "JP", "KR", "NL", "RU",
                                             "PT", "SE", "PP", "CS", "DA", "FI", "GK", "HU", "NO", "PL",
                                             "TR", "SL", "SK", "HR", "RO", "BG", "SR", "LT", "LV", "ET",
                                             "UK", "KM", "ID", "BS", "IL", "AR", "TH"};
        std::string row = key + "\t" + english;
        for (const char* code : kCodes) {
            const auto text = texts.find(code);
            // A missing text still gets its tab, so the ones after it stay in their columns: with
            // FR alone the row has an empty GR field, the French text and 35 empty fields.
            row += "\t" + (text == texts.end() ? std::string() : text->second);
        }
        return row;
    }

    // A source with several rows, checked with a file of groups when given.
    bool CheckRows(const std::vector<std::string>& rows, const std::string& groups)
    {
        std::string source;
        for (const std::string& row : rows)
            source += (source.empty() ? "" : "\n") + row;
        // The lines made by Row leave languages empty, which the check refuses without this
        // option.
        std::string options = "--allow-partial";
        if (!groups.empty()) {
            const fs::path file = dir_ / "groups.tsv";
            std::ofstream(file, std::ios::binary) << groups << "\n";
            options += " --groups " + Quoted(file);
        }
        return CheckRow(source, options);
    }

    static std::string EveryLanguage(const std::string& english, const std::string& other)
    {
        std::string row = "K\t" + english;
        // English is language 1 and already in the row, so 2 to 38 adds 37 copies.
        for (int language = 2; language <= 38; ++language)
            row += "\t" + other;
        return row;
    }

    fs::path dir_;
};

namespace {

struct TranslationLoss {
    const char* name;
    const char* english;
    const char* translated;
    bool kept;
};

// Raw strings keep the quotes that belong to the stored text. In the line break row \n therefore
// stays a backslash and an n, which also keeps the row on one line of the file. Where the text
// itself has a parenthesis followed by a quote, the delimiter t is needed, or the literal would
// end there.
const TranslationLoss kTranslationLosses[] = {
    {"AcceleratorKept", R"("&Save")", R"("&Speichern")", true},
    {"AcceleratorInParentheses", R"("&Save")", R"t("保存(&S)")t", true},
    {"AcceleratorLost", R"("&Save")", R"("Speichern")", false},            // accelerator lost
    {"APrintedAmpersand", R"("Black & White")", R"("Schwarzweiß")", true}, // a printed ampersand
    {"PlaceholdersKept", R"("Page %d of %s")", R"("Seite %d von %s")", true},
    {"PlaceholderLost", R"("Page %d of %s")", R"("Seite %d von")", false}, // placeholder lost
    {"PlaceholderOfAnotherKind", R"("Page %d")", R"("Seite %s")", false},  // placeholder of another kind
    {"NumberedPlaceholder", R"("%1 pages")", R"("%1 Seiten")", true},
    {"FileNameKept", R"("FILENAME exists")", R"("FILENAME existiert")", true},
    {"FileNameLost", R"("FILENAME exists")", R"("Die Datei existiert")", false},
    {"TrailingBlankKept", R"("Orientation ")", R"("Ausrichtung ")", true},
    {"TrailingBlankLost", R"("Orientation ")", R"("Ausrichtung")", false}, // trailing blank lost
    {"BlankAddedInFront", R"("Name")", R"(" Name")", false},               // blank added in front
    {"LineBreakLost", R"("a\nb")", R"("a b")", false},                     // line break lost
    {"ListItemsKept", R"("All","Pages")", R"("Alle","Seiten")", true},
    {"ListItemLost", R"("All","Pages")", R"("Alle")", false},                     // list item lost
    {"APercentSignNotAPlaceholder", R"("Scale %:")", R"("Skalierung %:")", true}, // not a placeholder
    {"BlankText", R"("Help")", R"(" ")", false},                                  // blank text
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CheckCasesLoss : public CheckCasesTest, public ::testing::WithParamInterface<TranslationLoss> {};

} // namespace

TEST_P(CheckCasesLoss, IsFound)
{
    const TranslationLoss& c = GetParam();
    // The translation lands in the second language column, GR; the columns after it are not
    // written at all, so --allow-partial is needed.
    EXPECT_EQ(CheckRow(std::string("K\t") + c.english + "\t" + c.translated, "--allow-partial"), c.kept)
        << c.english << " -> " << c.translated;
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckCasesLoss, ::testing::ValuesIn(kTranslationLosses), kestrova::test::RowName());

namespace {

struct GarbledTranslation {
    const char* name;
    const char* english;
    const char* code;
    const char* translated;
    bool kept;
};

// Digits and bars count against a translation only when the English text lacks them: Bis zu 1
// Minute passes because the English has a 1 too. A doubled word is found although the accelerator
// mark stands in just one of the two, as in c&itire citire. Repeats inside a word are no fault by
// themselves, so Rechercher with its two cher passes.
const GarbledTranslation kGarbledTranslations[] = {
    {"Sound", R"("Save &in:")", "FI", R"("Tallenna &kohteeseen:")", true},
    {"NumberAndBarAndPhraseTwice", R"("Save &in:")", "FI", R"("Tallennus42|Tallenna&kohde:kohde:")", false},
    {"NumberAndBarAndWordTwice", R"("&Read-only")", "RO", R"("Doar în 40|Doar în c&itirecitire")", false},
    {"Digits", R"("Save &in:")", "FI", R"("Tallenna 42 &kohteeseen:")", false},                // digits
    {"ABar", R"("Save &in:")", "FI", R"("Tallenna | &kohteeseen:")", false},                   // a bar
    {"APhraseTwice", R"("Save &in:")", "FI", R"("Tallenna &kohteeseen:kohteeseen:")", false},  // a phrase twice
    {"TwiceWithABlankBetween", R"("&Read-only")", "RO", R"("Doar în c&itire citire")", false}, // twice, a blank between
    {"TheEnglishDigits", R"("Up to 1 minute")", "GR", R"("Bis zu 1 Minute")", true},           // the English digits
    {"Placeholders", R"("Page %1 of %2")", "GR", R"("Seite %1 von %2")", true},                // placeholders
    {"TheEnglishBar", R"("a | b")", "GR", R"("a | b")", true},                                 // the English bar
    {"ASyllableOfTheWord", R"("Search")", "FR", R"("Rechercher")", true},                      // a syllable of the word
    {"Khmer", R"("Select")", "KM", R"("ជ្រើសរើស")", true},
};

class CheckCasesGarbled : public CheckCasesTest, public ::testing::WithParamInterface<GarbledTranslation> {};

} // namespace

TEST_P(CheckCasesGarbled, IsFound)
{
    const GarbledTranslation& c = GetParam();
    EXPECT_EQ(CheckRows({Row("K", c.english, {{c.code, c.translated}})}, ""), c.kept)
        << c.english << " -> " << c.translated;
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckCasesGarbled, ::testing::ValuesIn(kGarbledTranslations), kestrova::test::RowName());

// The items of a window (a form's section) or of a group named in a file
// each keep an accelerator letter of their own.
TEST_F(CheckCasesTest, ItemsThatShareAWindowOrMenuHaveLettersOfTheirOwn)
{
    // In German, Print and Rotate both take D, in &Drucken and &Drehen, while the mended row moves
    // to the r of D&rehen. The properties item has D as well but belongs to another menu.
    const std::string printPage =
        Row("TFRMMAIN.MNUPAGEPRINT.CAPTION", R"("&Print ...")", {{"GR", R"("&Drucken ...")"}});
    const std::string rotatePage =
        Row("TFRMMAIN.MNUPAGEROTATE.CAPTION", R"("&Rotate ...")", {{"GR", R"("&Drehen ...")"}});
    const std::string rotateMended =
        Row("TFRMMAIN.MNUPAGEROTATE.CAPTION", R"("&Rotate ...")", {{"GR", R"("D&rehen ...")"}});
    const std::string propertiesThumb =
        Row("TFRMMAIN.MNUTHUMBDOCPROPERTIES.CAPTION", R"("&Document Properties")", {{"GR", R"("&Dokument")"}});
    // A line of the groups file is a name and then the keys that are shown together, all parted by
    // tabs.
    const std::string pageMenu = "menu mnuPage\tTFRMMAIN.MNUPAGEPRINT.CAPTION\tTFRMMAIN.MNUPAGEROTATE.CAPTION";
    const std::string bothMenus = pageMenu + "\nmenu mnuThumb\tTFRMMAIN.MNUTHUMBDOCPROPERTIES.CAPTION";
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::string groups;
        bool kept;
    };
    // Sections such as TFRMX are compared without a group, but the TFRMMAIN menu items only when a
    // group names them. English counts as a language of its own: &Hand Tool and &Highlight Text
    // clash on H even where the German letters differ. An item without a translation shows its
    // English text, so &Ignore clashes with the Italian &Interrompi. In &&Ignora &Salta the
    // doubled mark prints an ampersand and the letter is S. Groups may write keys in another case,
    // as IDS_Abort for IDS_ABORT.
    const Case cases[] = {
        {"a clash in one menu", {printPage, rotatePage}, pageMenu, false},
        {"the clash mended", {printPage, rotateMended}, pageMenu, true},
        {"one letter in two menus", {printPage, propertiesThumb}, bothMenus, true},
        {"menu items not named in a group", {printPage, rotatePage}, "", true},
        {"a clash in a dialog's section",
         {Row("TFRMX.BTNPRINT.CAPTION", R"("&Print")", {{"GR", R"("&Drucken")"}}),
          Row("TFRMX.BTNDELETE.CAPTION", R"("&Delete")", {{"GR", R"("&Löschen")"}}),
          Row("TFRMX.BTNPROPERTIES.CAPTION", R"("P&roperties")", {{"GR", R"("&Details")"}})},
         "",
         false},
        {"one letter in two dialogs",
         {Row("TFRMX.BTNPRINT.CAPTION", R"("&Print")", {{"GR", R"("&Drucken")"}}),
          Row("TFRMY.BTNDELETE.CAPTION", R"("&Delete")", {{"GR", R"("&Details")"}})},
         "",
         true},
        {"list items of a dialog",
         {Row("TFRMX.RGRANGE.ITEMS", R"("&All","&Pages")", {{"GR", R"("&Alle","Alle &Seiten")"}})},
         "",
         true},
        {"list items sharing a letter",
         {Row("TFRMX.RGRANGE.ITEMS", R"("&All","&Pages")", {{"GR", R"("&Alle","&Alle Seiten")"}})},
         "",
         false},
        {"a letter the English texts share too",
         {Row("TFRMMAIN.MNUPAGEHAND.CAPTION", R"("&Hand Tool")", {{"GR", R"("&Hand")"}}),
          Row("TFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION", R"("&Highlight Text")", {{"GR", R"("&Hervorheben")"}})},
         "menu mnuPage\tTFRMMAIN.MNUPAGEHAND.CAPTION\tTFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION",
         false},
        {"English alone sharing a letter",
         {Row("TFRMMAIN.MNUPAGEHAND.CAPTION", R"("&Hand Tool")", {{"GR", R"("&Hand")"}}),
          Row("TFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION", R"("&Highlight Text")", {{"GR", R"("&Text hervorheben")"}})},
         "menu mnuPage\tTFRMMAIN.MNUPAGEHAND.CAPTION\tTFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION",
         false},
        {"the shared letter mended",
         {Row("TFRMMAIN.MNUPAGEHAND.CAPTION", R"("&Hand Tool")", {{"GR", R"("&Hand")"}}),
          Row("TFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION", R"("Highligh&t Text")", {{"GR", R"("&Text hervorheben")"}})},
         "menu mnuPage\tTFRMMAIN.MNUPAGEHAND.CAPTION\tTFRMMAIN.MNUPAGEHIGHLIGHT.CAPTION",
         true},
        {"an untranslated item shows its English letter",
         {Row("IDS_ABORT", R"("&Abort")", {{"IT", R"("&Interrompi")"}}), Row("IDS_IGNORE", R"("&Ignore")", {})},
         "message box\tIDS_Abort\tIDS_Ignore",
         false},
        {"a letter and a printed ampersand",
         {Row("IDS_ABORT", R"("&Abort")", {{"IT", R"("&Interrompi")"}}),
          Row("IDS_IGNORE", R"("&Ignore")", {{"IT", R"("&&Ignora &Salta")"}})},
         "message box\tIDS_Abort\tIDS_Ignore",
         true},
        {"letters in parentheses",
         {Row("IDS_RETRY", R"("&Retry")", {{"ZH", R"t("重试(&R)")t"}}),
          Row("IDS_IGNORE", R"("&Ignore")", {{"ZH", R"t("忽略(&R)")t"}})},
         "message box\tIDS_Retry\tIDS_Ignore",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckRows(c.rows, c.groups), c.kept) << c.what;
}

// Khmer writes no blanks: a text of more than a word or two carries a
// zero-width space between its words, where a label may wrap it.
namespace {

struct KhmerWords {
    const char* name;
    const char* english;
    const char* khmer;
    bool kept;
};

const KhmerWords kKhmerWords[] = {
    {"CleaningUnseparated", R"("Cleaning desktop ...")", R"("កំពុងសម្អាតផ្ទៃតុ ...")", false},
    {"CleaningSeparated", R"("Cleaning desktop ...")", "\"កំពុង\u200bសម្អាត\u200bផ្ទៃតុ ...\"", true},
    {"PasswordSecurityUnseparated", R"("Password Security")", R"("សុវត្ថិភាពពាក្យសម្ងាត់")", false},
    {"PasswordSecuritySeparated", R"("Password Security")", "\"សុវត្ថិភាព\u200bពាក្យសម្ងាត់\"", true},
    {"OneWord", R"("Security")", R"("សុវត្ថិភាព")", true},       // one word
    {"TwoShortOnes", R"("Open with")", R"("បើកជាមួយ")", true}, // two short ones
    {"ASentenceUnseparated", R"("Kestrova has been successfully removed.")", R"("Kestrova ត្រូវបានលុបដោយជោគជ័យ។")", false},
    {"ListItemsSeparated", R"("All","Clockwise")", "\"ទាំងអស់\",\"តាម\u200bទ្រនិច\u200bនាឡិកា\"", true},
    {"AListItemUnseparated", R"("All","Pages in Range")", R"("ទាំងអស់","ទំព័រទាំងអស់ក្នុងជួរ")", false}, // in a list item
};

class CheckCasesKhmer : public CheckCasesTest, public ::testing::WithParamInterface<KhmerWords> {};

} // namespace

TEST_P(CheckCasesKhmer, WordsAreSeparated)
{
    const KhmerWords& c = GetParam();
    EXPECT_EQ(CheckRows({Row("K", c.english, {{"KM", c.khmer}})}, ""), c.kept) << c.english;
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckCasesKhmer, ::testing::ValuesIn(kKhmerWords), kestrova::test::RowName());

// Without an option a row may have English alone or all languages, but nothing between; --complete
// takes away the first choice, and --allow-partial, which CheckRows passes, lifts the rule.
TEST_F(CheckCasesTest, RowsAreEnglishOnlyOrComplete)
{
    EXPECT_TRUE(CheckRow("K\t\"Open\"", ""));
    EXPECT_FALSE(CheckRow("K\t\"Open\"", "--complete"));
    EXPECT_FALSE(CheckRow("K\t\"Open\"\t\"Öffnen\"", ""));
    EXPECT_TRUE(CheckRow(EveryLanguage("\"Open\"", "\"X\""), "--complete"));
    // The six numbers in brackets are a layout in front of the text; the check must look past them
    // to the quoted part.
    EXPECT_TRUE(CheckRow(EveryLanguage("\"Open\"", "[0,0,0,0,0,-1]\"X\""), "--complete"));
    EXPECT_FALSE(CheckRow("K\t\t\"Öffnen\"", "")); // no English text
}

} // namespace
