// Shell folders and the per-user data folder (wide forms).
#pragma once

#include <string>

namespace foundation {

// The shell folder of a CSIDL, without a trailing separator; empty when the
// system has no such folder.
std::u16string GetSpecialFolderPath(int Csidl);

// The per-user local application-data folder (CSIDL 28) with "/"; empty when
// unknown.
std::u16string UserAppDataPath();

// UserAppDataPath + "KSTV/" when it exists, or when Create is set and that one
// level can be made; otherwise the temporary folder. Empty only when both fail.
// Files that a caller keeps here for one user are to be created readable by
// that user alone: this may be the shared temporary folder.
std::u16string UserAppDataKSTVPath(bool Create);

} // namespace foundation
