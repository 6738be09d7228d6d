#pragma once
// The product's shortcuts in the common Programs folder (desktop entries; the
// system's "*.lnk" are "*.desktop" here) and their pins.

#include <cstdint>
#include <string>

namespace utility {

inline constexpr const char* ShortcutSuffix = ".desktop";
inline constexpr const char* ProductShortcutFolder = "Kestrova";
inline constexpr const char* ReaderCategory = "eReaders and Document Viewers";
inline constexpr const char* ToolsCategory = "Productivity and Tools";

// The common Programs folder (CSIDL 23) + "/" + Name.
std::string ProgramsSubfolder(const std::string& Name);

// Writes the shortcut LinkFile. Arguments are a command line's arguments (split by the
// Windows rules and quoted by the desktop-entry rules); the item list, show command,
// hot key and icon index have no place in a desktop entry and are ignored.
bool CreateShellLink(const std::string& LinkFile, const std::string& Target, const std::string& Description,
                     const void* IdList, int ShowCmd, std::uint16_t HotKey, int IconIndex, const std::string& IconFile,
                     const std::string& Arguments, const std::string& WorkingFolder);
// Folder + "/" + Name + ".desktop" for Target, its icon the target's, its working
// folder the target's folder.
bool CreateShortcutFile(const std::string& Name, const std::string& Folder, const std::string& Target,
                        const std::string& Arguments, const std::string& Description);
// The same in the product shortcut folder, made (one level) when missing.
void CreateProgramsShortcut(const std::string& Name, const std::string& Target, const std::string& Arguments,
                            const std::string& Description);

// Deletes every shortcut of the product shortcut folder, and with RemoveFolder the
// folder once it is empty.
void DeleteProductShortcuts(bool RemoveFolder);
// Deletes Name's shortcut in a category folder; with RemoveFolder removes the folder
// when no shortcut is left in it. Other shortcuts stay.
void DeleteCategoryShortcuts(bool RemoveFolder, const std::string& Name, const std::string& Category);

// Removes a shortcut's pins; false when the pin service is unavailable (as it is on
// this system) or refuses.
bool UnpinShortcut(const std::string& LinkFile);
void UnpinProductShortcut(const std::string& Name);
void UnpinCategoryShortcut(const std::string& Name, const std::string& Category);

} // namespace utility
