#pragma once
// The utility's exit codes, over all verbs.

namespace utility {

inline constexpr int ExitDone = 0;            // done, the tested condition does not hold, or no known verb
inline constexpr int ExitFailed = 1;          // a check or step failed, not allowed, or the condition holds
inline constexpr int ExitInUse = 2;           // files in use or a program still running
inline constexpr int ExitNoRights = 4;        // no rights, or the machine's registry not writable
inline constexpr int ExitStoppedPartWay = 10; // AIR, AU: the verb stopped part-way
inline constexpr int ExitUpdateNotFinished = 11;
inline constexpr int ExitUpdateFolderUnusable = 12;
inline constexpr int ExitPathDamaged = 13;
inline constexpr int ExitPathNotRestored = 14;

} // namespace utility
