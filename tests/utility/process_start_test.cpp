/*
 * Checks how a command line is split into arguments and how a program is started with them. The
 * helper program ends with a chosen code, kills itself or writes down its arguments, so each test
 * sees what really reached the child. RunProcess returns whether the program ran; the ExitCode it
 * fills holds the child's own code, or an errno value when a named program cannot be started.
 */
#include "platform/process_start.h"
#include "utility/process_services.h"
#include "utility_fixture.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <signal.h>

#include <cerrno>

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;

struct SplitCase {
    const char* CommandLine;
    std::vector<std::string> Arguments;
};

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    // Quotes may open in the middle of a word and only switch blank handling: a"b c"d gives the
    // single argument ab cd. An empty pair of quotes still makes an argument, whereas an empty
    // line makes none.
    const SplitCase Cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\\\\\"a b\\\\\"", {"\\a b\\"}}, // 2n backslashes before a quote: n, and the quote quotes
        {"\\\"a", {"\"a"}},               // 2n+1: n and a literal quote
        {"a\\\\b", {"a\\\\b"}},           // backslashes before anything else stay
        {"\"a\"\"b\"", {"a\"b"}},         // a doubled quote inside quotes is one quote
        {"\"\"", {""}},
        {"; rm -rf /", {";", "rm", "-rf", "/"}},
    };
    for (const SplitCase& Case : Cases)
        EXPECT_EQ(platform::SplitCommandLine(Case.CommandLine), Case.Arguments) << Case.CommandLine;
}

class RunProcessTest : public UtilityTest {};

namespace {

struct ProcessEnd {
    const char* Name;
    std::string Arguments;
    std::uint32_t ExitCode;
};

// A program ended by a signal has no exit code of its own, so the last row expects
// SignalExitCodeBase plus the signal's number.
const ProcessEnd kProcessEnds[] = {{"Exit0", "--exit 0", 0},
                                   {"Exit1", "--exit 1", 1},
                                   {"Exit11", "--exit 11", 11},
                                   {"Exit255", "--exit 255", 255},
                                   {"Killed", "--kill", platform::SignalExitCodeBase + SIGKILL}};

// Adds only the parameter interface, since UtilityTest already brings the ::testing::Test base and
// a second one would be ambiguous.
class RunProcessExit : public RunProcessTest, public ::testing::WithParamInterface<ProcessEnd> {};

} // namespace

TEST_P(RunProcessExit, CodesPassAndSignalsMapAboveThem)
{
    const ProcessEnd& Each = GetParam();
    // A value that no row expects, so a code that was never written cannot pass.
    std::uint32_t ExitCode = 12345;
    // True even for the failing and the killed program: the result tells that it ran, not how it
    // ended.
    EXPECT_TRUE(utility::RunProcess(TEST_HELPER_PATH, Each.Arguments, 0, ExitCode, true)) << Each.Arguments;
    EXPECT_EQ(ExitCode, Each.ExitCode) << Each.Arguments;
}

INSTANTIATE_TEST_SUITE_P(Ends, RunProcessExit, ::testing::ValuesIn(kProcessEnds), kestrova::test::RowName());

TEST_F(RunProcessTest, ArgumentsArriveLiterallyWithoutAShell)
{
    const std::string Out = (Root.Temp() / "args.txt").string();
    std::uint32_t ExitCode = 1;
    // The helper takes the first argument after --args as its output file and writes the rest one
    // to a line. A shell would have expanded $HOME and run id; here both arrive as typed.
    ASSERT_TRUE(
        utility::RunProcess(TEST_HELPER_PATH, "--args " + Out + " \"; rm -rf x\" $HOME `id` a b", 0, ExitCode, true));
    EXPECT_EQ(ExitCode, 0u);
    EXPECT_EQ(ReadFile(Out), "; rm -rf x\n$HOME\n`id`\na\nb\n");
}

TEST_F(RunProcessTest, RunsAProgramWhosePathHasBlanks)
{
    const fs::path Folder = Root.Base() / "Program Files" / "Kestrova";
    fs::create_directories(Folder);
    fs::copy_file(TEST_HELPER_PATH, Folder / "helper copy");
    std::uint32_t ExitCode = 0;
    // Blanks around the program are dropped, but those inside stay, because the path is not split
    // like the arguments.
    EXPECT_TRUE(utility::RunProcess("  " + (Folder / "helper copy").string() + " ", "--exit 7", 0, ExitCode, true));
    EXPECT_EQ(ExitCode, 7u);
}

TEST_F(RunProcessTest, RefusesEmptyRelativeAndMissingPrograms)
{
    std::uint32_t ExitCode = 99;
    EXPECT_FALSE(utility::RunProcess("   ", "", 0, ExitCode, true));
    // With no program named there is no system error to report, so the 99 is replaced by 0.
    EXPECT_EQ(ExitCode, 0u);
    // A bare name is never searched for, not even in the current folder.
    fs::copy_file(TEST_HELPER_PATH, Root.Temp() / "helper");
    // The current folder belongs to the whole process. It is put back right after the call, before
    // the exit code is checked, so later tests do not start in a temporary folder.
    const fs::path Previous = fs::current_path();
    fs::current_path(Root.Temp());
    EXPECT_FALSE(utility::RunProcess("helper", "--exit 0", 0, ExitCode, true));
    fs::current_path(Previous);
    EXPECT_EQ(ExitCode, static_cast<std::uint32_t>(ENOENT));
    EXPECT_FALSE(utility::RunProcess((Root.Temp() / "missing").string(), "", 0, ExitCode, true));
    EXPECT_EQ(ExitCode, static_cast<std::uint32_t>(ENOENT));
}

} // namespace
