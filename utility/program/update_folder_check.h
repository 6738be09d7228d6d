#pragma once
// Whether an update folder may be applied: its content is copied into the install
// folder and its modules are registered by a program that runs as root, so nobody but
// the owner of the installation may have put or changed anything in it.

#include <string>

namespace utility {

// True when Folder is an absolute path that names itself (no link in it) and every
// entry of its tree, the folder included, is a real folder or a regular file owned by
// root or the effective user and writable by neither group nor others. Links, devices,
// sockets and pipes anywhere in the tree refuse it.
bool UpdateFolderUsable(const std::string& Folder);

} // namespace utility
