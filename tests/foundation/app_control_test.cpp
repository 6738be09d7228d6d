/*
 * Checks the application's control object and two text helpers: the window message registered on
 * construction, the choice of a help file by language, and the file name put into a message
 * template. The fixture gives each of its tests a runtime folder of its own and clears the
 * registration failure hook afterwards, since that hook is shared state outside the test object.
 * The placeholder tests need neither and run from a table.
 */
#include "foundation/app_control.h"

#include "platform/window_message.h"
#include "support/environment.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class AppControlTest : public ::testing::Test {
protected:
    // Without this, a hook set by one test would go on refusing registrations in the tests after
    // it.
    void TearDown() override { platform::SetRegisterWindowMessageFailureHook(nullptr); }
    // Must stay declared before Runtime_, which is initialised from its path.
    kestrova::test::ScopedRuntimeFolder Session_;
    const fs::path Runtime_ = Session_.Path();
};

TEST_F(AppControlTest, RegistersTheProductMessage)
{
    // Another program of the session registered it first.
    const std::uint32_t Expected = platform::RegisterWindowMessage("{5e2d403c-8cc6-41A8-acA3-3b27aece1d27}");
    // Zero is what a refused registration leaves, so without this check two failures would compare
    // as equal.
    ASSERT_NE(Expected, 0u);
    foundation::TKSTVAppControl Control;
    EXPECT_EQ(Control.WindowMessage, Expected);
    EXPECT_TRUE(Control.InstallFolder.empty());
    EXPECT_TRUE(Control.FilesInUse.empty());
    EXPECT_EQ(foundation::AppControl().WindowMessage, Expected);
}

TEST_F(AppControlTest, RefusedRegistrationLeavesZero)
{
    platform::SetRegisterWindowMessageFailureHook([](std::string_view) { return true; });
    foundation::TKSTVAppControl Control;
    EXPECT_EQ(Control.WindowMessage, 0u);
}

TEST_F(AppControlTest, HelpFileOfTheLanguageElseTheEnglishName)
{
    // The expected names are appended to Folder directly, so it has to end in a slash.
    const std::string Folder = (Runtime_ / "install").string() + "/";
    fs::create_directories(Runtime_ / "install" / "help");
    std::ofstream(Runtime_ / "install" / "help" / "kstv40FR.chm") << "x";
    struct Case {
        int Language;
        const char* Expected;
    } const Cases[] = {
        {2, "help/kstv40EN.chm"}, // German, whose file is missing
        {1, "help/kstv40EN.chm"},
        {0, "help/kstv40EN.chm"}, // no such language
        {99, "help/kstv40EN.chm"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(foundation::GetHelpFileName(Folder, C.Language), Folder + C.Expected);
    // Whichever number is French, its existing file is chosen.
    bool FoundFrench = false;
    for (int Language = 1; Language <= 38; ++Language)
        FoundFrench |= foundation::GetHelpFileName(Folder, Language) == Folder + "help/kstv40FR.chm";
    EXPECT_TRUE(FoundFrench);
}

namespace {

struct PlaceholderText {
    const char* Name;
    const char* Template;
    const char* Expected;
};

// The match is by exact case and only the first hit is replaced. A mixed-case word does not use up
// that one replacement: in "fileNAME then FILENAME" the second word is still filled in.
const PlaceholderText kPlaceholderTexts[] = {
    {"AQuestion", "Replace FILENAME?", "Replace c:/a b.pdf?"},
    {"TwoPlaceholders", "FILENAME and FILENAME", "c:/a b.pdf and FILENAME"},
    {"LowerAndMixedCase", "filename and FileName", "filename and FileName"},
    {"MixedCaseThenUpperCase", "fileNAME then FILENAME", "fileNAME then c:/a b.pdf"},
    {"Empty", "", ""},
    {"Shortened", "FILENAM", "FILENAM"},
};

class ReplaceFileNamePlaceholder : public ::testing::TestWithParam<PlaceholderText> {};

} // namespace

TEST_P(ReplaceFileNamePlaceholder, OnlyTheFirstUpperCasePlaceholder)
{
    const PlaceholderText& C = GetParam();
    EXPECT_EQ(foundation::ReplaceFileNamePlaceholder(QStringLiteral("c:/a b.pdf"), QString::fromUtf8(C.Template)),
              QString::fromUtf8(C.Expected))
        << C.Template;
}

INSTANTIATE_TEST_SUITE_P(Templates, ReplaceFileNamePlaceholder, ::testing::ValuesIn(kPlaceholderTexts),
                         kestrova::test::RowName());

} // namespace
