/*
 * Checks the utility's small settings in the registry, the removal of legacy keys, and the repair
 * of the system's Path value. The settings tests write through one side and read through the
 * other, by the utility's functions or straight from the key. The Path tests set a value of a
 * given type and text, repair it, and compare both type and text afterwards.
 */
#include "foundation/product_settings.h"
#include "platform/registry.h"
#include "utility/path_environment.h"
#include "utility/product_values.h"
#include "utility_fixture.h"

namespace {

using kestrova::test::UtilityTest;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

class RegistryValuesTest : public UtilityTest {
protected:
    // Creates the key when it is missing, so a call on its own is enough to make an empty one. It
    // uses EXPECT because an ASSERT cannot stand in a function that returns a value.
    static RegKey Machine(std::string_view Key)
    {
        RegKey Opened;
        EXPECT_EQ(Opened.Create(RegRoot::LocalMachine, Key, RegAccess::AllAccess), ERROR_SUCCESS);
        return Opened;
    }
};

TEST_F(RegistryValuesTest, FoldersGainTheirSeparatorAndMissingOnesAreEmpty)
{
    EXPECT_EQ(utility::GetAddInPath(), "");
    EXPECT_EQ(utility::GetPatchPath(), "");
    Machine(foundation::ProductKey).SetString("AddinPath", "/opt/addin");
    Machine(utility::UpdateKey).SetString("PatchPath", "/var/patch/");
    // A separator is added only where it is missing: "/opt/addin" gains one, while "/var/patch/"
    // keeps its single one.
    EXPECT_EQ(utility::GetAddInPath(), "/opt/addin/");
    EXPECT_EQ(utility::GetPatchPath(), "/var/patch/");
    // Blanks around the folder are dropped before it is stored or read back.
    utility::SetSpoolFilePath("  /home/spool  ");
    EXPECT_EQ(utility::GetSpoolFilePath(), "/home/spool/");
    // An empty folder is ignored, so the earlier one stays.
    utility::SetSpoolFilePath("");
    EXPECT_EQ(utility::GetSpoolFilePath(), "/home/spool/");
}

TEST_F(RegistryValuesTest, OptionsAndServiceStatus)
{
    EXPECT_FALSE(utility::GetOptionB());
    utility::SetOptionB(true);
    EXPECT_TRUE(utility::GetOptionB());
    utility::SetOptionB(false);
    EXPECT_FALSE(utility::GetOptionB());
    utility::SetOptionA(true);
    EXPECT_TRUE(Machine(foundation::ProductKey).ValueExists("OptionA"));
    utility::SetOptionA(false);
    // Switching the option off deletes the value instead of storing a zero, so its mere presence
    // means on.
    EXPECT_FALSE(Machine(foundation::ProductKey).ValueExists("OptionA"));

    utility::SetServiceInstallStatus(3);
    EXPECT_EQ(utility::GetServiceInstallStatus(), 3u);
    utility::SetServiceInstallStatus(4); // ignored
    EXPECT_EQ(utility::GetServiceInstallStatus(), 3u);
    // Status 0 is kept as the absence of the value, while 3 above is stored.
    utility::SetServiceInstallStatus(0);
    EXPECT_FALSE(Machine(foundation::ProductKey).ValueExists("SvcInstall"));
    // Written past the setter, which would have ignored it. A stored number out of range reads as
    // 0.
    Machine(foundation::ProductKey).SetDword("SvcInstall", 9);
    EXPECT_EQ(utility::GetServiceInstallStatus(), 0u);
}

TEST_F(RegistryValuesTest, LegacyKeysGoInTheMachineAndEveryProfile)
{
    EXPECT_FALSE(utility::IsLegacyUninstallEntryPresent());
    Machine(utility::LegacyUninstallKey);
    // The key alone does not count; an entry is present only once it has its UninstallString.
    EXPECT_FALSE(utility::IsLegacyUninstallEntryPresent());
    Machine(utility::LegacyUninstallKey).SetString("UninstallString", "x");
    EXPECT_TRUE(utility::IsLegacyUninstallEntryPresent());

    // A key below the legacy one, so the deletion has to take a whole tree and not just an empty
    // key.
    Machine("\\Software\\Varnhold Docs\\Sub");
    RegKey User;
    ASSERT_EQ(User.Create(RegRoot::CurrentUser, "Software\\Varnhold Software\\Printer", RegAccess::AllAccess),
              ERROR_SUCCESS);
    RegKey Office;
    ASSERT_EQ(Office.Create(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova\\Office\\Word", RegAccess::AllAccess),
              ERROR_SUCCESS);
    // Both handles are closed first, so that none is open on the keys about to be deleted.
    User.Close();
    Office.Close();
    utility::DeleteLegacyDriverKeys();
    utility::DeleteOfficeUserKeys();
    RegKey Probe;
    EXPECT_NE(Probe.Open(RegRoot::LocalMachine, "Software\\Varnhold Docs", RegAccess::Read), ERROR_SUCCESS);
    EXPECT_NE(Probe.Open(RegRoot::CurrentUser, "Software\\Varnhold Software", RegAccess::Read), ERROR_SUCCESS);
    EXPECT_NE(Probe.Open(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova\\Office\\Word", RegAccess::Read),
              ERROR_SUCCESS);
    // Only the Word branch goes; its parent key stays.
    EXPECT_EQ(Probe.Open(RegRoot::CurrentUser, "Software\\Kestrova\\Kestrova\\Office", RegAccess::Read), ERROR_SUCCESS);
}

class PathEnvironmentTest : public RegistryValuesTest {
protected:
    // The type is a parameter because it is part of the check: a plain string with all the right
    // entries still does not count as intact.
    void SetPath(std::uint32_t Type, const std::string& Text)
    {
        Machine(utility::EnvironmentKey).SetValue("Path", Type, platform::RegStringData(Text));
    }
    // When the value is missing, the result stays a default RegValue.
    platform::RegValue Path()
    {
        platform::RegValue Value;
        Machine(utility::EnvironmentKey).QueryValue("Path", Value);
        return Value;
    }
};

TEST_F(PathEnvironmentTest, RepairsThePathByItsEntries)
{
    // The three entries that an intact Path must hold, in any order.
    const std::string Full = "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\Wbem";
    // Missing entries go in front in a fixed order, %SystemRoot%, system32, Wbem, and those
    // already there keep their place. So "%SystemRoot%;C:\Tools" gets system32 and Wbem before it,
    // without a second %SystemRoot%. Entries are compared whole between the semicolons. An empty
    // Path is refused and left as it was.
    struct Case {
        std::uint32_t Type;
        std::string Old;
        bool IntactBefore;
        bool Result;
        std::string New;
    } Cases[] = {
        {platform::REG_EXPAND_SZ, Full, true, true, Full},
        // All three, but a plain string: rewritten unchanged as expandable.
        {platform::REG_SZ, Full, false, true, Full},
        // Case, blanks and a trailing backslash do not hide an entry.
        {platform::REG_EXPAND_SZ, " %systemroot%\\ ;%SYSTEMROOT%\\System32;%SystemRoot%\\system32\\wbem\\", true, true,
         " %systemroot%\\ ;%SYSTEMROOT%\\System32;%SystemRoot%\\system32\\wbem\\"},
        // Wbem alone holds the text of the other two, but not their entries.
        {platform::REG_EXPAND_SZ, "%SystemRoot%\\system32\\Wbem", false, true,
         "%SystemRoot%;%SystemRoot%\\system32;%SystemRoot%\\system32\\Wbem"},
        {platform::REG_EXPAND_SZ, "C:\\Tools", false, true,
         "%SystemRoot%;%SystemRoot%\\system32;%SystemRoot%\\system32\\Wbem;C:\\Tools"},
        {platform::REG_EXPAND_SZ, "%SystemRoot%;C:\\Tools", false, true,
         "%SystemRoot%\\system32;%SystemRoot%\\system32\\Wbem;%SystemRoot%;C:\\Tools"},
        {platform::REG_EXPAND_SZ, "", false, false, ""},
    };
    for (const Case& Each : Cases) {
        SetPath(Each.Type, Each.Old);
        EXPECT_EQ(utility::IsPathEnvironmentIntact(), Each.IntactBefore) << Each.Old;
        // Starts as true, so the repair itself has to clear it.
        bool RestoreFailed = true;
        EXPECT_EQ(utility::RegistryRepairPathEnvironment(RestoreFailed), Each.Result) << Each.Old;
        EXPECT_FALSE(RestoreFailed);
        const platform::RegValue After = Path();
        EXPECT_EQ(platform::RegDataText(After.Data), Each.New) << Each.Old;
        // The row that is refused keeps its old state, so type and intactness are asked only of
        // repaired ones.
        if (Each.Result) {
            EXPECT_EQ(After.Type, platform::REG_EXPAND_SZ) << Each.Old;
            EXPECT_TRUE(utility::IsPathEnvironmentIntact()) << Each.Old;
        }
        // Whatever the repair saves meanwhile must be gone at its end, also when it refuses.
        EXPECT_FALSE(Machine(utility::EnvironmentKey).ValueExists("PathBackup")) << Each.Old;
    }
}

TEST_F(PathEnvironmentTest, TheSeededPathIsIntactAndNoPathIsNothingToRepair)
{
    // Asked before the value is deleted: it shows that the fixture starts with a good Path.
    EXPECT_TRUE(utility::IsPathEnvironmentIntact());
    Machine(utility::EnvironmentKey).DeleteValue("Path");
    bool RestoreFailed = true;
    EXPECT_FALSE(utility::IsPathEnvironmentIntact());
    EXPECT_FALSE(utility::RegistryRepairPathEnvironment(RestoreFailed));
    EXPECT_FALSE(RestoreFailed);
    // The repair does not make up a Path where there was none.
    EXPECT_FALSE(Machine(utility::EnvironmentKey).ValueExists("Path"));
}

} // namespace
