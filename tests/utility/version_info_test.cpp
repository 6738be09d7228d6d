/*
 * Tests the reading of version stamps and the decision built on it: whether an update may be
 * installed over what is there. Besides the built helper program, the tests use copies made by
 * Stamped with a version of their choice, which Folder places in install and update folders. A
 * product class such as 2003 can stand both in the fourth part of the version and in the
 * SpecialBuild string, and the tests set the two apart to show which one a function uses. The
 * ReadyToInstallTest cases then combine class and version.
 */
#include "utility/product_values.h"
#include "utility/version_info.h"
#include "utility_fixture.h"

#include "foundation/product_settings.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;
using kestrova::test::UtilityTest;

class VersionInfoTest : public UtilityTest {};

TEST_F(VersionInfoTest, TheBuildStampsOurPrograms)
{
    const utility::TVersionInfo Info(TEST_HELPER_PATH);
    ASSERT_TRUE(Info.Valid());
    EXPECT_EQ(Info.GetTranslationHex(), "040904E4");
    EXPECT_EQ(Info.GetStringValue("FileDescription"), "Test helper");
    EXPECT_EQ(Info.GetProductClass(), 2003);
    std::uint32_t MS = 0, LS = 0;
    Info.GetFileVersion(MS, LS);
    // Major 4 and minor 1 in the upper and lower 16 bits; the word below holds release 10 and
    // class 2003 in the same way.
    EXPECT_EQ(MS, 0x00040001u);
    EXPECT_EQ(LS, (10u << 16) | 2003u);
    int Class = 0, Major = 0, Minor = 0, Release = 0;
    EXPECT_TRUE(utility::GetFileProductVersion(TEST_HELPER_PATH, Class, Major, Minor, Release));
    EXPECT_EQ(std::vector<int>({Class, Major, Minor, Release}), std::vector<int>({2003, 4, 1, 10}));
}

TEST_F(VersionInfoTest, FilesWithoutVersionAreNotValid)
{
    // Starts like a Windows program but is no ELF file. Together with a program stripped of its
    // version section and a missing file, it covers three ways to have no version.
    WriteFile(Root.Temp() / "text.exe", "MZ not an ELF file");
    const fs::path Bare = Root.Temp() / "bare";
    std::uint32_t ExitCode = 1;
    ASSERT_TRUE(platform::StartProgram(OBJCOPY_PATH, {"--remove-section", ".kversion", TEST_HELPER_PATH, Bare.string()},
                                       true, ExitCode));
    for (const fs::path& File : {Root.Temp() / "text.exe", Bare, Root.Temp() / "missing"}) {
        const utility::TVersionInfo Info(File.string());
        EXPECT_FALSE(Info.Valid()) << File;
        EXPECT_EQ(Info.GetTranslationHex(), "") << File;
        EXPECT_EQ(Info.GetSpecialBuild(), "") << File;
        // Start at 1 so that the zeros expected below must have been written by the failing call.
        int Class = 1, Major = 1, Minor = 1, Release = 1;
        EXPECT_FALSE(utility::GetFileProductVersion(File.string(), Class, Major, Minor, Release)) << File;
        EXPECT_EQ(Class + Major + Minor + Release, 0) << File;
    }
}

namespace {

// A SpecialBuild text and the product class that must come of it, 0 standing for none.
struct SpecialBuild {
    const char* Name;
    std::string SpecialBuild;
    int Class;
};

// The accepted numbers lie between 2000 and 2006, both excluded. A leading blank makes the text
// invalid, though common number parsers would skip it.
const SpecialBuild kSpecialBuilds[] = {{"Class2001", "2001", 2001},  {"Class2005", "2005", 2005}, {"Below", "2000", 0},
                                       {"Above", "2006", 0},         {"Letters", "abc", 0},       {"Empty", "", 0},
                                       {"ALeadingBlank", " 2003", 0}};

class VersionInfoProductClass : public VersionInfoTest, public ::testing::WithParamInterface<SpecialBuild> {};

} // namespace

TEST_P(VersionInfoProductClass, FromTheSpecialBuild)
{
    const SpecialBuild& Each = GetParam();
    // The fourth part is 2001 in each row. A result of 2005 or 0 therefore shows that the class
    // comes from the string, with no fallback to the fourth part when the string is bad or, in the
    // empty row, absent.
    const utility::TVersionInfo Info(Stamped(Root.Temp() / "class", 4, 0, 0, 2001, Each.SpecialBuild).string());
    EXPECT_EQ(Info.GetProductClass(), Each.Class) << Each.SpecialBuild;
}

INSTANTIATE_TEST_SUITE_P(Builds, VersionInfoProductClass, ::testing::ValuesIn(kSpecialBuilds),
                         kestrova::test::RowName());

TEST_F(VersionInfoTest, VersionOrder)
{
    // The fourth parts differ, 2001 and 2002, while both SpecialBuild strings say 2001, so
    // SameProductClass below must go by the string.
    const utility::TVersionInfo Low(Stamped(Root.Temp() / "low", 0x7FFF, 0, 0, 2001, "2001").string());
    const utility::TVersionInfo High(Stamped(Root.Temp() / "high", 0x8000, 0, 0, 2002, "2001").string());
    // Major versions from 0x8000 on are higher, not negative.
    EXPECT_EQ(High.CompareVersion(Low), 1);
    EXPECT_EQ(Low.CompareVersion(High), -1);
    EXPECT_EQ(Low.CompareVersion(Low), 0);
    EXPECT_TRUE(Low.SameProductClass(High));
    // A file without the class in its fourth part is no product build.
    int Class = 0, Major = 0, Minor = 0, Release = 0;
    EXPECT_FALSE(utility::GetFileProductVersion(Stamped(Root.Temp() / "noclass", 4, 1, 0, 0).string(), Class, Major,
                                                Minor, Release));
}

