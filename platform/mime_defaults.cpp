/*
 * Looks up and edits the lists of desktop entries kept per content type in one text file. A lookup
 * scans for the group and then the type's key. Both edits hand a small change to EditList, which
 * loads the file as lines, alters one list and writes all the lines back, so other groups and
 * comments survive.
 */
#include "platform/mime_defaults.h"

#include "platform/file_replace.h"
#include "platform/system_root.h"

#include <algorithm>
#include <fstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Group = "[Default Applications]";

// A file that cannot be opened gives no lines, just as an empty one does, so an edit can start
// from nothing.
std::vector<std::string> ReadLines(const fs::path& File)
{
    std::vector<std::string> Lines;
    std::ifstream In(File);
    std::string Line;
    while (std::getline(In, Line))
        Lines.push_back(Line);
    return Lines;
}

std::vector<std::string> SplitList(std::string_view Value)
{
    std::vector<std::string> Items;
    std::size_t At = 0;
    while (At <= Value.size()) {
        // Without a further semicolon the piece runs to the end of the text, and At then passes
        // the size and ends the loop. Empty pieces are dropped: "a;;b;" gives a and b.
        const std::size_t End = std::min(Value.find(';', At), Value.size());
        if (End > At)
            Items.emplace_back(Value.substr(At, End - At));
        At = End + 1;
    }
    return Items;
}

bool WriteLines(const fs::path& File, const std::vector<std::string>& Lines)
{
    std::error_code Error;
    // The error is not looked at, because without the folder the replacement below fails and
    // reports it.
    fs::create_directories(File.parent_path(), Error);
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + '\n';
    return ReplaceFileContents(File, Text);
}

// Changes the type's list with Edit and writes the file back.
template <typename ListEdit>
bool EditList(std::string_view MimeType, ListEdit Edit)
{
    const fs::path File = MachineMimeAppsFile();
    if (File.empty())
        return false;
    std::vector<std::string> Lines = ReadLines(File);
    // The equals sign belongs to the key, so that "text/x" does not match a line for "text/xml".
    const std::string Key = std::string(MimeType) + "=";
    auto GroupAt = std::find(Lines.begin(), Lines.end(), Group);
    if (GroupAt == Lines.end()) {
        Lines.emplace_back(Group);
        // Appending may move the lines, so the iterator is taken afresh.
        GroupAt = Lines.end() - 1;
    }
    // The group reaches to the next line that opens with a bracket. The key is sought only up to
    // there, which leaves the same type in a later group untouched.
    auto End = std::find_if(GroupAt + 1, Lines.end(), [](const std::string& L) { return !L.empty() && L[0] == '['; });
    auto Entry = std::find_if(GroupAt + 1, End, [&](const std::string& L) { return L.rfind(Key, 0) == 0; });
    std::vector<std::string> Items =
        Entry != End ? SplitList(std::string_view(*Entry).substr(Key.size())) : std::vector<std::string>();
    Edit(Items);
    std::string Value;
    for (const std::string& Item : Items)
        Value += Item + ";";
    if (Entry != End) {
        if (Items.empty())
            Lines.erase(Entry);
        else
            *Entry = Key + Value;
    } else if (!Items.empty()) {
        // End is the next group's header or the end of the file, so the new line becomes the last
        // of this group.
        Lines.insert(End, Key + Value);
    }
    return WriteLines(File, Lines);
}

} // namespace

fs::path MachineMimeAppsFile()
{
    const fs::path Root = SystemRoot();
    return Root.empty() ? Root : Root / "etc/xdg/mimeapps.list";
}

fs::path MachineApplicationsFolder()
{
    const fs::path Root = SystemRoot();
    return Root.empty() ? Root : Root / "usr/share/applications";
}

std::vector<std::string> MimeDefaults(std::string_view MimeType)
{
    const std::vector<std::string> Lines = ReadLines(MachineMimeAppsFile());
    const std::string Key = std::string(MimeType) + "=";
    bool InGroup = false;
    for (const std::string& Line : Lines) {
        if (!Line.empty() && Line[0] == '[')
            InGroup = Line == Group;
        else if (InGroup && Line.rfind(Key, 0) == 0)
            return SplitList(std::string_view(Line).substr(Key.size()));
    }
    return {};
}

bool PreferMimeDefault(std::string_view MimeType, std::string_view Entry)
{
    return EditList(MimeType, [&](std::vector<std::string>& Items) {
        // Erasing first keeps the entry from standing twice: preferring c in "a;b;c;" gives
        // "c;a;b;".
        std::erase(Items, std::string(Entry));
        Items.insert(Items.begin(), std::string(Entry));
    });
}

// The result tells whether the file was written, not whether Entry was in the list.
bool RemoveMimeDefault(std::string_view MimeType, std::string_view Entry)
{
    return EditList(MimeType, [&](std::vector<std::string>& Items) { std::erase(Items, std::string(Entry)); });
}

} // namespace platform
