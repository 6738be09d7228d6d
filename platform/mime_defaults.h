#pragma once
// The machine's default applications per content type: the "[Default Applications]"
// group of "<root>/etc/xdg/mimeapps.list", whose value for a type is a list of
// desktop entry names, first preferred. Making a program the default puts it first
// and keeps the others after it, so taking it away again gives the type back to the
// program that had it before.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::filesystem::path MachineMimeAppsFile();
// The folder of the machine's desktop entries, "<root>/usr/share/applications".
std::filesystem::path MachineApplicationsFolder();

// The list of a type; empty when the file or the entry is missing.
std::vector<std::string> MimeDefaults(std::string_view MimeType);
// Puts Entry first in the type's list (once). True when the file was written.
bool PreferMimeDefault(std::string_view MimeType, std::string_view Entry);
// Takes Entry out of the type's list, dropping the line when nothing is left.
bool RemoveMimeDefault(std::string_view MimeType, std::string_view Entry);

} // namespace platform
