/*
 * Works out the machine's folder and the user's home from the environment, with the password
 * database as the last source for the home.
 */
#include "platform/system_root.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// A variable set to the empty string counts as unset.
const char* Environment(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? Value : nullptr;
}

} // namespace

fs::path HomeFolder()
{
    if (const char* Home = Environment("HOME"))
        return Home;
    if (const passwd* Entry = ::getpwuid(::getuid()); Entry && Entry->pw_dir && *Entry->pw_dir)
        return Entry->pw_dir;
    return {};
}

fs::path SystemRoot()
{
    if (const char* Root = Environment("KESTROVA_ROOT")) {
        std::error_code Ec;
        // A relative root is resolved against the current directory; if that fails, the text is
        // used as given.
        fs::path Absolute = fs::absolute(Root, Ec);
        return Ec ? fs::path(Root) : Absolute;
    }
    // The XDG base directory rules ignore relative settings.
    if (const char* Data = Environment("XDG_DATA_HOME"); Data && *Data == '/')
        return fs::path(Data) / "kestrova";
    fs::path Home = HomeFolder();
    // An empty home stays empty, or the result would be a relative path.
    return Home.empty() ? Home : Home / ".local" / "share" / "kestrova";
}

} // namespace platform
