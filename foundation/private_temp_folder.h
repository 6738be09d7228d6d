// The private temporary folder of the suite's programs: "kestrova-<euid>/" in
// the system's temporary folder, the user's alone. The reader's print copies
// and text-index files and the utility's copies of programs are made there,
// so nobody else may be able to read, put or change a file in it.
#pragma once

#include <string>

namespace foundation {

// The folder with a trailing "/": created 0700 when missing and accepted only
// as a real folder (not a link) owned by the effective user with no access for
// others. Empty otherwise: there is then no temporary folder.
std::string PrivateTempFolder();
// The same as UTF-16.
std::u16string PrivateTempFolderW();

} // namespace foundation
