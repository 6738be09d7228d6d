#pragma once
// The machine's search path ("Path" of the session manager's environment) and its
// repair. The path is a list of entries separated by ";"; the three system entries
// are "%SystemRoot%", "%SystemRoot%\system32" and "%SystemRoot%\system32\Wbem".

#include <string_view>

namespace utility {

inline constexpr std::string_view EnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// True only when "Path" exists, is not empty, is an expandable string, and holds each
// of the three system entries as an entry of its own (trimmed, one trailing "\"
// ignored, compared without regard to case). An entry that merely contains another
// entry's text (Wbem holds both shorter ones) does not count for them.
bool IsPathEnvironmentIntact();

// Puts the missing system entries in front of "Path" (root, system32, Wbem, then the
// old text) and makes it an expandable string. "PathBackup" holds the old text while
// the repair runs. "Path" is replaced in one step, type and data together, so a
// failed write leaves the old value in place: the path is never lost. True when
// "Path" is intact afterwards or was rewritten; false when the key or "Path" is
// missing or empty, or the backup could not be written. RestoreFailed is set only when
// "Path" could neither be rewritten nor found as it was.
bool RegistryRepairPathEnvironment(bool& RestoreFailed);

} // namespace utility
