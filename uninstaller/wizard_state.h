#pragma once
// The wizard's states, the step from each to the next, and what each page shows.

#include <optional>

namespace uninstaller {

enum TWizardState : int {
    wsNone = -1,
    wsWelcome = 0,
    wsCheck = 1,
    wsWork = 2,
    wsRemoved = 3,
    wsRetryAfterRestart = 4,
    wsFinishAfterRestart = 5,
    // The utility ended with a code it does not give, or was killed: the page that
    // lets the user close the wizard.
    wsUnknownResult = 6,
};

// The state after Current when the wizard moves on; UtilResult, the utility's exit
// code, decides after wsWork. None after the result pages.
std::optional<TWizardState> NextWizardState(TWizardState Current, int UtilResult);

// A button's look on a page: hidden and disabled, visible and enabled, or visible and
// disabled.
enum class TButtonLook { Off, Shown, Disabled };

struct TWizardPage {
    TButtonLook Remove, Continue, Cancel, Close;
    const char* Focus;       // objectName of the focused button, null for none
    bool SetupVisible;       // lblSetup
    bool MessageVisible;     // lblMessage
    bool ProgressVisible;    // lblProgress and barProgress
    const char* MessageKey;  // the text of lblMessage, null to keep it
    const char* ProgressKey; // the text of lblProgress, null to keep it
};

// The page of a state other than wsNone.
const TWizardPage& WizardPage(TWizardState State);

} // namespace uninstaller
