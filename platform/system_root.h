// The system root: the folder that stands for the machine. It holds the registry
// hives and the machine's folders (the Windows and system folders, common
// application data, program files).
#pragma once

#include <filesystem>

namespace platform {

// $KESTROVA_ROOT when set and not empty, else $XDG_DATA_HOME/kestrova, else
// $HOME/.local/share/kestrova; empty when none of these can be formed. Read
// afresh on every call, so a test can point a process at its own root. The
// folder is not created here.
std::filesystem::path SystemRoot();

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path HomeFolder();

} // namespace platform
