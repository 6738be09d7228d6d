#pragma once
// The shell folders the utility asks for and the product's data folders below them.
// Results end with "/"; empty means that no folder was found.
//
// Where a data folder falls back to the temporary folder, it is "KSTV/" (or
// "KSTV/Patch/") in the utility's private temporary folder, never the temporary
// folder itself: the callers delete what they find in these folders.

#include <functional>
#include <string>

namespace utility {

// The shell folder of a CSIDL without a trailing "/"; empty when there is none.
std::string GetSpecialFolderPath(int Csidl);
std::string ProgramFilesPath();  // 38
std::string CommonAppDataPath(); // 35
std::string UserAppDataPath();   // 28

// CommonAppDataPath + "KSTV/" when it exists, or with Create when that one level can
// be made; with Probe only when a file can be written there (no probe file stays).
// When there is no common folder or the probe fails: the private temporary folder's
// "KSTV/" on the same terms. Empty when "KSTV/" is missing and Create is not set.
std::string CommonAppDataKSTVPath(bool Create, bool Probe);
// CommonAppDataPath + "KSTV/Patch/" when it exists or Create makes its last level;
// otherwise the same below the private temporary folder.
std::string CommonAppDataKSTVPatchPath(bool Create);
// UserAppDataPath + "KSTV/" when it exists or Create makes it; otherwise the private
// temporary folder's "KSTV/" (made when missing).
std::string UserAppDataKSTVPath(bool Create);

// The proof that a folder is writable (foundation's probe); tests put a stand-in in
// place to play an unwritable folder, since they may run as root.
using FolderProbe = std::function<bool(const std::string& Folder)>;
void SetFolderProbeForTesting(FolderProbe Probe);

} // namespace utility
