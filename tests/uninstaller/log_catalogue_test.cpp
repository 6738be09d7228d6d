// The log catalogue: every number that has an entry has its row and no other does,
// the texts are what the look-up may hand out, and the look-up's answers.

#include "uninstaller/log_catalogue.h"
#include "uninstaller/log_verbose.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using uninstaller::LogCatalogueEntry;
using uninstaller::LogCatalogueRanges;

using NumberRuns = std::vector<std::pair<int, int>>;

// Both ends of a run count, so {1001, 1001} gives one number and {1003, 1139} gives 137. The
// result is a set, so the order of the runs does not matter, overlapping runs merge without
// notice, and a run whose first number is greater than its last adds nothing.
std::set<int> Expand(const NumberRuns& Runs)
{
    std::set<int> Numbers;
    for (const auto& [First, Last] : Runs)
        for (int Number = First; Number <= Last; ++Number)
            Numbers.insert(Number);
    return Numbers;
}

// Every number that has an entry.
const NumberRuns EntryNumbers = {
    {1001, 1001},   {1003, 1139},   {1146, 1159},   {2001, 2228},   {2230, 2242},   {2247, 2403},   {2405, 2550},
    {3007, 3034},   {3046, 3050},   {3052, 3056},   {3067, 3076},   {3080, 3080},   {3082, 3082},   {3084, 3099},
    {4001, 4299},   {5001, 5126},   {5129, 5157},   {5173, 5176},   {5184, 5196},   {5200, 5202},   {5226, 5237},
    {5300, 5305},   {5400, 5431},   {5500, 5502},   {5504, 5530},   {5600, 5609},   {5611, 5613},   {5616, 5626},
    {5631, 5679},   {5681, 5685},   {5690, 5697},   {5700, 5707},   {5720, 5726},   {5800, 5851},   {6001, 6019},
    {6021, 6090},   {6092, 6124},   {6127, 6154},   {6159, 6168},   {6170, 6172},   {6184, 6199},   {7001, 7294},
    {7296, 7343},   {7350, 7354},   {7360, 7373},   {7400, 7437},   {7447, 7463},   {7499, 7521},   {7600, 7606},
    {7700, 7705},   {7707, 7709},   {8001, 8009},   {8020, 8092},   {9001, 9056},   {9084, 9096},   {9099, 9146},
    {9148, 9199},   {9201, 9246},   {9249, 9299},   {9302, 9307},   {9309, 9310},   {9312, 9312},   {9317, 9335},
    {9337, 9338},   {9340, 9340},   {9356, 9362},   {9390, 9390},   {9400, 9406},   {9500, 9507},   {9620, 9626},
    {9989, 9999},   {10100, 10102}, {10104, 10104}, {10106, 10106}, {10108, 10109}, {10111, 10117}, {10120, 10173},
    {10175, 10176}, {10181, 10196}, {10201, 10206}, {10210, 10220}, {10230, 10232}, {10250, 10252}, {10260, 10261},
    {10310, 10399}, {10401, 10414}, {10501, 10511}, {10520, 10528}, {10530, 10531}, {10601, 10610}, {10990, 10999},
    {11001, 11099}, {12001, 12026}, {12050, 12099}, {20110, 20124}, {20129, 20129}, {20201, 20212}, {20215, 20220},
    {20231, 20248}, {20251, 20253}, {20261, 20264}, {20301, 20306}, {20311, 20326}, {20331, 20336}, {20351, 20373},
    {20381, 20390}, {20401, 20414}, {20421, 20424}, {20441, 20444}, {20461, 20464}, {20501, 20512}, {20521, 20533},
    {20551, 20573}};

// The numbers whose entry is the empty text.
const NumberRuns EmptyNumbers = {{1034, 1034}, {2281, 2281}, {2290, 2299}, {2373, 2399},
                                 {2462, 2469}, {2473, 2487}, {2499, 2499}};

// Reserved entries and their placeholder texts.
const std::vector<std::pair<NumberRuns, std::string>> Placeholders = {
    {{{1158, 1159},
      {3084, 3099},
      {4051, 4058},
      {4076, 4099},
      {8046, 8049},
      {9188, 9199},
      {9209, 9209},
      {9215, 9215},
      {9224, 9229},
      {9239, 9239},
      {9249, 9249},
      {9252, 9299}},
     "xxxxxxxx"},
    {{{12082, 12099}}, "xxxxxx"},
    {{{11036, 11039}, {11044, 11049}, {11060, 11069}, {11071, 11098}}, "MultiView.xxxxxxxx"},
    {{{10316, 10319},
      {10327, 10329},
      {10339, 10339},
      {10349, 10349},
      {10355, 10359},
      {10364, 10369},
      {10377, 10379},
      {10397, 10399}},
     "pdfPipes: TPipeServerPool.xxx : "},
    {{{10396, 10396}}, "pdfPipes: TPipeServerPool.xxx"},
};

