// A machine with the product installed, for running whole verbs of tessix: the
// install folder with the product's programs and modules (modules that write down
// their registration), the printer-driver sources, the add-in folder, the product
// key, and the registration tool in the system folder.
#pragma once

#include "platform/registry.h"
#include "utility/program/utility_run.h"
#include "utility_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

class InstallationTest : public UtilityTest {
protected:
    InstallationTest();

    // The install folder's files, the registration tool and the product key's folders
    // (again, after a removal).
    void LayOutInstallation();

    // Runs the verb in this process, as tessix in the install folder would.
    int RunVerb(const std::vector<std::string>& Parameters);
    int RunVerb(const std::string& Verb) { return RunVerb(std::vector<std::string>{Verb}); }

    // The registration calls so far, "register PATH" or "unregister PATH".
    std::vector<std::string> Registrations() const;
    void ForgetRegistrations() const;

    // Every file and folder below the test's base folder with its content, but the
    // registry's files (compared through their keys instead), the runtime folder and the
    // registration log.
    std::map<std::string, std::string> Listing() const;

    // Whether two files hold the same bytes.
    static bool SameContent(const std::filesystem::path& A, const std::filesystem::path& B)
    {
        return fs::exists(A) && fs::exists(B) && ReadFile(A) == ReadFile(B);
    }
    // The names whose entries differ between two listings.
    static std::vector<std::string> Changes(const std::map<std::string, std::string>& Before,
                                            const std::map<std::string, std::string>& After)
    {
        std::vector<std::string> Names;
        for (const auto& [Name, Content] : After)
            if (!Before.contains(Name) || Before.at(Name) != Content)
                Names.push_back(Name);
        for (const auto& [Name, Content] : Before)
            if (!After.contains(Name))
                Names.push_back(Name + " (gone)");
        return Names;
    }
    static void SetProductDword(const std::string& Name, std::uint32_t Value);
    static std::string ProductString(const std::string& Name);
    static bool KeyExists(platform::RegRoot Hive, const std::string& Key);

    std::string Install;     // the install folder, with "/"
    std::string AddinFolder; // with "/"
    std::filesystem::path RegistrationLog;
    utility::TUtilityFacts Facts;
};

} // namespace kestrova::test
