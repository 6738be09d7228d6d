#pragma once
// Shortcuts (shell links) as freedesktop desktop entries: a ".desktop" file of
// Type=Application whose Exec line holds the target and its arguments, quoted by the
// desktop-entry rules so that each argument reaches the program as it was given.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DesktopEntry {
    std::string Name;
    std::filesystem::path Target; // the program, absolute
    std::vector<std::string> Arguments;
    std::string FieldCode;               // "%f" and the like: appended to Exec as it is
    std::filesystem::path WorkingFolder; // Path=; left out when empty
    std::filesystem::path Icon;          // Icon=; left out when empty
    std::string Comment;                 // Comment=; left out when empty
    std::string MimeTypes;               // MimeType= ("application/pdf;"); left out when empty
    bool Hidden = false;                 // NoDisplay=true: a handler, not a menu item
};

// One argument as the Exec key wants it: quoted when it holds a reserved character,
// "%" doubled (it would start a field code).
std::string QuoteExecArgument(std::string_view Argument);

// The text of a string value of a desktop entry, with "\", line ends and tabs escaped.
std::string EscapeDesktopValue(std::string_view Value);

// The file's text.
std::string DesktopEntryText(const DesktopEntry& Entry);

// Writes the entry to File in one step (a new file renamed over the old, so a link
// at that name is replaced, never followed). True when written.
bool WriteDesktopEntry(const std::filesystem::path& File, const DesktopEntry& Entry);

} // namespace platform
