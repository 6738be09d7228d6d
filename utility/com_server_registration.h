#pragma once
// Registering the control and the add-ins through the system's registration tool.

#include <string>

namespace utility {

// Runs the registration tool (its fixed path in the system folder, never searched
// for) as "regsvr32 /s [/u] "File"" and answers whether it exited with 0. Only when
// the tool cannot be started is File loaded here and its registration export called.
bool RegisterCOMServer(const std::string& File, bool Register);

// Whether the Office add-in module is in use, in the add-in folder or else in the
// install folder.
bool OfficeServerInUse();

} // namespace utility
