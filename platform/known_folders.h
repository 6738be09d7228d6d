// The folders the programs ask the system for (shell folders by CSIDL, the
// system and temporary folders), mapped onto this machine:
//
//   folder                    CSIDL   here
//   Windows folder            36      <system root>/windows
//   system folder             37      <system root>/windows/system32
//   common application data   35      <system root>/programdata
//   program files             38      <system root>/programfiles
//   fonts                     20      the folder of the Arial stand-in (Liberation Sans)
//                                     below /usr/share/fonts, else /usr/share/fonts
//                                     when it exists
//   local application data    28      $XDG_DATA_HOME, else ~/.local/share
//   Programs (Start menu)     2       <local application data>/applications
//   common Programs           23      <system root>/usr/share/applications
//   desktop                   0, 16   XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//   temporary folder          -       $TMPDIR, else /tmp
//
// The folders below the system root, local application data and Programs always
// exist on a Windows machine, so they are created when first asked for.
#pragma once

#include <filesystem>

namespace platform {

enum class KnownFolder {
    Windows,
    System,
    CommonAppData,
    ProgramFiles,
    Fonts,
    LocalAppData,
    Programs,
    CommonPrograms,
    Desktop,
    Temp,
};

// The folder without a trailing separator; empty when it cannot be found.
std::filesystem::path KnownFolderPath(KnownFolder Folder);

// The shell folder of a CSIDL from the table above; empty for any other.
std::filesystem::path ShellFolderPath(int Csidl);

} // namespace platform
