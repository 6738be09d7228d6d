// Which system the program runs on: the operating-system code, terminal
// services, 32-bit-on-64-bit, the processor, the system folders and the log
// file name.
//
// This system counts as Windows NT 10.0, workstation (code 12), so every test
// of the programs for "NT 6.0 or later" holds; it is a native 64-bit process
// (architecture 9 on x86-64), never under WOW64, without terminal services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr std::uint8_t VER_NT_WORKSTATION = 1;
inline constexpr std::uint8_t VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr std::uint8_t VER_NT_SERVER = 3;
inline constexpr std::uint16_t VER_SUITE_TERMINAL = 0x10;

// The extended version information the operating-system code is made from.
struct OsVersionInfo {
    bool Valid = false; // the version query succeeded
    std::uint32_t PlatformId = 0;
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint8_t ProductType = 0;
    std::uint16_t SuiteMask = 0;
    std::string ServicePack; // the service-pack text
};

// What this system reports.
OsVersionInfo QueryOsVersionInfo();

// The operating-system code (-1..14) of the version information.
std::int32_t OsVersionCodeFor(const OsVersionInfo& Info);
std::int32_t GetOsVersionCode();

// True only for code 5 or more on a server (product type 3) whose suite has
// terminal services. IsTerminalServer reads OsVersionCode.
bool IsTerminalServerFor(std::int32_t OsCode, const OsVersionInfo& Info);
bool IsTerminalServer();

bool IsWow64Process32();

// The system folder (the platform's "system" known folder) with a trailing
// separator; Wow64 is set when it is the 32-bit folder of a 64-bit system,
// which never happens here.
void GetSystemFolder(bool& Wow64, std::string& Folder);
// Empty: there is no redirected system folder.
void GetNativeSystemFolder(std::string& Folder);

// The processor architecture of a machine name as uname reports it.
std::uint32_t ProcessorArchitectureFor(std::string_view Machine);
std::uint32_t GetProcessorArchitecture(bool& IsWow64);

// The running program's folder with a trailing separator, its file name cut
// before the first ".EXE" (any letter case), and ".log".
std::string LogFileNameFor(std::string_view ExecutablePath);
// Sets LogFileName from the running executable (for the control: its host's).
void GetLogFileName();

} // namespace foundation
