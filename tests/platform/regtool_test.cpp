/*
 * Runs the regtool program as a child process and judges it by its exit code and standard output.
 * The tests share one convention: 0 is success, 1 means the key or value was not found, and 2
 * means the command line or a value on it was not acceptable. The child inherits the environment
 * of the test, so it works on the fixture's root, and one test reads back through RegKey what the
 * tool wrote.
 */
#include "platform/registry.h"

#include "support/test_root.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace platform;

namespace {

struct ToolRun {
    // Stays -1 when the pipe or the start fails, and is set to -1 for a child that did not exit
    // normally, so it cannot be taken for one of the tool's codes.
    int Exit = -1;
    std::string Out;
};

// Runs regtool with Args (no shell in between) and collects its standard output.
ToolRun Regtool(const std::vector<std::string>& Args)
{
    std::vector<std::string> All{REGTOOL_PATH};
    All.insert(All.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    // Argv points into the strings of All, so All must not change or go away before the child has
    // been started.
    for (std::string& Arg : All)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);

    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return {};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The pipe's write end becomes the child's standard output; standard error is not redirected
    // and does not end up in Out.
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    pid_t Child;
    ToolRun Result;
    if (posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ) == 0) {
        ::close(Pipe[1]);
        // The parent's write end had to be closed first, or read would not see the end of the
        // output. Reading comes before waiting because a child that fills the pipe would block and
        // not exit.
        char Buffer[4096];
        ssize_t Got;
        while ((Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0)
            Result.Out.append(Buffer, Got);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        Result.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    } else {
        ::close(Pipe[1]);
    }
    ::close(Pipe[0]);
    posix_spawn_file_actions_destroy(&Actions);
    return Result;
}

class RegtoolTest : public ::testing::Test {
protected:
    kestrova::test::TestRoot Root;
};

TEST_F(RegtoolTest, SetThenQueryEveryType)
{
    const std::string Key = "HKLM\\SOFTWARE\\Kestrova\\Kestrova";
    // The first set also makes the key. The space in the value arrives intact, as no shell splits
    // the arguments.
    EXPECT_EQ(Regtool({"set", Key, "Path", "REG_SZ", "/opt/kestrova suite/"}).Exit, 0);
    EXPECT_EQ(Regtool({"set", Key, "SvcInstall", "REG_DWORD", "0x3"}).Exit, 0);
    EXPECT_EQ(Regtool({"set", Key, "Big", "REG_QWORD", "4294967296"}).Exit, 0);
    EXPECT_EQ(Regtool({"set", Key, "Link", "REG_MULTI_SZ", "a.ttc", "b.ttc"}).Exit, 0);
    // Spaces and commas between the byte pairs are skipped, so this is stored as the three bytes
    // 00 FF 10.
    EXPECT_EQ(Regtool({"set", Key, "Blob", "REG_BINARY", "00 ff,10"}).Exit, 0);
    EXPECT_EQ(Regtool({"set", Key, "", "REG_SZ", "default"}).Exit, 0);

    ToolRun Query = Regtool({"query", "hklm\\software\\kestrova\\kestrova"});
    EXPECT_EQ(Query.Exit, 0);
    // The root is written in its long form while the rest of the path stays as typed. Values come
    // in the order they were set, numbers in hex (4294967296 is 0x100000000), and the items of a
    // list are joined by a visible backslash and zero.
    EXPECT_EQ(Query.Out, "HKEY_LOCAL_MACHINE\\software\\kestrova\\kestrova\n"
                         "    Path    REG_SZ    /opt/kestrova suite/\n"
                         "    SvcInstall    REG_DWORD    0x3\n"
                         "    Big    REG_QWORD    0x100000000\n"
                         "    Link    REG_MULTI_SZ    a.ttc\\0b.ttc\n"
                         "    Blob    REG_BINARY    00FF10\n"
                         "    (Default)    REG_SZ    default\n");

    // What regtool wrote, the programs read.
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    std::uint32_t Status = 0;
    EXPECT_EQ(Product.QueryDword("SvcInstall", Status), ERROR_SUCCESS);
    EXPECT_EQ(Status, 3u);
}

TEST_F(RegtoolTest, WrongCommandLinesAndMissingKeys)
{
    EXPECT_EQ(Regtool({"query"}).Exit, 2);
    EXPECT_EQ(Regtool({"query", "SOFTWARE\\Kestrova"}).Exit, 2);
    // 4294967296 is one more than a REG_DWORD can hold; it has to be refused and not cut down to
    // 0.
    EXPECT_EQ(Regtool({"set", "HKCU\\Software\\K", "n", "REG_DWORD", "4294967296"}).Exit, 2);
    EXPECT_EQ(Regtool({"set", "HKCU\\Software\\K", "n", "REG_DWORD", "-1"}).Exit, 2);
    EXPECT_EQ(Regtool({"set", "HKCU\\Software\\K", "n", "REG_BINARY", "0g"}).Exit, 2);
    EXPECT_EQ(Regtool({"set", "HKCU\\Software\\K", "n", "REG_WHATEVER", "1"}).Exit, 2);
    // The refused sets above left nothing behind: the key itself does not exist.
    EXPECT_EQ(Regtool({"query", "HKCU\\Software\\K"}).Exit, 1);
    // A bare root is turned down as a wrong command line, so a whole hive cannot be deleted by
    // leaving out the path.
    EXPECT_EQ(Regtool({"delete", "HKLM"}).Exit, 2);
}

TEST_F(RegtoolTest, DeleteValueThenKeyTree)
{
    const std::string Key = "HKCU\\Software\\Kestrova\\Kestrova";
    ASSERT_EQ(Regtool({"set", Key + "\\Update", "PatchPath", "REG_SZ", "/tmp/p/"}).Exit, 0);
    ASSERT_EQ(Regtool({"set", Key, "Language", "REG_DWORD", "2"}).Exit, 0);
    // With a value name, delete removes that value in any case of letters; without one, as further
    // below, it removes the key and its subkeys.
    EXPECT_EQ(Regtool({"delete", Key, "language"}).Exit, 0);
    EXPECT_EQ(Regtool({"query", Key, "Language"}).Exit, 1);
    EXPECT_EQ(Regtool({"delete", Key, "Language"}).Exit, 1);
    EXPECT_EQ(Regtool({"delete", "HKCU\\Software\\Kestrova"}).Exit, 0);
    EXPECT_EQ(Regtool({"query", Key + "\\Update"}).Exit, 1);
    EXPECT_EQ(Regtool({"query", "HKCU\\Software"}).Exit, 0);
}

TEST_F(RegtoolTest, ExportWritesRegedit4Text)
{
    const std::string Key = "HKCR\\.pdf";
    ASSERT_EQ(Regtool({"set", Key, "", "REG_SZ", "brevane.Document.3"}).Exit, 0);
    ASSERT_EQ(Regtool({"set", Key, "Content Type", "REG_SZ", "application/\"pdf\"\\x"}).Exit, 0);
    ASSERT_EQ(Regtool({"set", Key + "\\OpenWithList", "Flags", "REG_DWORD", "10"}).Exit, 0);
    ASSERT_EQ(Regtool({"set", Key + "\\OpenWithList", "Cmd", "REG_EXPAND_SZ", "%a"}).Exit, 0);

    // In strings, quotes and backslashes get a backslash in front. The number 10 becomes eight hex
    // digits, 0000000a, and the expandable "%a" is written as its bytes 25, 61 and a closing 00. A
    // key's own values come before its subkeys.
    std::string Expected = "REGEDIT4\n\n"
                           "[HKEY_CLASSES_ROOT\\.pdf]\n"
                           "@=\"brevane.Document.3\"\n"
                           "\"Content Type\"=\"application/\\\"pdf\\\"\\\\x\"\n\n"
                           "[HKEY_CLASSES_ROOT\\.pdf\\OpenWithList]\n"
                           "\"Flags\"=dword:0000000a\n"
                           "\"Cmd\"=hex(2):25,61,00\n\n";
    ToolRun Shown = Regtool({"export", Key});
    EXPECT_EQ(Shown.Exit, 0);
    EXPECT_EQ(Shown.Out, Expected);

    // With a file name, the same text goes to the file.
    std::string File = (Root.Base() / "pdf.reg").string();
    ASSERT_EQ(Regtool({"export", Key, File}).Exit, 0);
    std::ifstream In(File);
    std::stringstream Text;
    Text << In.rdbuf();
    EXPECT_EQ(Text.str(), Expected);
}

} // namespace