// Walks the tables themselves rather than the look-up, gathers each number it meets and compares
// the whole with the list above. The checks inside the loop catch faults that the gathered set
// would hide, such as a number stored twice.
TEST(LogCatalogueTest, HoldsARowForEveryNumberWithAnEntryAndNoOther)
{
    std::set<int> Found;
    for (int Range = 0; Range < uninstaller::LogCatalogueRangeCount; ++Range) {
        // Starts afresh for each table, because the order is only required within a table. INT_MIN
        // lets any first number pass except INT_MIN itself.
        int Previous = INT_MIN;
        for (const LogCatalogueEntry& Entry : LogCatalogueRanges[Range]) {
            EXPECT_GT(Entry.Number, Previous) << "tables are sorted, each number once";
            // A number has one range, so a row placed in the wrong table fails here. So does a
            // number present in two tables, which the comparison of neighbours above cannot see.
            EXPECT_EQ(uninstaller::LogCatalogueRangeOf(Entry.Number), Range) << Entry.Number;
            Previous = Entry.Number;
            Found.insert(Entry.Number);
        }
    }
    // Comparing whole sets works in both directions: a number without a row and a row outside the
    // listed runs, say 1002, both fail.
    EXPECT_EQ(Found, Expand(EntryNumbers));
}

TEST(LogCatalogueTest, TextsArePrintableAsciiOfAtMost118CharactersAndEmptyOnlyWhereListed)
{
    const std::set<int> Empty = Expand(EmptyNumbers);
    for (const auto& Table : LogCatalogueRanges) {
        for (const LogCatalogueEntry& Entry : Table) {
            const std::string Text = Entry.Text;
            // The same limit the generator keeps: further down, a source text of 118 characters is
            // accepted and one of 119 is refused.
            EXPECT_LE(Text.size(), 118u) << Entry.Number;
            // Space to tilde is the printable part of ASCII. Tabs, line ends and the delete
            // character fall outside it, and so does each byte of a multi-byte UTF-8 letter,
            // whether char is signed or not.
            for (char Letter : Text)
                EXPECT_TRUE(Letter >= ' ' && Letter <= '~') << Entry.Number;
            // An equality, not a one-way check: 2281 is listed and must be empty, while 2282 is
            // not listed and must have a text. Filling a listed entry therefore means changing
            // EmptyNumbers too.
            EXPECT_EQ(Text.empty(), Empty.contains(Entry.Number)) << Entry.Number << " \"" << Text << "\"";
        }
    }
}

// Asks the look-up instead of the tables, so a reserved number that lost its row fails as well: it
// would come back as its own digits. Note that 10396 has a text without the closing colon that
// 10397 to 10399 carry.
TEST(LogCatalogueTest, ReservedEntriesHoldTheirPlaceholders)
{
    for (const auto& [Runs, Text] : Placeholders)
        for (int Number : Expand(Runs))
            EXPECT_EQ(uninstaller::LogMessageText(Number), Text) << Number;
}

