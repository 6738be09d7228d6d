/*
 * Two lookups steer the wizard: one gives the state that follows the current one, the other the
 * fixed page that a state shows. The path is straight up to wsWork, where the utility's exit code
 * picks one of four result states, which have no successor.
 */
#include "uninstaller/wizard_state.h"

#include <stdexcept>

namespace uninstaller {

std::optional<TWizardState> NextWizardState(TWizardState Current, int UtilResult)
{
    switch (Current) {
    case wsNone: return wsWelcome;
    case wsWelcome: return wsCheck;
    case wsCheck: return wsWork;
    case wsWork:
        // A utility killed by signal 9 arrives here as 128 + 9 = 137 and falls to the default.
        switch (UtilResult) {
        case 0: return wsRemoved;
        case 1:
        case 11: return wsRetryAfterRestart;
        case 2:
        case 10: return wsFinishAfterRestart;
        default: return wsUnknownResult;
        }
    default: return std::nullopt;
    }
}

const TWizardPage& WizardPage(TWizardState State)
{
    using enum TButtonLook;
    // The pages are static because callers receive a reference that must outlive the call.
    static const TWizardPage Welcome{Shown, Off, Shown, Off, "btnRemove", true, true, false, "TfrmMain.IDS_1", nullptr};
    static const TWizardPage Check{Off, Shown, Shown, Off, "btnContinue", true, true, false, "TfrmMain.IDS_3", nullptr};
    static const TWizardPage Work{Off, Disabled, Disabled, Off, nullptr, false, false, true, nullptr, "TfrmMain.IDS_4"};
    static const TWizardPage Removed{Off, Off, Off, Shown, "btnClose", false, true, false, "TfrmMain.IDS_11", nullptr};
    static const TWizardPage Retry{Off, Off, Off, Shown, "btnClose", false, true, false, "TfrmMain.IDS_5", nullptr};
    static const TWizardPage Finish{Off, Off, Off, Shown, "btnClose", false, true, false, "TfrmMain.IDS_6", nullptr};
    switch (State) {
    case wsWelcome: return Welcome;
    case wsCheck: return Check;
    case wsWork: return Work;
    case wsRemoved: return Removed;
    case wsRetryAfterRestart:
    case wsUnknownResult: return Retry;
    case wsFinishAfterRestart: return Finish;
    // wsNone ends here too, so the wizard must have left it before asking for a page.
    default: throw std::logic_error("The wizard has no page for this state.");
    }
}

} // namespace uninstaller
