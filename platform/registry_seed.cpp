/*
 * Supplies the starting contents of two kinds of hive as constant tables, in the form that
 * RegistryHive::Prepare writes when the root key is missing.
 */
#include "platform/registry_seed.h"

namespace platform {

const HiveSeed& MachineHiveSeed()
{
    // Built on the first call and shared by later ones. A value's key needs no entry in the first
    // list, because Prepare creates it too.
    static const HiveSeed Seed{
        {
            "SOFTWARE\\Classes\\CLSID",
            "SOFTWARE\\Classes\\MIME\\Database\\Content Type",
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
            "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
        },
        {
            // The machine's search path; the maintenance utility checks that it
            // still holds the system folders.
            {"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", REG_EXPAND_SZ,
             RegStringData("%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem")},
        },
    };
    return Seed;
}

const HiveSeed& UserHiveSeed()
{
    static const HiveSeed Seed{
        {
            "Software\\Classes",
            "Software\\Microsoft\\Windows\\CurrentVersion",
        },
        {},
    };
    return Seed;
}

} // namespace platform
