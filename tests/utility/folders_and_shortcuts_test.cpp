/*
 * Checks where the utility finds its data folders and how it writes, quotes, deletes and unpins
 * desktop shortcuts. The folder lookups answer with a path ending in a slash or with an empty
 * string, and some fall back below a private temporary folder. Shortcuts are .desktop files in
 * subfolders of the programs folder. The folder probe and the pin service can be replaced by a
 * test, and must be reset before what the replacement refers to is gone.
 */
#include "platform/desktop_entry.h"
#include "platform/pin_service.h"
#include "utility/private_temp.h"
#include "utility/product_folders.h"
#include "utility/shortcuts.h"
#include "utility_fixture.h"
#include "support/row_name.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;

class ProductFoldersTest : public UtilityTest {
protected:
    // The probe a test sets captures its fixture by reference, so it must not outlive the test.
    ~ProductFoldersTest() override { utility::SetFolderProbeForTesting(nullptr); }
    std::string Common() { return utility::CommonAppDataPath(); }
    // Every "Test.log" below the test's machine.
    std::vector<fs::path> ProbeFiles()
    {
        std::vector<fs::path> Found;
        for (const auto& Entry : fs::recursive_directory_iterator(Root.Base()))
            if (Entry.path().filename().string().rfind("Test", 0) == 0)
                Found.push_back(Entry.path());
        return Found;
    }
};

TEST_F(ProductFoldersTest, WithoutTheDataFolderNothingIsFoundUnlessCreated)
{
    ASSERT_FALSE(Common().empty());
    EXPECT_EQ(utility::CommonAppDataKSTVPath(false, false), "");
    EXPECT_EQ(utility::CommonAppDataKSTVPath(false, true), "");
    // The first argument allows creation. This call makes the folder, which is why the next one
    // finds it with the same arguments that gave an empty answer at first.
    EXPECT_EQ(utility::CommonAppDataKSTVPath(true, true), Common() + "KSTV/");
    EXPECT_EQ(utility::CommonAppDataKSTVPath(false, false), Common() + "KSTV/");
    EXPECT_TRUE(ProbeFiles().empty());
}

TEST_F(ProductFoldersTest, AnUnwritableDataFolderFallsBackBelowThePrivateTemporaryFolder)
{
    fs::create_directories(Common() + "KSTV");
    utility::SetFolderProbeForTesting([&](const std::string& Folder) { return Folder != Common() + "KSTV/"; });
    const std::string Fallback = utility::CommonAppDataKSTVPath(false, true);
    EXPECT_EQ(Fallback, utility::PrivateTempFolder() + "KSTV/");
    // Never the temporary folder itself: its files are not the product's to delete.
    EXPECT_NE(Fallback, Slashed(Root.Temp()));
    EXPECT_NE(Fallback, utility::PrivateTempFolder());
    EXPECT_TRUE(ProbeFiles().empty());
}

TEST_F(ProductFoldersTest, TheRealProbeLeavesNoFileBehind)
{
    // The leftover bears a probe file's name: it must neither make the folder count as unwritable
    // nor survive the call.
    WriteFile(Common() + "KSTV/Test.log", "left by an earlier run");
    EXPECT_EQ(utility::CommonAppDataKSTVPath(false, true), Common() + "KSTV/");
    EXPECT_TRUE(ProbeFiles().empty());
}

TEST_F(ProductFoldersTest, UpdateAndUserFolders)
{
    // The update folder makes its last level only.
    EXPECT_EQ(utility::CommonAppDataKSTVPatchPath(true), "");
    fs::create_directories(Common() + "KSTV");
    // The parent now exists but Patch does not, so without leave to create it the answer is still
    // empty.
    EXPECT_EQ(utility::CommonAppDataKSTVPatchPath(false), "");
    EXPECT_EQ(utility::CommonAppDataKSTVPatchPath(true), Common() + "KSTV/Patch/");
    // The user's folder, and its fallback below the private temporary folder.
    EXPECT_EQ(utility::UserAppDataKSTVPath(false), utility::PrivateTempFolder() + "KSTV/");
    EXPECT_EQ(utility::UserAppDataKSTVPath(true), utility::UserAppDataPath() + "KSTV/");
    EXPECT_EQ(utility::UserAppDataPath(), Slashed(Root.Data()));
}

