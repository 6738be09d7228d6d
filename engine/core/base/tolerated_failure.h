// Steps whose failure the work around them survives (toolkit/tolerated_failure.h):
// a failure of the toolkit inside the step is dropped, running out of memory
// reaches the export's trap.
#pragma once

#include "toolkit/tolerated_failure.h"

namespace qv::core {

using toolkit::survivable;
using toolkit::tolerate;
using toolkit::valueOr;

} // namespace qv::core
