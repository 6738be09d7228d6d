// uninstall: the product's uninstaller. One at a time; run from the install folder it
// hands over to a copy of itself in the temporary folder. Interactively a wizard runs
// the utility's uninstall verb and tells the outcome (exit code 0); silently it runs
// the verb without a window and ends with the utility's exit code.
#include "foundation/app_control.h"
#include "foundation/shared_base.h"
#include "foundation/user_rights.h"
#include "uninstaller/log_verbose.h"
#include "uninstaller/main_form.h"
#include "uninstaller/single_instance.h"
#include "uninstaller/uninstall_run.h"
#include "utility/outcome_report.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

void RunInteractive(int& Count, char** Arguments, uninstaller::TUninstallRun& Run)
{
    QApplication Application(Count, Arguments);
    uninstaller::SetUpApplication();
    uninstaller::TfrmMain Form(Run, uninstaller::TUninstallFacts::FromSystem());
    if (Run.FNoRun)
        return;
    Form.show();
    Application.exec();
}

// A silent run needs no window system: it is made for services and installers.
void RunSilent(int& Count, char** Arguments, uninstaller::TUninstallRun& Run)
{
    QCoreApplication Application(Count, Arguments);
    if (Run.Prepare(uninstaller::TUninstallFacts::FromSystem()) != uninstaller::TStartUp::Ready)
        return;
    Run.SilentUninstall();
    Run.DeleteUtilityCopy();
}

} // namespace

int main(int Count, char** Arguments)
{
    utility::SetReportingProgram("uninstall");
    // The shared units' start: system facts and language, the logger with its log
    // folder, the rights probe, and the product's window message.
    foundation::InitSharedBase();
    uninstaller::Logger();
    foundation::UserRights();
    foundation::AppControl();

    uninstaller::TUninstallRun Run(std::vector<std::string>(Arguments + 1, Arguments + Count));
    if (!uninstaller::SingleInstance(uninstaller::UninstallMutexName))
        return Run.ExitCode();
    try {
        if (Run.FInteractive)
            RunInteractive(Count, Arguments, Run);
        else
            RunSilent(Count, Arguments, Run);
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "uninstall: %s\n", Error.what());
    } catch (...) {
        std::fprintf(stderr, "uninstall: unexpected failure\n");
    }
    // The copy can take the mutex: it is let go first.
    uninstaller::ReleaseSingleInstance();
    if (Run.FRelaunch)
        Run.RelaunchFromTemp();
    return Run.ExitCode();
}
