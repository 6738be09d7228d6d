#pragma once
// Copying and emptying folder trees, through the folder walker (folder_walker.h).
// Folders end with "/". Entries are read without following links: a hidden entry's
// name starts with "."; a "system" entry is anything but a regular file or a folder,
// links included. Hidden and system entries are neither copied nor deleted, and no
// tree is ever walked through a link.

#include "utility/folder_walker.h"

#include <string>
#include <vector>

namespace utility {

// Copies the regular files of Source into Target (created, one level, when missing),
// replacing files there, and with Recurse the subfolders likewise. True when
// everything was copied (or Source is empty or unreadable). A file that another
// process uses is not replaced and fails the copy, as the system's sharing rules
// would have it.
bool UtilCopyFilesEx(const std::string& Source, const std::string& Target, bool Recurse);

// Deletes the files of Folder and, with Recurse, its subfolders but Kept (a file, or a
// folder with "/", compared as the same entry), emptying those that do not go at once;
// Folder itself stays. Files in use by another process stay. Nothing happens, and the
// answer is false, when Folder fails the delete guard (delete_guard.h) or its tree goes
// deeper than the walker goes.
bool UtilRemoveFilesEx(const std::string& Folder, const std::string& Kept, bool Recurse);
bool UtilRemoveFiles(const std::string& Folder, bool Recurse);

// Copies the regular file From over To, written beside To and renamed over it. False
// when From is no regular file, To is in use by another process, or the copy fails.
// Copying a file onto itself (the same file, however named) changes nothing and
// answers true.
bool UtilCopyFile(const std::string& From, const std::string& To);

// The same into the opened Folder under Name: the file written is the one that name
// leads to in that folder, whatever is renamed meanwhile.
bool UtilCopyFileInto(const std::string& From, int Folder, const std::string& Name);

// Whether A and B name the same file or folder once links are resolved; false when
// either is missing.
bool SameFileIdentity(const std::string& A, const std::string& B);

// Copies what is left to read of In into Out, through reads and writes that an
// interrupting signal restarts; false when a read or a write fails.
bool CopyDescriptor(int In, int Out);

} // namespace utility
