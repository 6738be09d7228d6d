#pragma once
// The file names of the product's programs and modules on this system. Every rule
// that names a file applies to the name given here. Programs and modules that this
// project does not build keep the names the product gives them.

namespace utility {

// Built here.
inline constexpr const char* UtilityProgram = "tessix";
inline constexpr const char* UninstallProgram = "uninstall";
inline constexpr const char* ControlModule = "libkstv.so";
inline constexpr const char* EngineModule = "libquorvel.so";

// Outside programs and modules of the product.
inline constexpr const char* ServiceProgram = "orlembe.exe"; // the service program
inline constexpr const char* TrayProgram = "quastel.exe";    // the tray program
inline constexpr const char* SaverProgram = "nivorra.exe";   // the save-to-file program
inline constexpr const char* ViewerProgram = "brevane.exe";  // the standalone viewer
inline constexpr const char* OfficeAddinModule = "quillmoor.dll";
inline constexpr const char* BrowserAddinModule = "kstvie.dll";

// The programs whose presence marks a folder as an installation of the product.
inline constexpr const char* InstallMarkers[] = {UtilityProgram, UninstallProgram, ControlModule, ServiceProgram,
                                                 TrayProgram,    ViewerProgram,    SaverProgram};

} // namespace utility
