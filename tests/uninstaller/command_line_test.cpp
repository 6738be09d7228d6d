// The uninstaller's command line, the utility's verb, the arguments of the temporary
// copy, and the wizard's steps from state to state.

#include "uninstaller/command_line.h"
#include "uninstaller/wizard_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace uninstaller;

TEST(UninstallCommandLineTest, SwitchesSetTheModeAndSilence)
{
    struct Case {
        std::vector<std::string> Arguments;
        TLaunchMode Mode;
        bool Silent;
    };
    const Case Cases[] = {
        {{}, lmNormal, false},
        {{"/s"}, lmNormal, true},
        {{" /S "}, lmNormal, true},
        {{"/S\t"}, lmNormal, true},
        {{"/srv"}, lmService, true},
        {{"/MSI"}, lmInstaller, true},
        {{"/SRV", "/MSI"}, lmInstaller, true},
        {{"/MSI", "/SRV"}, lmService, true},
        {{"/RST"}, lmNormal, false},
        {{"/RST", "/s"}, lmNormal, true},
        {{"/S /MSI"}, lmNormal, false}, // one argument, compared whole
        {{"-S"}, lmNormal, false},
        {{"/SILENT"}, lmNormal, false},
        {{"S"}, lmNormal, false},
    };
    for (const Case& C : Cases) {
        const TCommandLine Line = ParseCommandLine(C.Arguments);
        const std::string Shown = testing::PrintToString(C.Arguments);
        EXPECT_EQ(Line.LaunchMode, C.Mode) << Shown;
        EXPECT_EQ(Line.Silent, C.Silent) << Shown;
    }
    EXPECT_STREQ(UtilityVerb(lmNormal), "/AU");
    EXPECT_STREQ(UtilityVerb(lmService), "/AU");
    EXPECT_STREQ(UtilityVerb(lmInstaller), "/AUM");
}

TEST(UninstallCommandLineTest, TheCopyGetsTheArgumentsUpperCasedAndTrimmed)
{
    const std::pair<std::vector<std::string>, std::string> Cases[] = {
        {{}, ""},         {{"/srv"}, "/SRV"},         {{" /s ", "/rst"}, "/S /RST"},
        {{"a b"}, "A B"}, {{"", "/msi", ""}, "/MSI"}, {{"/x", "", "/y"}, "/X  /Y"},
    };
    for (const auto& [Arguments, Text] : Cases)
        EXPECT_EQ(RelaunchArguments(Arguments), Text) << testing::PrintToString(Arguments);
}

TEST(UninstallWizardStateTest, StepsFromStateToState)
{
    struct Case {
        TWizardState From;
        int UtilResult;
        std::optional<TWizardState> To;
    };
    const Case Cases[] = {
        {wsNone, -1, wsWelcome},
        {wsWelcome, -1, wsCheck},
        {wsCheck, -1, wsWork},
        {wsWork, 0, wsRemoved},
        {wsWork, 1, wsRetryAfterRestart},
        {wsWork, 11, wsRetryAfterRestart},
        {wsWork, 2, wsFinishAfterRestart},
        {wsWork, 10, wsFinishAfterRestart},
        {wsWork, 3, wsUnknownResult},
        {wsWork, 12, wsUnknownResult},
        {wsWork, -1, wsUnknownResult},
        {wsWork, 137, wsUnknownResult},
        {wsRemoved, 0, std::nullopt},
        {wsRetryAfterRestart, 1, std::nullopt},
        {wsFinishAfterRestart, 2, std::nullopt},
        {wsUnknownResult, 3, std::nullopt},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(NextWizardState(C.From, C.UtilResult), C.To) << C.From << " " << C.UtilResult;
}

} // namespace
