/*
 * Checks registering and unregistering a module, through the registration tool when it is
 * installed and inside this process when it is not. Small test modules give the outcomes: one
 * succeeds, one fails, one lacks the entry point, and one path does not exist. RegisterCOMServer
 * reduces them to true or false, while CallRegistrationEntry and the tool's exit codes keep them
 * apart.
 */
#include "platform/com_registration.h"
#include "utility/com_server_registration.h"
#include "utility_fixture.h"
#include "test_paths.h"
#include "support/row_name.h"

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;

class RegistrationTest : public UtilityTest {
protected:
    // Puts any program where the tool is looked for, so a test decides how the tool behaves. An
    // earlier copy is replaced.
    void InstallTool(const char* Program)
    {
        const fs::path Tool = platform::RegistrationToolPath();
        fs::create_directories(Tool.parent_path());
        fs::copy_file(Program, Tool, fs::copy_options::overwrite_existing);
    }
};

namespace {

// Name becomes the test's name; Register chooses between registering and unregistering, and Result
// is what the caller should get.
struct ModuleRegistration {
    const char* Name;
    const char* Module;
    bool Register;
    bool Result;
};

const ModuleRegistration kModuleRegistrations[] = {
    {"SucceedingRegistered", MODULE_SUCCEEDING, true, true},
    {"SucceedingUnregistered", MODULE_SUCCEEDING, false, true},
    {"FailingRegistered", MODULE_FAILING, true, false},
    {"FailingUnregistered", MODULE_FAILING, false, false},
    {"PlainRegistered", MODULE_PLAIN, true, false},
    {"MissingRegistered", "/nonexistent/module.so", true, false},
};

class RegistrationByTheTool : public RegistrationTest, public ::testing::WithParamInterface<ModuleRegistration> {};

} // namespace

TEST_P(RegistrationByTheTool, DecidedWhenItRuns)
{
    // Has to come before the call, since without a tool the module would be called in process and
    // the same results would prove nothing about the tool.
    InstallTool(REGSVR_PATH);
    const ModuleRegistration& Each = GetParam();
    EXPECT_EQ(utility::RegisterCOMServer(Each.Module, Each.Register), Each.Result) << Each.Module << Each.Register;
}

INSTANTIATE_TEST_SUITE_P(Modules, RegistrationByTheTool, ::testing::ValuesIn(kModuleRegistrations),
                         kestrova::test::RowName());

TEST_F(RegistrationTest, ANonZeroExitIsFinalWithoutLoadingTheModuleHere)
{
    // A tool that fails whatever it is given: the module, which would register, is not
    // tried in process.
    InstallTool(TEST_HELPER_PATH);
    EXPECT_FALSE(utility::RegisterCOMServer(MODULE_SUCCEEDING, true));
}

TEST_F(RegistrationTest, WithoutTheToolTheModuleIsCalledInProcess)
{
    // Guards the meaning of the test: with a tool present the calls below would go through it.
    ASSERT_FALSE(fs::exists(platform::RegistrationToolPath()));
    EXPECT_TRUE(utility::RegisterCOMServer(MODULE_SUCCEEDING, true));
    EXPECT_TRUE(utility::RegisterCOMServer(MODULE_SUCCEEDING, false));
    EXPECT_FALSE(utility::RegisterCOMServer(MODULE_FAILING, true));
    EXPECT_FALSE(utility::RegisterCOMServer(MODULE_PLAIN, true));
    EXPECT_FALSE(utility::RegisterCOMServer("/nonexistent/module.so", true));
}

TEST(RegistrationTool, ExitCodesTellTheOutcomesApart)
{
    using platform::RegistrationOutcome;
    // The plain module loads but has no entry to call, which differs from a file that cannot be
    // loaded at all.
    EXPECT_EQ(platform::CallRegistrationEntry(MODULE_SUCCEEDING, true), RegistrationOutcome::Done);
    EXPECT_EQ(platform::CallRegistrationEntry(MODULE_FAILING, false), RegistrationOutcome::CallFailed);
    EXPECT_EQ(platform::CallRegistrationEntry(MODULE_PLAIN, true), RegistrationOutcome::EntryMissing);
    EXPECT_EQ(platform::CallRegistrationEntry("/nonexistent/module.so", true), RegistrationOutcome::LoadFailed);
    const RegistrationOutcome All[] = {RegistrationOutcome::Done, RegistrationOutcome::LoadFailed,
                                       RegistrationOutcome::EntryMissing, RegistrationOutcome::CallFailed};
    // Paired with All by position. Each outcome needs its own number, because the exit code is all
    // that the tool can hand back to its caller.
    const int Codes[] = {0, 3, 4, 5};
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(platform::RegistrationExitCode(All[I]), Codes[I]);
}

} // namespace