TEST_F(ProductFoldersTest, ThePrivateTemporaryFolderIsRefusedWhenNotOursAlone)
{
    const std::string Folder = utility::PrivateTempFolder();
    ASSERT_EQ(Folder, Slashed(Root.Temp() / ("kestrova-" + std::to_string(::geteuid()))));
    EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // This turns mode 0700 into 0722. With others able to write there, no path is given at all.
    fs::permissions(Folder, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(utility::PrivateTempFolder(), "");
    fs::remove_all(Folder);
    fs::create_directories(Root.Base() / "elsewhere");
    // The link needs the folder's name without its closing slash, hence the cut last character.
    // The real folder had to be removed first to free the name.
    fs::create_directory_symlink(Root.Base() / "elsewhere", Folder.substr(0, Folder.size() - 1));
    EXPECT_EQ(utility::PrivateTempFolder(), "");
}

class ShortcutsTest : public UtilityTest {
protected:
    std::string Programs() { return utility::GetSpecialFolderPath(23); }
};

TEST_F(ShortcutsTest, ExecQuotesEachArgumentByTheDesktopRules)
{
    const std::string Target = "/opt/Kestrova Suite/tessix";
    utility::CreateProgramsShortcut("Kestrova", Target, "/AU \"a b\" 100% $HOME", "The \"reader\"\tsuite");
    const fs::path File = fs::path(Programs()) / "Kestrova" / "Kestrova.desktop";
    // The argument string is split and each part quoted anew. $HOME shows two layers: quoting for
    // Exec gives "\$HOME", and the escaping of string values in the file then doubles the
    // backslash. The second layer also turns the tab in the comment into \t. The percent sign is
    // doubled so that it does not start a field code.
    EXPECT_EQ(ReadFile(File), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Kestrova\n"
                              "Exec=\"/opt/Kestrova Suite/tessix\" /AU \"a b\" 100%% \"\\\\$HOME\"\n"
                              "Path=/opt/Kestrova Suite/\n"
                              "Icon=/opt/Kestrova Suite/tessix\n"
                              "Comment=The \"reader\"\\tsuite\n");
    EXPECT_EQ(fs::status(File).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

namespace {

// One row holds a raw argument and its quoted form before string values are escaped, so a
// backslash is doubled once here and not twice.
struct ExecArgument {
    const char* Name;
    const char* Argument;
    const char* Quoted;
};

// Blanks and reserved characters put the argument in double quotes, and within them a quote,
// backtick or backslash gets a backslash. Percent signs are doubled without needing quotes. An
// empty argument must become a pair of quotes, or it would vanish from the command line.
const ExecArgument kExecArguments[] = {
    {"Plain", "plain", "plain"},
    {"Empty", "", "\"\""},
    {"ABlank", "a b", "\"a b\""},
    {"AQuote", "a\"b", "\"a\\\"b\""},
    {"ABackslash", "a\\b", "\"a\\\\b\""},
    {"Backticks", "`id`", "\"\\`id\\`\""},
    {"APercentSignAtTheEnd", "50%", "50%%"},
    {"AFieldCode", "%f", "%%f"},
    {"ASemicolon", "a;b", "\"a;b\""},
    {"AnApostrophe", "x'y", "\"x'y\""},
};

class DesktopEntryQuoting : public ::testing::TestWithParam<ExecArgument> {};

} // namespace

TEST_P(DesktopEntryQuoting, OfAnArgument)
{
    const ExecArgument& Each = GetParam();
    EXPECT_EQ(platform::QuoteExecArgument(Each.Argument), Each.Quoted) << Each.Argument;
}

INSTANTIATE_TEST_SUITE_P(Arguments, DesktopEntryQuoting, ::testing::ValuesIn(kExecArguments),
                         kestrova::test::RowName());

TEST_F(ShortcutsTest, DeletingProductAndCategoryShortcuts)
{
    const fs::path Product = fs::path(Programs()) / "Kestrova";
    WriteFile(Product / "Kestrova.desktop");
    WriteFile(Product / "Help.desktop");
    utility::DeleteProductShortcuts(true);
    EXPECT_FALSE(fs::exists(Product));

    const fs::path Shared = fs::path(Programs()) / utility::ReaderCategory;
    const fs::path Own = fs::path(Programs()) / utility::ToolsCategory;
    WriteFile(Shared / "Kestrova.desktop");
    WriteFile(Shared / "Other Reader.desktop");
    WriteFile(Own / "Kestrova.desktop");
    // Only the named shortcut is deleted from a category folder. The folder stays while another
    // program's shortcut is in it and goes when none is left.
    utility::DeleteCategoryShortcuts(true, "Kestrova", utility::ReaderCategory);
    utility::DeleteCategoryShortcuts(true, "Kestrova", utility::ToolsCategory);
    EXPECT_FALSE(fs::exists(Shared / "Kestrova.desktop"));
    EXPECT_TRUE(fs::exists(Shared / "Other Reader.desktop"));
    EXPECT_FALSE(fs::exists(Own));
}

// Stands in for a desktop that has pins: it reports success for each request and keeps the paths
// in the order they came.
class RecordingPins final : public platform::PinService {
public:
    bool Available() const override { return true; }
    bool Unpin(const std::filesystem::path& Shortcut) override
    {
        Unpinned.push_back(Shortcut);
        return true;
    }
    std::vector<fs::path> Unpinned;
};

TEST_F(ShortcutsTest, PinsAreUnavailableHereAndNothingChanges)
{
    utility::CreateProgramsShortcut("Kestrova", "/opt/kestrova/tessix", "", "");
    const fs::path File = fs::path(Programs()) / "Kestrova" / "Kestrova.desktop";
    const std::string Before = ReadFile(File);
    EXPECT_FALSE(utility::UnpinShortcut(File.string()));
    utility::UnpinProductShortcut("Kestrova");
    EXPECT_EQ(ReadFile(File), Before);

    RecordingPins Pins;
    platform::SetPinServiceForTesting(&Pins);
    EXPECT_TRUE(utility::UnpinShortcut(File.string()));
    utility::UnpinCategoryShortcut("Kestrova", utility::ReaderCategory);
    // Pins lives on this test's stack and was set by address, so it must be taken out before the
    // test ends.
    platform::SetPinServiceForTesting(nullptr);
    // The second path was never created as a file: the category call builds it from the two names
    // and hands it over all the same.
    EXPECT_EQ(Pins.Unpinned,
              (std::vector<fs::path>{File, fs::path(Programs()) / utility::ReaderCategory / "Kestrova.desktop"}));
}

} // namespace
