#include "utility/program/exit_codes.h"
#include "utility/program/verbs.h"

namespace utility {

// Not built yet: the verbs answer that they were not done.
int ApplyUpdate(TUtilityRun&) { return ExitFailed; }
int ReapplyUpdateRegistration(TUtilityRun&) { return ExitFailed; }
int UninstallAll(TUtilityRun&) { return ExitFailed; }

} // namespace utility
