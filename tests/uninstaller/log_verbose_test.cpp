// The logger: its log file name, and the log folder it prepares in a private root.

#include "uninstaller/log_verbose.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrova::test::TestRoot;

// Every entry below Folder, relative to it.
std::vector<std::string> Listing(const fs::path& Folder)
{
    // Directory iteration has no defined order, so the names are sorted before they are returned
    // and callers can compare them with a fixed list. Folder must exist, otherwise the iterator
    // throws.
    std::vector<std::string> Names;
    for (const auto& Entry : fs::recursive_directory_iterator(Folder))
        Names.push_back(fs::relative(Entry.path(), Folder).string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEST(LogVerboseTest, NamesTheLogFileAfterTheProgram)
{
    // The order of the endings matters. From a.exe.tmp both go, leaving a.log, but from a.tmp.exe
    // only .exe goes, leaving a.tmp.log. Letter case is ignored when matching an ending and kept
    // in what remains. Without an ending, uninstall and tessix still get a log file, while other
    // gets the empty name.
    const std::pair<const char*, const char*> Cases[] = {
        {"/opt/kestrova/uninstall.exe", "uninstall.log"},
        {"/opt/kestrova/UNINSTALL.EXE", "UNINSTALL.log"},
        {"/tmp/setup.tmp", "setup.log"},
        {"/tmp/Setup.Tmp", "Setup.log"},
        {"/tmp/a.exe.tmp", "a.log"},
        {"/tmp/a.tmp.exe", "a.tmp.log"},
        {"/opt/kestrova/uninstall", "uninstall.log"},
        {"/opt/kestrova/tessix", "tessix.log"},
        {"/opt/kestrova/uninstall.sh", ""},
        {"/opt/kestrova/other", ""},
    };
    for (const auto& [Executable, LogFile] : Cases)
        EXPECT_EQ(uninstaller::LogFileNameOf(Executable), LogFile) << Executable;
}

class LogFolderTest : public ::testing::Test {
protected:
    // Only builds the path. Each test creates this folder, and KSTV below it, when it needs them,
    // because their presence is what decides the log folder.
    fs::path Common() const { return Root.Root() / "programdata"; }
    TestRoot Root;
};

TEST_F(LogFolderTest, WithoutTheProductsDataFolderTheLogStaysBesideTheProgram)
{
    fs::create_directories(Common());
    const uninstaller::TLogVerbose Logger("/opt/kestrova/uninstall");
    EXPECT_EQ(Logger.LogFileName(), "uninstall.log");
    EXPECT_EQ(Logger.ExeFolder(), "/opt/kestrova/");
    EXPECT_EQ(Logger.LogFolder(), "/opt/kestrova/");
    EXPECT_FALSE(Logger.InCommonAppData());
    EXPECT_EQ(Logger.ProcessId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(Listing(Common()).empty()) << "no folder is made above the log folder";
    // Even a call that may create the log folder returns an empty path while KSTV is absent.
    EXPECT_EQ(uninstaller::GetLogFolderPath(true, true), "");
}

TEST_F(LogFolderTest, WithTheProductsDataFolderTheLogFolderIsMadeAndNoProbeStays)
{
    fs::create_directories(Common() / "KSTV");
    std::string Folder = uninstaller::GetLogFolderPath(false, true);
    EXPECT_EQ(Folder, "") << "without Create nothing is made";
    EXPECT_FALSE(fs::exists(Common() / "KSTV" / "Log"));

    // Constructing the logger is enough to create the Log folder; no message has to be written
    // first.
    const uninstaller::TLogVerbose Logger("/opt/kestrova/uninstall");
    const std::string Expected = (Common() / "KSTV" / "Log").string() + "/";
    EXPECT_EQ(Logger.LogFolder(), Expected);
    EXPECT_TRUE(Logger.InCommonAppData());
    // The exact listing also shows that no file remains in the new folder.
    EXPECT_EQ(Listing(Common()), (std::vector<std::string>{"KSTV", "KSTV/Log"}));

    // A probe file left by an earlier run goes too; the folder is found again.
    std::ofstream(Common() / "KSTV" / "Log" / "Test.log") << "left";
    // The log folder exists by now, so it is found although the first argument forbids creating
    // it.
    EXPECT_EQ(uninstaller::GetLogFolderPath(false, true), Expected);
    EXPECT_EQ(uninstaller::GetLogFolderPath(false, false), Expected);
    EXPECT_EQ(Listing(Common()), (std::vector<std::string>{"KSTV", "KSTV/Log"}));
}

TEST_F(LogFolderTest, ALinkWhereTheProductsDataFolderShouldBeIsNotFollowed)
{
    fs::create_directories(Common());
    const fs::path Elsewhere = Common().parent_path() / "elsewhere";
    fs::create_directories(Elsewhere);
    // The link leads to a real directory, so a check that follows links would take it for the data
    // folder. The test needs that target to exist, otherwise it would only repeat the case of an
    // absent folder.
    fs::create_directory_symlink(Elsewhere, Common() / "KSTV");
    const uninstaller::TLogVerbose Logger("/opt/kestrova/uninstall");
    EXPECT_EQ(Logger.LogFolder(), "/opt/kestrova/");
    EXPECT_FALSE(Logger.InCommonAppData());
    EXPECT_EQ(uninstaller::GetLogFolderPath(true, false), "");
    EXPECT_TRUE(fs::is_empty(Elsewhere)) << "no log folder is made through the link";
}

TEST_F(LogFolderTest, AProgramWithoutALogFileNameHasNoFolderOfItsOwn)
{
    fs::create_directories(Common());
    // Built before KSTV exists, so the only place left would be beside the program, and without a
    // log file name that is empty too.
    const uninstaller::TLogVerbose Beside("/opt/kestrova/other");
    EXPECT_EQ(Beside.LogFileName(), "");
    EXPECT_EQ(Beside.ExeFolder(), "");
    EXPECT_EQ(Beside.LogFolder(), "");

    fs::create_directories(Common() / "KSTV");
    // The common folder does not depend on the program's name. The trailing underscore keeps this
    // variable from hiding Common(), which the next line calls.
    const uninstaller::TLogVerbose Common_("/opt/kestrova/other");
    EXPECT_EQ(Common_.LogFolder(), (Common() / "KSTV" / "Log").string() + "/");
}

} // namespace
