/*
 * Checks and repairs the system entries of the machine's "Path" value. Both public functions read
 * the value, split its text with PresentEntries and judge by the resulting three flags, whose
 * positions match SystemEntries. The repair saves the old text, writes the new value, and drops
 * the backup once "Path" is known to be in order.
 */
#include "utility/path_environment.h"

#include "platform/registry.h"

#include <array>
#include <string>

namespace utility {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

// Kept in the order they take at the front of the path; PresentEntries and the repair use the same
// indexes.
constexpr std::array<std::string_view, 3> SystemEntries = {"%SystemRoot%", "%SystemRoot%\\system32",
                                                           "%SystemRoot%\\system32\\Wbem"};

// Folds only the letters a to z, so the result does not depend on the locale.
bool SameEntry(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I) {
        char X = A[I], Y = B[I];
        if (X >= 'a' && X <= 'z')
            X = static_cast<char>(X - 32);
        if (Y >= 'a' && Y <= 'z')
            Y = static_cast<char>(Y - 32);
        if (X != Y)
            return false;
    }
    return true;
}

// Which of the three system entries the path holds.
std::array<bool, 3> PresentEntries(std::string_view Path)
{
    std::array<bool, 3> Present{};
    while (true) {
        const std::size_t Separator = Path.find(';');
        std::string_view Entry = Path.substr(0, Separator);
        const std::size_t First = Entry.find_first_not_of(" \t");
        Entry = First == std::string_view::npos ? std::string_view() : Entry.substr(First);
        // For a blank entry find_last_not_of answers npos, and npos + 1 is 0, so the entry becomes
        // empty and matches nothing.
        Entry = Entry.substr(0, Entry.find_last_not_of(" \t") + 1);
        // "%SystemRoot%\" thus counts as "%SystemRoot%", while a second trailing "\" would remain
        // and prevent the match.
        if (!Entry.empty() && Entry.back() == '\\')
            Entry.remove_suffix(1);
        for (std::size_t I = 0; I < SystemEntries.size(); ++I)
            if (SameEntry(Entry, SystemEntries[I]))
                Present[I] = true;
        if (Separator == std::string_view::npos)
            break;
        Path.remove_prefix(Separator + 1);
    }
    return Present;
}

bool AllPresent(const std::array<bool, 3>& Present) { return Present[0] && Present[1] && Present[2]; }

} // namespace

bool IsPathEnvironmentIntact()
{
    RegKey Key;
    RegValue Value;
    if (Key.Open(RegRoot::LocalMachine, EnvironmentKey, RegAccess::Read) != ERROR_SUCCESS ||
        Key.QueryValue("Path", Value) != ERROR_SUCCESS || Value.Type != platform::REG_EXPAND_SZ)
        return false;
    const std::string Path = platform::RegDataText(Value.Data);
    return !Path.empty() && AllPresent(PresentEntries(Path));
}

bool RegistryRepairPathEnvironment(bool& RestoreFailed)
{
    RestoreFailed = false;
    RegKey Key;
    RegValue Value;
    if (Key.Open(RegRoot::LocalMachine, EnvironmentKey, RegAccess::AllAccess) != ERROR_SUCCESS ||
        Key.QueryValue("Path", Value) != ERROR_SUCCESS)
        return false;
    const std::string Old = platform::RegDataText(Value.Data);
    const std::array<bool, 3> Present = PresentEntries(Old);
    // All entries present under another value type still goes on: New then equals Old and only the
    // type changes.
    if (Value.Type == platform::REG_EXPAND_SZ && AllPresent(Present))
        return true;
    if (Old.empty())
        return false;
    // The backup must be in place before "Path" is touched, so without it the repair ends here.
    if (Key.SetString("PathBackup", Old) != ERROR_SUCCESS)
        return false;

    std::string New = Old;
    // Each insertion goes to the very front, so the last entry is put in first. "C:\Tools" with
    // all three missing becomes root, system32, Wbem, then "C:\Tools".
    if (!Present[2])
        New.insert(0, std::string(SystemEntries[2]) + ";");
    if (!Present[1])
        New.insert(0, std::string(SystemEntries[1]) + ";");
    if (!Present[0])
        New.insert(0, std::string(SystemEntries[0]) + ";");
    bool Result = false;
    if (Key.SetExpandString("Path", New) == ERROR_SUCCESS) {
        Result = true;
    } else {
        // The failed write changed nothing; only a "Path" that is no longer the old one
        // needs the old text back.
        RegValue Now;
        const bool Unchanged =
            Key.QueryValue("Path", Now) == ERROR_SUCCESS && Now.Type == Value.Type && Now.Data == Value.Data;
        if (!Unchanged && Key.SetString("Path", Old) != ERROR_SUCCESS)
            RestoreFailed = true;
    }
    // When the old text could not be put back, or "Path" is missing, the backup stays as the
    // remaining copy.
    if (!RestoreFailed && Key.ValueExists("PathBackup") && Key.ValueExists("Path"))
        Key.DeleteValue("PathBackup");
    return Result;
}

} // namespace utility
