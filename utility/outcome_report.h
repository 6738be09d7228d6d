#pragma once
// What the utility and the uninstaller have to say beside their exit codes: one line on
// the standard error for each refusal, naming its cause, after the program's name.

#include <string>

namespace utility {

// The program's name the lines start with: "tessix" unless set.
void SetReportingProgram(const char* Name);
void ReportOutcome(const std::string& Line);

} // namespace utility
