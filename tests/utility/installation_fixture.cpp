/*
 * Builds a product installation inside the test's own root folder and lets tests run verbs against
 * it within the test process. The constructor settles the paths, lays out files and product key,
 * then fills Facts, which each RunVerb hands to the utility. The recording modules append their
 * calls to a log that Registrations reads back, while Listing and the registry helpers show what a
 * verb changed. A test may alter files, keys or Facts between runs, and the next verb sees the
 * result.
 */
#include "installation_fixture.h"

#include "foundation/product_settings.h"
#include "platform/com_registration.h"
#include "platform/registry.h"
#include "utility/product_file_names.h"
#include "test_paths.h"

#include <sys/stat.h>

#include <fstream>

namespace kestrova::test {

namespace fs = std::filesystem;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

namespace {

// Overwrites an existing target, so the layout can be repeated over a folder that is still partly
// there. A failed copy throws.
void CopyProgram(const fs::path& From, const fs::path& To)
{
    fs::create_directories(To.parent_path());
    fs::copy_file(From, To, fs::copy_options::overwrite_existing);
}

// A program of the product that this project does not build: a script that ends at once.
void WriteScript(const fs::path& File)
{
    // The temporary stream closes at the end of this statement; a script still open for writing
    // could not be executed.
    std::ofstream(File) << "#!/bin/sh\nexit 0\n";
    fs::permissions(File, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace

InstallationTest::InstallationTest()
{
    Install = Slashed(Root.Root() / "programfiles" / "Kestrova");
    // The add-in folder's parent exists; the folder itself is made by the install.
    AddinFolder = Slashed(Root.Root() / "programfiles" / "Kestrova Office");
    fs::create_directories(Root.Root() / "programfiles");
    RegistrationLog = Root.Base() / "registration.log";
    Root.Environment().Set("KESTROVA_REGISTRATION_LOG", RegistrationLog.string());

    // Needs Install and AddinFolder, which are set above.
    LayOutInstallation();

    Facts.ExePath = Install + utility::UtilityProgram;
    Facts.StartedAs = utility::UtilityProgram;
    Facts.CanLoadDrivers = [] { return true; };
    Facts.MachineRegistryWritable = [] { return true; };
    Facts.PrinterDriverDirectory = utility::TUtilityFacts::FromSystem("").PrinterDriverDirectory;
}

void InstallationTest::LayOutInstallation()
{
    CopyProgram(TESSIX_PATH, Install + utility::UtilityProgram);
    // One recording module under three names: the path in each log line tells them apart, not
    // their content.
    for (const char* Module : {utility::OfficeAddinModule, utility::ControlModule, utility::BrowserAddinModule})
        CopyProgram(MODULE_RECORDING, Install + Module);
    WriteScript(Install + utility::ServiceProgram);
    WriteScript(Install + utility::TrayProgram);
    WriteScript(Install + utility::UninstallProgram);
    // Each driver file holds its own name, so a test can tell a placed file from an older one:
    // kstv_port.dll reads "kstv_port.dll" after an install, not "old monitor".
    for (const char* Driver : {"kstv_core.dll", "kstv_ui.dll", "kstv_recv.dll", "kstv_port.dll"})
        WriteFile(Install + "x64/" + Driver, Driver);
    WriteFile(Install + "help/kstv40en.chm", "help");
    CopyProgram(REGSVR_PATH, platform::RegistrationToolPath());

    SetInstallFolder(Install);
    RegKey Product;
    EXPECT_EQ(Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    EXPECT_EQ(Product.SetString("AddinPath", AddinFolder), ERROR_SUCCESS);
}

int InstallationTest::RunVerb(const std::vector<std::string>& Parameters)
{
    return utility::RunUtility(Parameters, Facts);
}

std::vector<std::string> InstallationTest::Registrations() const
{
    std::vector<std::string> Lines;
    // Without a log the stream fails to open and the list is empty, meaning no calls.
    std::ifstream In(RegistrationLog);
    for (std::string Line; std::getline(In, Line);)
        Lines.push_back(Line);
    return Lines;
}

void InstallationTest::ForgetRegistrations() const
{
    // The error code keeps a log that can't be removed from throwing; a missing one is no error.
    std::error_code Ec;
    fs::remove(RegistrationLog, Ec);
}

std::map<std::string, std::string> InstallationTest::Listing() const
{
    std::map<std::string, std::string> Entries;
    const fs::path Registry = Root.Root() / "registry";
    for (auto It = fs::recursive_directory_iterator(Root.Base()); It != fs::recursive_directory_iterator(); ++It) {
        const fs::path& Path = It->path();
        // The registry is compared through its keys; the runtime folder is the session's.
        if (Path == Registry || Path == RegistrationLog || Path == Runtime.Path()) {
            // Skipping the entry alone would still descend into the folder.
            if (It->is_directory())
                It.disable_recursion_pending();
            continue;
        }
        const std::string Name = Path.lexically_relative(Root.Base()).string();
        // The link test comes first because the other two follow links. Special files such as
        // pipes are not read, since that could block.
        Entries[Name] = It->is_symlink()        ? "link"
                        : It->is_directory()    ? "folder"
                        : It->is_regular_file() ? ReadFile(Path)
                                                : "special";
    }
    return Entries;
}

void InstallationTest::SetProductDword(const std::string& Name, std::uint32_t Value)
{
    RegKey Product;
    // A failure here ends this helper, not the calling test.
    ASSERT_EQ(Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.SetDword(Name, Value), ERROR_SUCCESS);
}

std::string InstallationTest::ProductString(const std::string& Name)
{
    RegKey Product;
    std::string Value;
    if (Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::Read) != ERROR_SUCCESS ||
        Product.QueryString(Name, Value) != ERROR_SUCCESS)
        return "<none>";
    return Value;
}

bool InstallationTest::KeyExists(RegRoot Hive, const std::string& Key)
{
    RegKey Opened;
    // Any failure to open counts as absent.
    return Opened.Open(Hive, Key, RegAccess::Read) == ERROR_SUCCESS;
}

} // namespace kestrova::test
