/*
 * Turns a parsed verb into its flags and handler through one constant table. FindVerb answers with
 * a pointer into that table, so the entry needs no release and stays valid for the whole run. The
 * handler itself is called elsewhere, with the run whose flags the row describes. IsRightsVerb is
 * a separate list of names and does not consult the table, so a new verb has to be considered in
 * both places.
 */
#include "utility/program/verbs.h"

#include <algorithm>
#include <array>

namespace utility {

namespace {

// Succeeds without touching the run. A verb with this handler answers 0, whereas a row with
// nullptr stands for an answer of 1.
int Nothing(TUtilityRun&) { return 0; }

constexpr std::array<VerbEntry, 34> Verbs{{
    // Name   R      P      I      M      U      handler, alone
    {"I", false, false, false, false, false, InstallComponents, true},
    {"IR", true, false, false, false, false, InstallComponents, true},
    {"IP", false, true, false, false, false, InstallComponentsWithRunEntry, true},
    {"II", false, false, true, false, false, InstallComponents, true},
    {"U", false, false, false, false, false, UninstallComponents, true},
    {"UR", true, false, false, false, false, UninstallComponents, true},
    {"UGUI", false, false, false, false, false, StartUninstallUserInterface, true},
    {"UM", false, false, false, false, false, UninstallAndCleanUp, true},
    {"UD", false, false, false, false, false, nullptr, false},
    {"UDX", false, false, false, false, false, nullptr, false},
    {"OI", false, false, false, false, false, IsOfficeIntegrationInUse, false},
    {"DI", false, false, false, false, false, DriverFilesInUse, false},
    {"OIN", false, false, false, false, false, Nothing, false},
    {"OBI", false, false, false, false, false, SetOfficeAddinOn, true},
    {"OBU", false, false, false, false, false, SetOfficeAddinOff, true},
    {"CUY", false, false, false, false, false, TrayStartWanted, true},
    {"CUN", false, false, false, false, false, TrayStartNotWanted, true},
    {"ST", false, false, false, false, false, Nothing, false},
    {"SP", false, false, false, false, false, StopTrayProgram, true},
    {"SU", false, false, false, false, false, StopProductPrograms, true},
    {"SA", false, false, false, false, false, StopProductProgramsEx, true},
    {"SS", false, false, false, false, false, nullptr, false},
    {"RR", false, false, false, false, false, nullptr, false},
    {"DR", false, false, false, false, false, nullptr, false},
    {"RSP", false, false, false, false, false, RegisterSpoolPath, true},
    {"FAI", false, false, false, false, false, AssociatePdf, true},
    {"FAC", false, false, false, false, false, PdfOwner, false},
    {"AI", false, false, false, false, false, ApplyUpdate, true},
    {"AIR", false, true, false, false, false, ReapplyUpdateRegistration, true},
    {"AII", false, false, true, false, false, ApplyUpdate, true},
    {"AIM", false, false, true, true, false, ApplyUpdate, true},
    {"AIU", false, false, false, false, true, ApplyUpdate, true},
    {"AU", false, false, false, false, false, UninstallAll, true},
    {"AUM", false, false, false, true, false, UninstallAll, true},
}};

} // namespace

const VerbEntry* FindVerb(std::string_view Verb)
{
    // The comparison is exact and case-sensitive, so it relies on ParseVerb having upper-cased and
    // trimmed the text: "/ir" arrives here as "IR".
    const auto Found = std::find_if(Verbs.begin(), Verbs.end(), [&](const VerbEntry& E) { return E.Name == Verb; });
    return Found == Verbs.end() ? nullptr : &*Found;
}

// Not the same set as the verbs that run alone: UM and AI run alone but are not listed here.
bool IsRightsVerb(std::string_view Verb)
{
    return Verb == "I" || Verb == "IR" || Verb == "IP" || Verb == "II" || Verb == "U" || Verb == "UR";
}

} // namespace utility
