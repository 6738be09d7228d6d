// The private temporary folder of the suite's programs: "kestrova-<euid>/" in
// the system's temporary folder, the user's alone. The reader's print copies
// and text-index files and the utility's copies of programs are made there,
// so nobody else may be able to read, put or change a file in it, nor put
// another folder in its place: every folder on the way must be out of other
// users' reach too.
#pragma once

#include "foundation/folder_handle.h"

#include <string>

namespace foundation {

// The folder opened, and its path with a trailing "/"; or, when there is none, an
// invalid handle, an empty path and the cause in Refusal.
struct PrivateTemp {
    FolderHandle Handle;
    std::string Folder;
    std::string Refusal;
};

// Created 0700 when missing and accepted only as a real folder (not a link) owned by
// the effective user with no access for others, reached from "/" through folders no
// other user can change (FolderTrusted).
PrivateTemp OpenPrivateTempFolder();
// Its path with a trailing "/", or empty: there is then no temporary folder.
std::string PrivateTempFolder();
// The same as UTF-16.
std::u16string PrivateTempFolderW();

} // namespace foundation
