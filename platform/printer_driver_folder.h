#pragma once
// The spooler's printer-driver folder of the local machine: "spool/drivers" in the
// system folder of the system root, as the spooler keeps it, created when missing.

#include <string>

namespace platform {

// The folder without a trailing separator; false, Folder empty, when there is no
// system root or the folder cannot be made (the spooler does not answer).
bool GetPrinterDriverDirectory(std::string& Folder);

} // namespace platform
