#pragma once
// The one guard every destructive walk of a folder passes. A folder may be emptied
// only when it is an absolute path that names itself (no link anywhere in it, no
// "..") and lies in one of the product's own folders below the machine:
//   - the install folder, a folder strictly below the system root's program files
//     that holds one of the product's programs;
//   - the add-in folder, when it lies strictly below program files and holds the
//     product's add-in module, or lies in another of these folders;
//   - the product data folders "KSTV/" of the common application data (below the
//     system root), of the user's application data and of the utility's private
//     temporary folder.
// An update folder passes only where it lies in one of them. Everything else is
// refused: the root, the system root, program files and application data themselves,
// a home folder, the temporary folders, and any folder a registry value names
// outside the product's folders.

#include <string>

namespace utility {

bool RecursiveDeleteAllowed(const std::string& Folder);

// Whether Folder may serve as the product's install folder for a verb that deletes
// in it: it passes the guard as the install folder.
bool InstallFolderDeletable(const std::string& Folder);

} // namespace utility
