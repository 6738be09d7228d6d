/*
 * Checks how the temporary, fonts and user data folders are chosen, with files and folders laid
 * out in a TestRoot. The larger part looks at the temporary folder: what is returned when it can
 * or cannot be written, and what becomes of a Test.log already lying there. The remaining two
 * tests follow the fallbacks from a preferred folder to the next one.
 */
#include "foundation/folder_probe.h"
#include "foundation/shell_folders.h"
#include "foundation/system_folders.h"
#include "foundation/wide_text.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace foundation;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator gives no fixed order and the tests compare whole lists.
std::vector<std::string> Entries(const fs::path& Folder)
{
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Folder))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

// The unnamed stream closes at the end of the statement, so the text is in the file for the next
// call.
void WriteFile(const fs::path& File, const std::string& Text) { std::ofstream(File) << Text; }

std::string ReadFile(const fs::path& File)
{
    std::ifstream In(File);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

class TemporaryFolderTest : public ::testing::Test {
protected:
    std::string Temp() const { return Root.Temp().string() + "/"; }
    kestrova::test::TestRoot Root;
};

TEST_F(TemporaryFolderTest, WritableFolderIsReturnedAndNothingStays)
{
    EXPECT_EQ(GetTemporaryPath(false), Temp());
    EXPECT_EQ(GetTemporaryPath(true), Temp());
    EXPECT_EQ(GetTempFolderW(true), ToUtf16(Temp()));
    EXPECT_TRUE(Entries(Root.Temp()).empty());

    // A relative setting is made a full path.
    fs::path Before = fs::current_path();
    // A relative setting is resolved against the current folder, which belongs to the whole
    // process and is therefore put back afterwards.
    ASSERT_EQ(::chdir(Root.Base().c_str()), 0);
    Root.Environment().Set("TMPDIR", "temp/../temp");
    EXPECT_EQ(GetTemporaryPath(true), Temp());
    ASSERT_EQ(::chdir(Before.c_str()), 0);
}

TEST_F(TemporaryFolderTest, LeftoverTestLogOfOurOwnIsRemoved)
{
    WriteFile(Root.Temp() / "Test.log", "left by an earlier run");
    EXPECT_EQ(GetTemporaryPath(false), Temp());
    EXPECT_TRUE(Entries(Root.Temp()).empty());

    // Written again because the first call removed it.
    WriteFile(Root.Temp() / "Test.log", "left by an earlier run");
    EXPECT_EQ(GetTempFolderW(true), ToUtf16(Temp()));
    EXPECT_TRUE(Entries(Root.Temp()).empty());
}

TEST_F(TemporaryFolderTest, PlantedLinkIsNeitherFollowedNorRemoved)
{
    fs::path Target = Root.Base() / "target.txt";
    WriteFile(Target, "keep");
    fs::create_symlink(Target, Root.Temp() / "Test.log");
    // A link to nothing shows another mishap: opening it for creation would make the missing file
    // appear.
    fs::create_symlink(Root.Base() / "dangling", Root.Temp() / "Test-link.log");

    EXPECT_EQ(GetTemporaryPath(true), Temp());
    EXPECT_EQ(GetTemporaryPath(false), Temp());
    EXPECT_EQ(ReadFile(Target), "keep");
    EXPECT_TRUE(fs::is_symlink(Root.Temp() / "Test.log"));
    EXPECT_FALSE(fs::exists(Root.Base() / "dangling"));
    EXPECT_EQ(Entries(Root.Temp()), (std::vector<std::string>{"Test-link.log", "Test.log"}));
}

TEST_F(TemporaryFolderTest, AnotherUsersTestLogStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    const passwd* Nobody = ::getpwnam("nobody");
    ASSERT_NE(Nobody, nullptr);
    fs::path Theirs = Root.Temp() / "Test.log";
    WriteFile(Theirs, "theirs");
    ASSERT_EQ(::chown(Theirs.c_str(), Nobody->pw_uid, Nobody->pw_gid), 0);

    EXPECT_EQ(GetTemporaryPath(true), Temp());
    EXPECT_EQ(GetTemporaryPath(false), Temp());
    EXPECT_EQ(ReadFile(Theirs), "theirs");
    EXPECT_EQ(Entries(Root.Temp()), std::vector<std::string>{"Test.log"});
}

TEST_F(TemporaryFolderTest, ReadOnlyFolderGivesNothing)
{
    // Root writes anywhere, so a read-only folder is tried as another user.
    if (::geteuid() == 0) {
        const passwd* Nobody = ::getpwnam("nobody");
        ASSERT_NE(Nobody, nullptr);
        // The other user may now read and enter both folders, but only their owner can write
        // there.
        ASSERT_EQ(::chmod(Root.Base().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(Root.Temp().c_str(), 0755), 0);
        // Dropping root cannot be undone, so a child does it and answers by exit code; _exit keeps
        // it from running the test program's own exit work.
        pid_t Child = ::fork();
        if (Child == 0) {
            // The group goes first, since after setuid the process may no longer change it. Exit
            // code 10 means the switch failed, 1 that a folder was returned though it cannot be
            // written, 2 that the call with false gave another path.
            if (::setgid(Nobody->pw_gid) != 0 || ::setuid(Nobody->pw_uid) != 0)
                ::_exit(10);
            if (!GetTemporaryPath(true).empty() || !GetTempFolderW(true).empty())
                ::_exit(1);
            ::_exit(GetTemporaryPath(false) == Temp() ? 0 : 2);
        }
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 0);
    } else {
        // Without root the mode bits bind this process itself, so no child is needed.
        ASSERT_EQ(::chmod(Root.Temp().c_str(), 0555), 0);
        EXPECT_EQ(GetTemporaryPath(true), "");
        EXPECT_EQ(GetTemporaryPath(false), Temp());
        ::chmod(Root.Temp().c_str(), 0755);
    }
    EXPECT_TRUE(Entries(Root.Temp()).empty());
}

TEST(FontsFolder, ShellFolderIsTakenFallbacksNeedArial)
{
    kestrova::test::TestRoot Root;
    fs::path WithArial = Root.Base() / "win1";
    fs::path WithoutArial = Root.Base() / "win2";
    fs::create_directories(WithArial / "Fonts");
    fs::create_directories(WithoutArial / "Fonts");
    WriteFile(WithArial / "Fonts" / "arial.ttf", "");
    const std::string A = WithArial.string(), B = WithoutArial.string();

    struct Case {
        std::string ShellFonts, ShellWindows, SystemWindows, Expected;
    };
    // In the fourth row the shell's win2 has Fonts but no arial.ttf, so the search goes on to win1
    // and gives win1/Fonts/.
    const Case Cases[] = {
        {B + "/Fonts", "", "", B + "/Fonts/"}, // reported by the shell: no Arial test
        {"", A, "", A + "/Fonts/"},
        {"", B, "", ""},
        {"", B, A, A + "/Fonts/"},
        {"", "", B, ""},
        {"", "", "", ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ChooseFontsFolder(C.ShellFonts, C.ShellWindows, C.SystemWindows), C.Expected)
            << C.ShellFonts << "|" << C.ShellWindows << "|" << C.SystemWindows;

    // The real folder differs between machines, so only its form is checked.
    std::string Fonts = GetWindowsFontPath();
    ASSERT_FALSE(Fonts.empty());
    EXPECT_EQ(Fonts.back(), '/');
    EXPECT_TRUE(fs::is_directory(Fonts));
}

TEST(UserDataFolder, KstvBelowLocalApplicationDataElseTemporaryFolder)
{
    kestrova::test::TestRoot Root;
    const std::u16string Data = ToUtf16(Root.Data().string() + "/");
    const std::u16string Temp = ToUtf16(Root.Temp().string() + "/");
    EXPECT_EQ(GetSpecialFolderPath(28), ToUtf16(Root.Data().string()));
    EXPECT_EQ(GetSpecialFolderPath(5), u"");
    EXPECT_EQ(UserAppDataPath(), Data);

    // Must come before the call with true: false creates nothing and falls back to the temporary
    // folder while KSTV is missing.
    EXPECT_EQ(UserAppDataKSTVPath(false), Temp);
    EXPECT_FALSE(fs::exists(Root.Data() / "KSTV"));
    EXPECT_EQ(UserAppDataKSTVPath(true), Data + u"KSTV/");
    struct stat St;
    ASSERT_EQ(::stat((Root.Data() / "KSTV").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700u);
    // Same call as above, but the folder now exists.
    EXPECT_EQ(UserAppDataKSTVPath(false), Data + u"KSTV/");
}

} // namespace
