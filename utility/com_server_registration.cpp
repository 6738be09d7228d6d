/*
 * Registers or unregisters a COM module, with the system's tool first and the module's own entry
 * as the fallback, and checks two folders for an Office add-in in use.
 */
#include "utility/com_server_registration.h"

#include "foundation/product_settings.h"
#include "platform/com_registration.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/product_values.h"

#include <sys/stat.h>

namespace utility {

namespace {

bool Exists(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0;
}

} // namespace

bool RegisterCOMServer(const std::string& File, bool Register)
{
    const std::string Arguments = std::string(Register ? "/s" : "/s /u") + " \"" + File + "\"";
    std::uint32_t ExitCode = 0;
    // A tool that ran and failed is final: its exit code is the answer and the fallback is not
    // tried.
    if (RunProcess(platform::RegistrationToolPath().string(), Arguments, 0, ExitCode, true))
        return ExitCode == 0;
    return platform::CallRegistrationEntry(File, Register) == platform::RegistrationOutcome::Done;
}

bool OfficeServerInUse()
{
    for (const std::string& Folder : {GetAddInPath(), foundation::GetInstallationPath()}) {
        // With an empty folder the bare module name would be looked up in the current directory.
        if (Folder.empty() || !Exists(Folder + OfficeAddinModule))
            continue;
        std::string UserPath;
        if (FileInUse(Folder, OfficeAddinModule, UserPath, false))
            return true;
    }
    return false;
}

} // namespace utility
