/*
 * Short verbs of the utility: each takes the run, hands the work to a helper and answers with an
 * exit code. The verbs that stop programs build their control object from the run's install folder
 * and message. For the two "in use" questions the exit code carries the answer, ExitFailed
 * standing for yes.
 */
#include "utility/com_server_registration.h"
#include "utility/pdf_association.h"
#include "utility/process_services.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"
#include "utility/program/exit_codes.h"
#include "utility/program/verbs.h"
#include "utility/program_closing.h"

namespace utility {

namespace {

TAppControlStops Stops(const TUtilityRun& Run) { return TAppControlStops(Run.InstallFolder, Run.AppMessage); }

// Any answer but 0 counts as still running.
int StillRunning(std::intptr_t Answer) { return Answer != 0 ? ExitFailed : ExitDone; }

} // namespace

int RegisterSpoolPath(TUtilityRun&)
{
    const std::string Folder = UserAppDataKSTVPath(true);
    const std::string Stored = GetSpoolFilePath();
    // A stored path that already matches is not written again.
    if (Stored.empty() || Stored != Folder)
        SetSpoolFilePath(Folder);
    return ExitDone;
}

int IsOfficeIntegrationInUse(TUtilityRun&) { return OfficeServerInUse() ? ExitFailed : ExitDone; }

int DriverFilesInUse(TUtilityRun& Run)
{
    // The four driver files; the port monitor is the last entry.
    for (std::size_t I = 0; I + 1 < Run.DriverFiles.size(); ++I) {
        // I + 1 < size() also holds up for an empty list, where size() - 1 would wrap around.
        std::string User;
        if (FileInUse(Run.DriverVersionFolder, Run.DriverFiles[I].Destination, User, false))
            return ExitFailed;
    }
    return ExitDone;
}

int SetOfficeAddinOn(TUtilityRun&)
{
    // Option B is the reverse of the verb: false for on, true for off.
    SetOptionB(false);
    return ExitDone;
}

int SetOfficeAddinOff(TUtilityRun& Run)
{
    SetOptionB(true);
    return AddInUninstallSafe(Run);
}

int TrayStartWanted(TUtilityRun& Run)
{
    // The answer of the stop is dropped here; StopTrayProgram is the verb that reports it.
    Stops(Run).StopVorrel();
    SetOptionA(false);
    return ExitDone;
}

int TrayStartNotWanted(TUtilityRun& Run)
{
    Stops(Run).StopVorrel();
    SetOptionA(true);
    return ExitDone;
}

int StopTrayProgram(TUtilityRun& Run)
{
    TAppControlStops Control = Stops(Run);
    return StillRunning(StopVorrelAndService(Control));
}

int StopProductPrograms(TUtilityRun& Run)
{
    TAppControlStops Control = Stops(Run);
    return StillRunning(CloseProductPrograms(Control, Run.WorkFolder));
}

int StopProductProgramsEx(TUtilityRun& Run)
{
    TAppControlStops Control = Stops(Run);
    return StillRunning(CloseProductProgramsEx(Control, Run.WorkFolder));
}

int AssociatePdf(TUtilityRun& Run) { return AssociatePdfFiles(Run.Translator, Run.WorkFolder); }

int PdfOwner(TUtilityRun&) { return GetPdfAssociationOwner(); }

} // namespace utility
