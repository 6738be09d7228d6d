#pragma once
// The temporary folder of the utility and the uninstaller: the suite's private
// temporary folder ("kestrova-<euid>/" in the system's temporary folder), which
// the reader shares. Programs copied there are started from there, so nobody
// else may be able to put or change a file in it.

#include "foundation/private_temp_folder.h"

namespace utility {

// The folder with a trailing "/": created 0700 when missing and accepted only as a
// real folder (not a link) owned by the effective user with no access for others.
// Empty otherwise: there is then no temporary folder.
using foundation::PrivateTempFolder;

} // namespace utility
