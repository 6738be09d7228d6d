// The table generator: what it refuses, and that what it writes reads back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "foundation/translate_str.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "KEY\tEN\tGR\tFR\tSP\tIT\tZH\tCH\tJP\tKR\tNL\tRU\tPT\tSE\tPP\tCS\tDA\tFI\tGK\tHU\tNO\tPL\tTR\tSL\tSK\tHR"
    "\tRO\tBG\tSR\tLT\tLV\tET\tUK\tKM\tID\tBS\tIL\tAR\tTH\n";

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("kestrova-generator-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the generator on one source; true when it wrote a table.
    bool Generate(const std::string& source)
    {
        const fs::path tsv = dir_ / "source.tsv";
        std::ofstream(tsv, std::ios::binary) << source;
        fs::remove(dir_ / "table.bin");
        const std::string command = std::string("\"") + KESTROVA_PYTHON + "\" \"" + KESTROVA_TRANSLATIONS_DIR +
                                    "/make_table.py\" --cpp \"" + (dir_ / "table.cpp").string() + "\" --bin \"" +
                                    (dir_ / "table.bin").string() + "\" \"" + tsv.string() + "\" 2>/dev/null";
        const int status = std::system(command.c_str());
        return status == 0 && fs::exists(dir_ / "table.bin");
    }

    std::vector<std::byte> Table() const
    {
        std::ifstream in(dir_ / "table.bin", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::byte> out(bytes.size());
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    fs::path dir_;
};

TEST_F(GeneratorTest, RefusesSourcesItCannotWriteFaithfully)
{
    const std::string marker = "\xEF\xB7\xBD\xEF\xB7\xBD"; // U+FDFD twice
    const char* refused[] = {
        "KEY\tEN\tXX\nA\t\"a\"\n",         // unknown language
        "KEY\tEN\tEN\nA\t\"a\"\n",         // a language twice
        "A\t\"a\"\n",                      // no column row
        "KEY\tEN\nA B\t\"a\"\n",           // blank in a key
        "KEY\tEN\n\t\"a\"\n",              // empty key
        "KEY\tEN\nA\tunquoted\n",          // not a stored text
        "KEY\tEN\nA\t\"open\n",            // unclosed quote
        "KEY\tEN\nA\t\"a\" \"b\"\n",       // items without a comma
        "KEY\tEN\nA\t\"a\",\n",            // comma without an item
        "KEY\tEN\nA\t[0,0,0,0,-1]\"a\"\n", // five layout values
        "KEY\tEN\nA\t[0,0,0,0,0,x]\"a\"\n",
        "KEY\tEN\nA\t[0,0,0,0,0,4294967296]\"a\"\n",
        "KEY\tEN\nA\t[0,0,0,0,0,1]\n", // layout without a text
        "KEY\tEN\nA\t\"a\"\t\"b\"\n",  // more cells than columns
    };
    for (const char* source : refused)
        EXPECT_FALSE(Generate(source)) << source;
    // Characters 12 and 13 of a text without layout values must not spell the marker.
    EXPECT_FALSE(Generate("KEY\tEN\nA\t\"12345678901" + marker + "\"\n"));
    EXPECT_TRUE(Generate("KEY\tEN\nA\t\"1234567890" + marker + "\"\n"));
    EXPECT_TRUE(Generate("KEY\tEN\nA\t[0,0,0,0,0,1]\"12345678901" + marker + "\"\n"));
}

TEST_F(GeneratorTest, WritesWhatTheTranslatorReadsBack)
{
    const std::string source = "# a comment\n" + kHeader +
                               "TfrmMain.IDS_Pages\t\"Pages\"\t\t\t\t\"Pagine\"\n"
                               "\n"
                               "TFRMMAIN.LBLTHANKS.CAPTION\t\"Thank You\"\t\t\t\t\t\t\t[0,0,0,0,0,-1]\"ありがとう\"\n"
                               "TFRMMAIN.ITEMS\t\"a \"\"b\"\"\",\"c\"\n"
                               "TWICE\t\"first\"\n"
                               "TWICE\t\"second\"\n"
                               "TRAILING\t\"Abrir com \"\n";
    ASSERT_TRUE(Generate(source));
    const auto table = Table();
    foundation::TTranslateStr translator;
    translator.LoadTranslations(table);
    EXPECT_EQ(translator.Header()[foundation::kHeaderTotalSize], table.size());
    EXPECT_EQ(translator.Header()[foundation::kHeaderKeyCount], 6u);
    EXPECT_EQ(translator.Header()[foundation::kHeaderHighestKeyIndex], 6u);
    EXPECT_EQ(translator.Header()[foundation::kHeaderKeyAreaOffset], 32u);

    EXPECT_EQ(translator.FindTranslation("tfrmmain.ids_pages"), QString("Pages"));
    translator.SetLanguage(5);
    EXPECT_EQ(translator.FindTranslation("TFRMMAIN.IDS_PAGES"), QString("Pagine"));
    EXPECT_EQ(translator.FindTranslation("TFRMMAIN.LBLTHANKS.CAPTION"), QString("Thank You"));
    EXPECT_FALSE(translator.HasLayout());
    translator.SetLanguage(8);
    EXPECT_EQ(translator.FindTranslation("TFRMMAIN.LBLTHANKS.CAPTION"), QString::fromUtf8("ありがとう"));
    ASSERT_TRUE(translator.HasLayout());
    EXPECT_EQ(translator.LayoutValue(foundation::kLayoutFontSize), -1);
    EXPECT_EQ(translator.FindTranslation("TFRMMAIN.ITEMS"), QString("\"a \"\"b\"\"\",\"c\""));
    EXPECT_EQ(translator.FindTranslation("TWICE"), QString("first"));
    EXPECT_EQ(translator.FindTranslation("TRAILING"), QString("Abrir com "));
}

// A short text is followed by the next text within the 24 bytes where the
// reader looks for a marker; the generator keeps the marker from appearing
// there.
TEST_F(GeneratorTest, ShortTextsNeverReadAsCarryingLayoutValues)
{
    const std::string marker = "\xEF\xB7\xBD\xEF\xB7\xBD";
    // "a" takes 8 bytes with its quotes and terminator; the next text's
    // characters 8 and 9 fall where the reader looks.
    ASSERT_TRUE(Generate("KEY\tEN\tGR\nA\t\"a\"\t\"1234567" + marker + "\"\n"));
    foundation::TTranslateStr translator;
    translator.LoadTranslations(Table());
    EXPECT_EQ(translator.FindTranslation("A"), QString("a"));
    EXPECT_FALSE(translator.HasLayout());
    translator.SetLanguage(2);
    EXPECT_EQ(translator.FindTranslation("A"), QString::fromUtf8("1234567" + marker));
}

} // namespace
