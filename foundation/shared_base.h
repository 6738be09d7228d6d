// The process-wide facts of the shared base: computed once by the start-up
// (InitSharedBase) and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

extern std::string LogFileName;             // GetLogFileName
extern std::int32_t OsVersionCode;          // code of GetOsVersionCode, -1 until the start-up
extern bool TerminalServer;                 // IsTerminalServer
extern bool Wow64SystemFolderFound;         // set by GetSystemFolder
extern bool Wow64Process;                   // set by GetProcessorArchitecture
extern std::uint32_t ProcessorArchitecture; // 0 x86, 6 Itanium, 9 x64, 0xFFFF other
extern std::string SystemFolder;            // GetSystemFolder
extern std::string NativeSystemFolder;      // GetNativeSystemFolder when Wow64SystemFolderFound
extern std::string TempFolder;              // GetTemporaryPath without the probe
extern bool HKLMWritable;                   // RegistryHKLMAccessRW

// The language of the user interface and the language chosen from it; set by
// the language choice during the start-up.
extern std::uint32_t UILanguageId;
extern std::uint32_t UISubLanguageId;
extern std::int32_t LanguageNumber; // 1..38, 1 (English) until chosen
extern bool LanguageIsCjk;
extern bool LanguageMatchesUI;
extern bool LanguageIsRightToLeft;

// Display name of each operating-system code, indexed by code + 1.
extern const std::array<const char*, 16> OsNames;

// The start-up of the shared base, run once per process before anything reads
// the facts above (later calls return at once), in this order:
//   1. LogFileName
//   2. OsVersionCode, then TerminalServer (which reads it)
//   3. SystemFolder and Wow64SystemFolderFound, then NativeSystemFolder
//   4. ProcessorArchitecture and Wow64Process
//   5. TempFolder
//   6. the user-interface language and the language choice
//   7. HKLMWritable
void InitSharedBase();

} // namespace foundation
