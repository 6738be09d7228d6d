// The temporary and fonts folders. Results end with "/"; empty means "not found".
#pragma once

#include <string>

namespace foundation {

// The temporary folder ($TMPDIR, else /tmp) as a full path. With Probe it is
// returned only when a file can be written into it. Either way a "Test.log"
// left there by an earlier run is removed.
std::string GetTemporaryPath(bool Probe);
// The same; the probe writes the path as UTF-16.
std::u16string GetTempFolderW(bool Probe);

// The fonts folder. The shell's fonts folder is taken as it is; the fallbacks
// (the Windows folder's "Fonts") count only when they hold "arial.ttf".
std::string ChooseFontsFolder(const std::string& ShellFonts, const std::string& ShellWindows,
                              const std::string& SystemWindows);
std::string GetWindowsFontPath();

} // namespace foundation
