#pragma once
// Replacing the installed product's files with an update's without ever leaving a half
// installation: the new files are written into a folder beside the install folder, and
// only once they are all there do the two folders trade places by renames. What the
// old installation keeps (hidden and system entries, at every level) moves into the
// new one; the rest of the old one is then deleted. A copy or a switch that fails
// leaves the old installation as it was.

#include <string>

namespace utility {

// Whether Folder may be replaced by an update: it is the product's install folder
// (delete_guard.h), or a folder strictly below program files that holds nothing but
// hidden entries (a new installation's).
bool InstallFolderReplaceable(const std::string& Folder);

// Installs the tree of the opened folder Staged into InstallFolder (an existing folder,
// with "/"), leaving out the top-level file Skipped when not empty. False, with the
// install folder unchanged, when the copy or the switch failed.
bool InstallBeside(int Staged, const std::string& InstallFolder, const std::string& Skipped);

// The name the folders of the switch beside the install folder InstallName start with:
// the new installation's, or (where the two names cannot be traded at once) the old
// one's on its way out.
std::string ExchangeFolderBase(const std::string& InstallName, bool Old);

// Removes what a switch that was killed left beside InstallFolder: the folders of the
// new installation's copy and of the old one on its way out (put back first when the
// install folder itself is missing).
void RemoveLeftoverExchangeFolders(const std::string& InstallFolder);

} // namespace utility
