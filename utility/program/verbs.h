#pragma once
// The verbs' handlers and the steps they share. Every handler and step answers 0
// (done or nothing to do), 1 (a file missing or a step failed) or 2 (files in use or
// a program still running), unless its comment says otherwise.

#include "utility/program/utility_run.h"

#include <string>
#include <string_view>
#include <vector>

namespace utility {

// The verb table: a verb's flags and handler. A verb without handler answers 1.
using VerbHandler = int (*)(TUtilityRun&);
struct VerbEntry {
    std::string_view Name;
    bool FlagR, FlagP, FlagI, FlagM, FlagU;
    VerbHandler Handler;
    // Whether the verb may change the machine: it runs alone (run_lock.h).
    bool Alone;
};
// The entry of a parsed verb; null for an unknown one.
const VerbEntry* FindVerb(std::string_view Verb);
// RR, DR: answered by the start-up. I, IR, IP, II, U, UR: need the right to load drivers.
bool IsRightsVerb(std::string_view Verb);

// Install and uninstall.
int InstallComponents(TUtilityRun& Run);
int InstallComponentsWithRunEntry(TUtilityRun& Run); // IP
int UninstallComponents(TUtilityRun& Run);
int StartUninstallUserInterface(TUtilityRun& Run);
int UninstallAndCleanUp(TUtilityRun& Run);

// Update and full uninstall.
int ApplyUpdate(TUtilityRun& Run);               // AI, AII, AIM, AIU
int ReapplyUpdateRegistration(TUtilityRun& Run); // AIR
int UninstallAll(TUtilityRun& Run);              // AU, AUM

// Small verbs.
int RegisterSpoolPath(TUtilityRun& Run);
int IsOfficeIntegrationInUse(TUtilityRun& Run);
int DriverFilesInUse(TUtilityRun& Run);
int SetOfficeAddinOn(TUtilityRun& Run);      // OBI
int SetOfficeAddinOff(TUtilityRun& Run);     // OBU
int TrayStartWanted(TUtilityRun& Run);       // CUY
int TrayStartNotWanted(TUtilityRun& Run);    // CUN
int StopTrayProgram(TUtilityRun& Run);       // SP
int StopProductPrograms(TUtilityRun& Run);   // SU
int StopProductProgramsEx(TUtilityRun& Run); // SA
int AssociatePdf(TUtilityRun& Run);          // FAI
int PdfOwner(TUtilityRun& Run);              // FAC: 6..9

// Steps.
int ServiceInstallSafe(TUtilityRun& Run);
int DriverInstallSafe(TUtilityRun& Run);
bool DriverInstall(TUtilityRun& Run);
int AddInInstallSafe(TUtilityRun& Run);
int AddInUninstallSafe(TUtilityRun& Run);
int BrowserAddinInstallSafe(TUtilityRun& Run);
int BrowserAddinUninstallSafe(const std::string& Folder);
int ActiveXInstallSafe(TUtilityRun& Run);
int ActiveXUninstallSafe(const std::string& Folder);
int AddRunEntry(TUtilityRun& Run);
void DeleteRunEntry();
void DeleteUninstallEntry();
void RemoveKSTVRunOnce();
// Deletes the save-to-file program's applet from the system folder (the driver system
// folder, as there is no redirection).
int ControlPanelAppletUninstallSafe(const TUtilityRun& Run);
void SetPlatformDriverFolder(TUtilityRun& Run, std::string Folder);
int GetProgramProductClass(const std::string& File);
void DeleteProductKeys();
void DeleteAllProductKeys();
void CancelUpdateJobs(TUtilityRun& Run);
bool WriteRunOnceUninstall(); // false when the value could not be written
// The registry steps of an update.
void UpdateRegistryCleanup(TUtilityRun& Run);
void UpdateRegistrySetup(TUtilityRun& Run);
void UpdateRegistryVersion(TUtilityRun& Run);
// The printer-driver file table for an operating-system code.
std::vector<DriverFile> DriverFileTable(int OsVersionCode);

} // namespace utility
