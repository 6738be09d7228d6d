#include "utility/program/verbs.h"

#include <algorithm>
#include <array>

namespace utility {

namespace {

int Nothing(TUtilityRun&) { return 0; }

constexpr std::array<VerbEntry, 34> Verbs{{
    // Name   R      P      I      M      U      handler
    {"I", false, false, false, false, false, InstallComponents},
    {"IR", true, false, false, false, false, InstallComponents},
    {"IP", false, true, false, false, false, InstallComponentsWithRunEntry},
    {"II", false, false, true, false, false, InstallComponents},
    {"U", false, false, false, false, false, UninstallComponents},
    {"UR", true, false, false, false, false, UninstallComponents},
    {"UGUI", false, false, false, false, false, StartUninstallUserInterface},
    {"UM", false, false, false, false, false, UninstallAndCleanUp},
    {"UD", false, false, false, false, false, nullptr},
    {"UDX", false, false, false, false, false, nullptr},
    {"OI", false, false, false, false, false, IsOfficeIntegrationInUse},
    {"DI", false, false, false, false, false, DriverFilesInUse},
    {"OIN", false, false, false, false, false, Nothing},
    {"OBI", false, false, false, false, false, SetOfficeAddinOn},
    {"OBU", false, false, false, false, false, SetOfficeAddinOff},
    {"CUY", false, false, false, false, false, TrayStartWanted},
    {"CUN", false, false, false, false, false, TrayStartNotWanted},
    {"ST", false, false, false, false, false, Nothing},
    {"SP", false, false, false, false, false, StopTrayProgram},
    {"SU", false, false, false, false, false, StopProductPrograms},
    {"SA", false, false, false, false, false, StopProductProgramsEx},
    {"SS", false, false, false, false, false, nullptr},
    {"RR", false, false, false, false, false, nullptr},
    {"DR", false, false, false, false, false, nullptr},
    {"RSP", false, false, false, false, false, RegisterSpoolPath},
    {"FAI", false, false, false, false, false, AssociatePdf},
    {"FAC", false, false, false, false, false, PdfOwner},
    {"AI", false, false, false, false, false, ApplyUpdate},
    {"AIR", false, true, false, false, false, ReapplyUpdateRegistration},
    {"AII", false, false, true, false, false, ApplyUpdate},
    {"AIM", false, false, true, true, false, ApplyUpdate},
    {"AIU", false, false, false, false, true, ApplyUpdate},
    {"AU", false, false, false, false, false, UninstallAll},
    {"AUM", false, false, false, true, false, UninstallAll},
}};

} // namespace

const VerbEntry* FindVerb(std::string_view Verb)
{
    const auto Found = std::find_if(Verbs.begin(), Verbs.end(), [&](const VerbEntry& E) { return E.Name == Verb; });
    return Found == Verbs.end() ? nullptr : &*Found;
}

bool IsRightsVerb(std::string_view Verb)
{
    return Verb == "I" || Verb == "IR" || Verb == "IP" || Verb == "II" || Verb == "U" || Verb == "UR";
}

} // namespace utility
