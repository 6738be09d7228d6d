// The uninstaller's command line, the utility's verb, the arguments of the temporary
// copy, and the wizard's steps from state to state.

#include "uninstaller/command_line.h"
#include "uninstaller/wizard_state.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace uninstaller;

namespace {

// One row of the switch table: the arguments, and the mode and silence they must give. Name ends
// up in the test's name, so it must differ from row to row.
struct CommandSwitches {
    const char* Name;
    std::vector<std::string> Arguments;
    TLaunchMode Mode;
    bool Silent;
};

// The rows fix these rules: case and surrounding blanks do not matter, the later of two mode
// switches wins, and the service and installer modes are silent even without /S. Arguments that
// match no switch leave the normal mode, not silent.
const CommandSwitches kCommandSwitches[] = {
    {"None", {}, lmNormal, false},
    {"LowerCaseSilent", {"/s"}, lmNormal, true},
    {"SilentInBlanks", {" /S "}, lmNormal, true},
    {"SilentAndATab", {"/S\t"}, lmNormal, true},
    {"Service", {"/srv"}, lmService, true},
    {"Installer", {"/MSI"}, lmInstaller, true},
    {"ServiceThenInstaller", {"/SRV", "/MSI"}, lmInstaller, true},
    {"InstallerThenService", {"/MSI", "/SRV"}, lmService, true},
    {"Restart", {"/RST"}, lmNormal, false},
    {"RestartAndSilent", {"/RST", "/s"}, lmNormal, true},
    {"TwoSwitchesInOneArgument", {"/S /MSI"}, lmNormal, false}, // one argument, compared whole
    {"ADash", {"-S"}, lmNormal, false},
    {"SilentSpelledOut", {"/SILENT"}, lmNormal, false},
    {"NoSlash", {"S"}, lmNormal, false},
};

class UninstallCommandLineSwitches : public ::testing::TestWithParam<CommandSwitches> {};

} // namespace

TEST_P(UninstallCommandLineSwitches, SetTheModeAndSilence)
{
    const CommandSwitches& C = GetParam();
    const TCommandLine Line = ParseCommandLine(C.Arguments);
    const std::string Shown = testing::PrintToString(C.Arguments);
    EXPECT_EQ(Line.LaunchMode, C.Mode) << Shown;
    EXPECT_EQ(Line.Silent, C.Silent) << Shown;
}

// A row's name closes the full test name, as in
// Arguments/UninstallCommandLineSwitches.SetTheModeAndSilence/LowerCaseSilent.
INSTANTIATE_TEST_SUITE_P(Arguments, UninstallCommandLineSwitches, ::testing::ValuesIn(kCommandSwitches),
                         kestrova::test::RowName());

TEST(UninstallCommandLineTest, UtilityVerbOfEachMode)
{
    EXPECT_STREQ(UtilityVerb(lmNormal), "/AU");
    EXPECT_STREQ(UtilityVerb(lmService), "/AU");
    EXPECT_STREQ(UtilityVerb(lmInstaller), "/AUM");
}

TEST(UninstallCommandLineTest, TheCopyGetsTheArgumentsUpperCasedAndTrimmed)
{
    // The expected texts fit trimming each argument, joining with one blank and trimming the
    // result: empty arguments vanish at the ends, but one in the middle leaves two blanks, as in
    // "/X  /Y".
    const std::pair<std::vector<std::string>, std::string> Cases[] = {
        {{}, ""},         {{"/srv"}, "/SRV"},         {{" /s ", "/rst"}, "/S /RST"},
        {{"a b"}, "A B"}, {{"", "/msi", ""}, "/MSI"}, {{"/x", "", "/y"}, "/X  /Y"},
    };
    for (const auto& [Arguments, Text] : Cases)
        EXPECT_EQ(RelaunchArguments(Arguments), Text) << testing::PrintToString(Arguments);
}

namespace {

// One step of the wizard: the state it leaves, the utility's result at that moment, and the state
// that must follow. An empty To means that no state follows.
struct WizardStep {
    const char* Name;
    TWizardState From;
    int UtilResult;
    std::optional<TWizardState> To;
};

// The result decides only on leaving wsWork: the three steps before it go forward with -1, while
// wsWork turns the same -1 into wsUnknownResult. There 1 and 11 lead to a retry and 2 and 10 to a
// finish after restart; 3 and 12 lie just outside these codes.
const WizardStep kWizardSteps[] = {
    {"NoneToWelcome", wsNone, -1, wsWelcome},
    {"WelcomeToCheck", wsWelcome, -1, wsCheck},
    {"CheckToWork", wsCheck, -1, wsWork},
    {"WorkRemoved", wsWork, 0, wsRemoved},
    {"WorkRetryAfterRestart", wsWork, 1, wsRetryAfterRestart},
    {"WorkRetryAfterRestartCode11", wsWork, 11, wsRetryAfterRestart},
    {"WorkFinishAfterRestart", wsWork, 2, wsFinishAfterRestart},
    {"WorkFinishAfterRestartCode10", wsWork, 10, wsFinishAfterRestart},
    {"WorkUnknownCode3", wsWork, 3, wsUnknownResult},
    {"WorkUnknownCode12", wsWork, 12, wsUnknownResult},
    {"WorkUnknownCodeMinus1", wsWork, -1, wsUnknownResult},
    {"WorkKilled", wsWork, 137, wsUnknownResult},
    {"RemovedIsLast", wsRemoved, 0, std::nullopt},
    {"RetryAfterRestartIsLast", wsRetryAfterRestart, 1, std::nullopt},
    {"FinishAfterRestartIsLast", wsFinishAfterRestart, 2, std::nullopt},
    {"UnknownResultIsLast", wsUnknownResult, 3, std::nullopt},
};

class UninstallWizardStep : public ::testing::TestWithParam<WizardStep> {};

} // namespace

TEST_P(UninstallWizardStep, FromStateToState)
{
    const WizardStep& C = GetParam();
    // Both sides are optional, so a last state passes only if the function returns no state at
    // all.
    EXPECT_EQ(NextWizardState(C.From, C.UtilResult), C.To) << C.From << " " << C.UtilResult;
}

INSTANTIATE_TEST_SUITE_P(Steps, UninstallWizardStep, ::testing::ValuesIn(kWizardSteps), kestrova::test::RowName());

} // namespace
