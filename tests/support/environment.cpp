/*
 * Changes process-wide state, the environment variables and the C locale, and puts it back from
 * destructors. The two folder classes make a temporary folder, point a variable at it through a
 * ScopedEnvironment member, and remove the folder in the destructor body; the variable is restored
 * after that, when the member is destroyed. Scopes that touch the same variable must end in the
 * reverse of the order they began in, since each restores what it found.
 */
#include "support/environment.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kestrova::test {

namespace fs = std::filesystem;

namespace {

fs::path MakeTemporaryFolder(const char* Prefix)
{
    std::string Template = (fs::temp_directory_path() / (std::string(Prefix) + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in place, so Template holds the real path
    // afterwards.
    if (!::mkdtemp(Template.data()))
        throw std::runtime_error("cannot create a temporary folder");
    return Template;
}

} // namespace

ScopedEnvironment::~ScopedEnvironment()
{
    // After Set("A", "1") and Set("A", "2") there are two entries; going backwards restores "1"
    // first and then the value from before both.
    for (auto It = Saved_.rbegin(); It != Saved_.rend(); ++It) {
        if (It->second)
            ::setenv(It->first.c_str(), It->second->c_str(), 1);
        else
            ::unsetenv(It->first.c_str());
    }
}

void ScopedEnvironment::Set(const std::string& Name, const std::string& Value)
{
    Remember(Name);
    ::setenv(Name.c_str(), Value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& Name)
{
    Remember(Name);
    ::unsetenv(Name.c_str());
}

void ScopedEnvironment::Remember(const std::string& Name)
{
    const char* Old = std::getenv(Name.c_str());
    Saved_.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
}

ScopedRuntimeFolder::ScopedRuntimeFolder() : Path_(MakeTemporaryFolder("kestrova-runtime"))
{
    Environment_.Set("XDG_RUNTIME_DIR", Path_.string());
}

ScopedRuntimeFolder::~ScopedRuntimeFolder()
{
    std::error_code Ec;
    fs::remove_all(Path_, Ec);
}

DecimalCommaLocale::DecimalCommaLocale() : folder_(MakeTemporaryFolder("kestrova-locale"))
{
    // A later setlocale call may overwrite the returned string, so it is copied at once.
    const char* current = std::setlocale(LC_ALL, nullptr);
    savedLocale_ = current ? current : "C";
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    built_ = std::system(command.c_str()) == 0;
    if (!built_)
        return;
    // The C library looks under LOCPATH when setlocale runs, so the variable has to be set first.
    environment_.Set("LOCPATH", folder_.string());
    applied_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    std::setlocale(LC_ALL, savedLocale_.c_str());
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

bool DecimalCommaLocale::inForce() const
{
    if (!applied_)
        return false;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    return std::string(printed) == "1,5";
}

} // namespace kestrova::test
