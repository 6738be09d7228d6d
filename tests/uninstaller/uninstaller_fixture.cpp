#include "uninstaller_fixture.h"

#include "foundation/product_settings.h"
#include "platform/registry.h"
#include "utility/product_file_names.h"
#include "test_paths.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace kestrova::test {

namespace fs = std::filesystem;

QApplication* EnsureQtApplication()
{
    // An application that exists already is reused, as Qt allows one per process.
    if (auto* Application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return Application;
    // QApplication keeps references to the count and the argument array, so they are static and
    // outlive this call.
    static int Count = 1;
    static char Name[] = "uninstaller_tests";
    static char* Arguments[] = {Name, nullptr};
    return new QApplication(Count, Arguments);
}

UninstallerTest::UninstallerTest()
{
    EnsureQtApplication();
    StubLog = Root.Base() / "starts.log";
    Root.Environment().Set("KESTROVA_STUB_LOG", StubLog.string());
    Root.Environment().Unset("KESTROVA_STUB_EXIT");
    fs::create_directories(Install());
    Copy(STUB_PROGRAM_PATH, Install() + utility::UtilityProgram);
    Copy(STUB_PROGRAM_PATH, Install() + utility::UninstallProgram);
    for (const char* Module : {utility::ControlModule, utility::OfficeAddinModule, utility::BrowserAddinModule})
        std::ofstream(Install() + Module) << "module";
    SetInstallFolder(Install());
}

std::string UninstallerTest::Install() const { return (Root.Root() / "programfiles" / "Kestrova").string() + "/"; }

std::string UninstallerTest::PrivateTemp() const
{
    return (Root.Temp() / ("kestrova-" + std::to_string(::geteuid()))).string() + "/";
}

// Returns void because the ASSERT macros need it. A failed one leaves this function but not the
// caller.
void UninstallerTest::SetInstallFolder(const std::string& Folder)
{
    platform::RegKey Key;
    ASSERT_EQ(Key.Create(platform::RegRoot::LocalMachine, foundation::ProductKey, platform::RegAccess::AllAccess),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(Key.SetString("Path", Folder), platform::ERROR_SUCCESS);
}

void UninstallerTest::RemoveInstallFolder()
{
    platform::RegKey Key;
    // A key that cannot be opened is passed over, so a test may call this when there is none.
    if (Key.Open(platform::RegRoot::LocalMachine, foundation::ProductKey, platform::RegAccess::AllAccess) ==
        platform::ERROR_SUCCESS)
        Key.DeleteValue("Path");
}

// Splits each log line at tabs: a path, a tab and "/AU" become two fields. A missing log gives an
// empty list, which is how tests see that nothing was started.
std::vector<std::vector<std::string>> UninstallerTest::Starts() const
{
    std::vector<std::vector<std::string>> Result;
    std::ifstream In(StubLog);
    std::string Line;
    while (std::getline(In, Line)) {
        std::vector<std::string> Fields;
        std::stringstream Parts(Line);
        std::string Field;
        while (std::getline(Parts, Field, '\t'))
            Fields.push_back(Field);
        Result.push_back(Fields);
    }
    return Result;
}

// Only the path is composed, so Folder must end with "/". Tests replace the two rights afterwards
// where they need a refusal.
uninstaller::TUninstallFacts UninstallerTest::FactsFrom(const std::string& Folder) const
{
    uninstaller::TUninstallFacts Facts;
    Facts.ExePath = Folder + utility::UninstallProgram;
    Facts.MachineRegistryWritable = [] { return true; };
    Facts.CanLoadDrivers = [] { return true; };
    return Facts;
}

void UninstallerTest::Copy(const fs::path& From, const fs::path& To)
{
    fs::create_directories(To.parent_path());
    fs::copy_file(From, To, fs::copy_options::overwrite_existing);
}

} // namespace kestrova::test