struct Product {
    int Major, Minor, Release, Class;
};

class ReadyToInstallTest : public VersionInfoTest {
protected:
    // Makes a folder and, given a version, a stamped program in it; without one the folder stays
    // empty. The result ends in a slash, as the functions under test are given their folders.
    std::string Folder(const std::string& Name, std::optional<Product> Version, const char* Program = "quastel.exe")
    {
        const fs::path Path = Root.Base() / Name;
        fs::create_directories(Path);
        if (Version)
            Stamped(Path / Program, Version->Major, Version->Minor, Version->Release, Version->Class);
        return Slashed(Path);
    }
};

TEST_F(ReadyToInstallTest, ComparesClassThenVersion)
{
    // The class is compared first: 3.0.0 of class 2004 replaces 4.1.10 of class 2003, but 9.0.0 of
    // class 2003 can't replace class 2004. Within a class an equal or higher version may be
    // installed. Replace is expected when an allowed update meets an installed program, and
    // VersionError when the update is lower. The installed version is one number: 4.1.10 gives 4 *
    // 100000 + 1 * 1000 + 10 = 401010.
    struct Case {
        std::optional<Product> Installed;
        Product Update;
        bool Result, Replace, VersionError;
        std::uint32_t InstalledVersion;
    } Cases[] = {
        {std::nullopt, {4, 1, 10, 2003}, true, false, false, 0},
        {Product{4, 1, 10, 2003}, {4, 1, 10, 2003}, true, true, false, 401010},
        {Product{4, 1, 10, 2003}, {4, 2, 0, 2003}, true, true, false, 401010},
        {Product{4, 1, 10, 2003}, {4, 1, 9, 2003}, false, false, true, 401010},
        {Product{4, 1, 10, 2003}, {3, 0, 0, 2004}, true, true, false, 401010},
        {Product{4, 1, 10, 2004}, {9, 0, 0, 2003}, false, false, true, 401010},
        // 4.100.0 and 5.0.0 have the same version number; they still are not the same.
        {Product{5, 0, 0, 2003}, {4, 100, 0, 2003}, false, false, true, 500000},
        {Product{4, 100, 0, 2003}, {5, 0, 0, 2003}, true, true, false, 500000},
    };
    int Index = 0;
    for (const Case& Each : Cases) {
        // Fresh folders for each case, so that no program of an earlier case is found by a later
        // one.
        const std::string Suffix = std::to_string(Index++);
        const std::string Installed = Folder("installed" + Suffix, Each.Installed, "orlembe.exe");
        const std::string Patch = Folder("patch" + Suffix, Each.Update);
        // Start values that differ from what the first case expects, so the function must write
        // its three results even when nothing is installed.
        std::uint32_t InstalledVersion = 7;
        bool Replace = true, VersionError = true;
        EXPECT_EQ(utility::ValidateReadyToInstall(Installed, Patch, InstalledVersion, Replace, VersionError),
                  Each.Result)
            << Suffix;
        EXPECT_EQ(Replace, Each.Replace) << Suffix;
        EXPECT_EQ(VersionError, Each.VersionError) << Suffix;
        EXPECT_EQ(InstalledVersion, Each.InstalledVersion) << Suffix;
    }
}

TEST_F(ReadyToInstallTest, AnUpdateFolderMustHoldAVersionedProgram)
{
    std::uint32_t InstalledVersion = 0;
    bool Replace = false, VersionError = false;
    // The installed program has the default name here and orlembe.exe in the table above; the
    // installed version is expected to be found under either.
    const std::string Installed = Folder("installed", Product{4, 1, 10, 2003});
    EXPECT_FALSE(utility::ValidateReadyToInstall(Installed, "", InstalledVersion, Replace, VersionError));
    EXPECT_FALSE(utility::ValidateReadyToInstall(Installed, Slashed(Root.Base() / "missing"), InstalledVersion, Replace,
                                                 VersionError));
    EXPECT_FALSE(utility::ValidateReadyToInstall(Installed, Folder("empty", std::nullopt), InstalledVersion, Replace,
                                                 VersionError));
    // A stamp of 0.0.0 counts as no version, even with a valid class.
    EXPECT_FALSE(utility::ValidateReadyToInstall(Installed, Folder("zero", Product{0, 0, 0, 2003}), InstalledVersion,
                                                 Replace, VersionError));
    // An unusable update folder is a plain refusal; the version error is kept for an update that
    // is too old.
    EXPECT_FALSE(VersionError);

    // The folders of the product key: the install folder and the update's "PatchPath".
    SetInstallFolder(Installed);
    platform::RegKey Update;
    ASSERT_EQ(Update.Create(platform::RegRoot::LocalMachine, utility::UpdateKey, platform::RegAccess::AllAccess),
              platform::ERROR_SUCCESS);
    Update.SetString("PatchPath", Folder("patch", Product{4, 2, 0, 2003}));
    // Takes no folders: it must find both through the registry values set above and then decide as
    // the function with explicit folders does.
    EXPECT_TRUE(utility::ValidatePatchFolder(InstalledVersion, Replace, VersionError));
    EXPECT_TRUE(Replace);
    EXPECT_EQ(InstalledVersion, 401010u);
}

} // namespace
