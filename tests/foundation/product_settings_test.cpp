/*
 * Checks the product settings kept in the registry: the installation path of the machine, the last
 * save folder of the user, and whether the machine hive can be written. Both paths come back with
 * a closing separator. The tests write registry values or change the mode of the hive file, then
 * ask again, so answers must follow the current state.
 */
#include "foundation/product_settings.h"
#include "platform/registry.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace foundation;
using namespace platform;

namespace {

class ProductSettingsTest : public ::testing::Test {
protected:
    void SetMachinePath(const std::string& Path)
    {
        RegKey Key;
        ASSERT_EQ(Key.Create(RegRoot::LocalMachine, ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
        ASSERT_EQ(Key.SetString("Path", Path), ERROR_SUCCESS);
    }
    kestrova::test::TestRoot Root;
};

TEST_F(ProductSettingsTest, InstallationPathGainsItsSeparator)
{
    EXPECT_EQ(GetInstallationPath(), ""); // no key
    RegKey Key;
    ASSERT_EQ(Key.Create(RegRoot::LocalMachine, ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallationPath(), ""); // no value

    struct Case {
        const char* Stored;
        const char* Returned;
    };
    // An empty value stays empty instead of becoming "/", which would name the root folder.
    const Case Cases[] = {
        {"/opt/kestrova", "/opt/kestrova/"},
        {"/opt/kestrova/", "/opt/kestrova/"},
        {"", ""},
        {"/", "/"},
    };
    for (const Case& C : Cases) {
        SetMachinePath(C.Stored);
        EXPECT_EQ(GetInstallationPath(), C.Returned) << C.Stored;
    }
    // Replaces the string by a number; a value of the wrong type reads like a missing one.
    ASSERT_EQ(Key.SetDword("Path", 1), ERROR_SUCCESS);
    EXPECT_EQ(GetInstallationPath(), "");
}

TEST_F(ProductSettingsTest, LastSaveAsPathIsPerUser)
{
    EXPECT_EQ(GetLastSaveAsPath(), u"");
    SetLastSaveAsPath(u"/home/anna/Dokumente/Größe");
    EXPECT_EQ(GetLastSaveAsPath(), u"/home/anna/Dokumente/Größe/");

    RegKey Key;
    ASSERT_EQ(Key.Open(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    std::string Stored;
    ASSERT_EQ(Key.QueryString("LastSaveAsPath", Stored), ERROR_SUCCESS);
    // The separator is already in the stored text, so it is added on writing.
    EXPECT_EQ(Stored, "/home/anna/Dokumente/Größe/");
    RegKey Machine;
    // Saving the user's path must not create the machine key.
    EXPECT_EQ(Machine.Open(RegRoot::LocalMachine, ProductKey, RegAccess::Read), ERROR_FILE_NOT_FOUND);

    SetLastSaveAsPath(u"/tmp/");
    EXPECT_EQ(GetLastSaveAsPath(), u"/tmp/");
}

TEST_F(ProductSettingsTest, HklmAccessFollowsTheMachineHive)
{
    EXPECT_TRUE(RegistryHKLMAccessRW());
    const auto Hive = Root.Root() / "registry" / "machine.db";
    // Takes the write permission from the hive file, which has to exist by now. The answer must
    // change at once, and again after 0644, so it cannot be remembered from the first call.
    ASSERT_EQ(::chmod(Hive.c_str(), 0444), 0);
    EXPECT_FALSE(RegistryHKLMAccessRW());
    ASSERT_EQ(::chmod(Hive.c_str(), 0644), 0);
    EXPECT_TRUE(RegistryHKLMAccessRW());
}

} // namespace
