// The process environment, changed for a scope and restored after it.
//
//   ScopedEnvironment env;
//   env.Set("PATH", "/nowhere");            // restored when env ends
//   ScopedRuntimeFolder runtime;             // XDG_RUNTIME_DIR: a fresh private folder
//   DecimalCommaLocale comma;                // printf writes "1,5" while it lives
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

// Restores every variable it changed, in reverse order, when it ends.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void Set(const std::string& Name, const std::string& Value);
    void Unset(const std::string& Name);

private:
    void Remember(const std::string& Name);
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

// A session of its own: XDG_RUNTIME_DIR points at a new empty folder for the
// scope's lifetime; the folder is removed and the variable restored after it.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder();
    ~ScopedRuntimeFolder();
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    const std::filesystem::path& Path() const { return Path_; }

private:
    std::filesystem::path Path_;
    ScopedEnvironment Environment_;
};

// The process in a locale whose decimal separator is a comma (de_DE, compiled
// by localedef into a folder of its own, as the locales package allows), for
// the scope's lifetime; the locale and LOCPATH are restored after it.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // localedef built the locale (false without the locales package).
    bool built() const { return built_; }
    // setlocale accepted it, and printf writes 1.5 as "1,5" now.
    bool inForce() const;

private:
    std::filesystem::path folder_;
    std::string savedLocale_;
    ScopedEnvironment environment_;
    bool built_ = false;
    bool applied_ = false;
};

} // namespace kestrova::test