TEST(LogCatalogueTest, LooksTextsUpByNumber)
{
    // A number without an entry comes back as its digits, padded with spaces on the left to eight
    // characters: 4300 gets four spaces, and -12 gets five because the sign counts. 2290 does have
    // an entry, an empty one, so its answer is the empty text and not the number.
    const std::pair<int, std::string> Cases[] = {
        {4201, "Uninstall: Form Creation"},
        {4200, "Uninstall: "},
        {4299, "Uninstall: "},
        {4101, "Language: Translate - Control Class"},
        {4300, "    4300"},
        {2290, ""},
        {0, "       0"},
        {-12, "     -12"},
        {1002, "    1002"},
        {4999, "    4999"},
        {5000, "    5000"},
        {20574, "   20574"},
        // Numbers of more than eight characters keep every digit and the sign.
        {123456789, "123456789"},
        {-12345678, "-12345678"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
        // Prefixes joined with their rests, and texts kept as the programs wrote them.
        {2033, "DriverInstall: Unable to Install Ad Printer"},
        {2005, "Stop Saver: Unable to execute "},
        {2042, "DriverInstallSafe: Monitor Src Version"},
        {2143, "Uninstall Monitor: Attempting to Stop and Restart Spooler Service  Ticks"},
        {2336, "ServicePriviledges: Priveledges to Access Service"},
        {9042, "RegisterCOMServer: REGSVR32 Register Succeedded with Result"},
        {5827, "TBitsTransfer.FinalizeJob Waiting for Finalize Timeout; Job still Pending"},
        {7232, "Viewer: Viewer: TViewedDocument.GotoPage"},
        {7365, "Viewer: Viewer: TViewedDocument.MovePage"},
        {7016, "Viewer: Trace"},
        {9031, "InUse Check:    Module"},
        {2470, "tessix.ApplicationRemoveAllRegistryEntries: "},
        {11001, "MultiView.MouseDown"},
        {11099, "MultiView.Trace"},
        {9400, "KSTVViewerViewLibImport: Initialization"},
        {7601, "pdfMAPI: Body"},
        {9989, "Unknown"},
        {9999, "Trace"},
        {2098, "===========tessix Launched=============="},
    };
    // Each case goes through both ways to a text, the free function and the logger's method, which
    // must agree.
    for (const auto& [Number, Text] : Cases) {
        EXPECT_EQ(uninstaller::LogMessageText(Number), Text) << Number;
        // The string starts with other content, so a call that leaves its output untouched is
        // noticed. This matters most for 2290, where an empty string at the start would pass by
        // itself.
        std::string Looked = "stale";
        uninstaller::Logger().GetMessageText(Number, Looked);
        EXPECT_EQ(Looked, Text) << Number;
    }
}

// The generator refuses a source it cannot turn into the tables as written.
class LogCatalogueGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device Random;
        // The random number in the name keeps test processes that run at the same time out of each
        // other's folders.
        Folder_ = fs::temp_directory_path() / ("kestrova-catalogue-" + std::to_string(Random()));
        fs::create_directories(Folder_);
    }
    void TearDown() override { fs::remove_all(Folder_); }

    // Runs the generator script on the given source and tells whether it accepted it. Each call
    // reuses the same two file names, so calls must follow one another.
    bool Generate(const std::string& Source)
    {
        const fs::path Tsv = Folder_ / "source.tsv";
        const fs::path Cpp = Folder_ / "tables.cpp";
        // The unnamed stream is closed at the end of this statement, so the source is completely
        // on disk before the script reads it. Binary mode writes the bytes exactly as the case
        // gives them.
        std::ofstream(Tsv, std::ios::binary) << Source;
        // Output from an accepted case must not remain, or the existence check below could be met
        // by an old file. Removing a file that is not there is no error.
        fs::remove(Cpp);
        // The command passes through a shell, so the paths are quoted to survive spaces. Error
        // output is dropped because most cases are meant to be refused.
        const std::string Command = std::string("\"") + KESTROVA_PYTHON + "\" \"" + KESTROVA_SOURCE_DIR +
                                    "/uninstaller/make_log_catalogue.py\" --cpp \"" + Cpp.string() + "\" \"" +
                                    Tsv.string() + "\" 2>/dev/null";
        // Acceptance needs both a zero exit status and a written file; a script that ends well
        // without producing tables counts as a refusal.
        return std::system(Command.c_str()) == 0 && fs::exists(Cpp);
    }

    fs::path Folder_;
};

TEST_F(LogCatalogueGeneratorTest, RefusesRowsItCannotStoreAsWritten)
{
    const std::string Header = "NUMBER\tTEXT\n";
    // The accepted rows show what is allowed: comment lines, blank lines, negative numbers, empty
    // texts, and a doubled quote inside a text. The refused ones each break one rule, with the
    // limits tested at the edge: 119 characters is one too many, and 2147483648 is one above the
    // largest signed 32-bit number.
    const std::pair<std::string, bool> Cases[] = {
        {Header + "1\t\"a\"\n# comment\n\n-2\t\"\"\n", true},
        {Header + "1\t\"say \"\"a\"\"\"\n", true},
        {Header + "1\t\"" + std::string(118, 'x') + "\"\n", true},
        {"1\t\"a\"\n", false},                                      // no header row
        {Header + "1\t\"" + std::string(119, 'x') + "\"\n", false}, // too long
        {Header + "1\ta\n", false},                                 // not quoted
        {Header + "1\t\"a\"b\"\n", false},                          // a lone quote inside
        {Header + "1\t\"a\"\n1\t\"b\"\n", false},                   // a number twice
        {Header + "x\t\"a\"\n", false},                             // no number
        {Header + "2147483648\t\"a\"\n", false},                    // beyond 32 bits
        {Header + "1\t\"caf\xC3\xA9\"\n", false},                   // not ASCII
        {Header + "1\t\"a\tb\"\n", false},                          // a tab inside
        {Header + "1\n", false},                                    // no text
    };
    for (const auto& [Source, Accepted] : Cases)
        EXPECT_EQ(Generate(Source), Accepted) << Source;
}

} // namespace
