/*
 * Defines the process-wide facts with the values they hold before the start-up has run; nothing
 * here computes them.
 */
#include "foundation/shared_base.h"

namespace foundation {

std::string LogFileName;
std::int32_t OsVersionCode = -1;
bool TerminalServer = false;
bool Wow64SystemFolderFound = false;
bool Wow64Process = false;
std::uint32_t ProcessorArchitecture = 0;
std::string SystemFolder;
std::string NativeSystemFolder;
std::string TempFolder;
bool HKLMWritable = false;

std::uint32_t UILanguageId = 0;
std::uint32_t UISubLanguageId = 0;
std::int32_t LanguageNumber = 1;
bool LanguageIsCjk = false;
bool LanguageMatchesUI = false;
bool LanguageIsRightToLeft = false;

// The order must match the codes of OsVersionCodeFor: code 12 selects element 13, "Windows 7", and
// the unknown code -1 selects element 0.
const std::array<const char*, 16> OsNames = {
    "Unknown",         "Windows 95", "Windows 98",   "Windows 98 SE",    "Windows ME",    "Windows NT 4.0",
    "Windows 2000",    "Windows XP", "Windows XP64", "Windows 2003",     "Windows Vista", "Windows 2008",
    "Windows 2008 R2", "Windows 7",  "Windows 8",    "Windows 8 Server",
};

} // namespace foundation
