// A private machine for one test: a temporary folder holding the system root,
// the XDG folders, a home folder and a temporary folder, with the environment
// pointed at them for the test's lifetime and restored afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment()
    {
        for (auto It = Saved_.rbegin(); It != Saved_.rend(); ++It) {
            if (It->second)
                ::setenv(It->first.c_str(), It->second->c_str(), 1);
            else
                ::unsetenv(It->first.c_str());
        }
    }

    void Set(const std::string& Name, const std::string& Value)
    {
        Remember(Name);
        ::setenv(Name.c_str(), Value.c_str(), 1);
    }
    void Unset(const std::string& Name)
    {
        Remember(Name);
        ::unsetenv(Name.c_str());
    }

private:
    void Remember(const std::string& Name)
    {
        const char* Old = std::getenv(Name.c_str());
        Saved_.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved_;
};

class TestRoot {
public:
    TestRoot()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
        if (!::mkdtemp(Template.data()))
            std::abort();
        Base_ = Template;
        for (const char* Folder : {"root", "data", "config", "home", "temp"})
            std::filesystem::create_directories(Base_ / Folder);
        Environment_.Set("KESTROVA_ROOT", (Base_ / "root").string());
        Environment_.Set("XDG_DATA_HOME", (Base_ / "data").string());
        Environment_.Set("XDG_CONFIG_HOME", (Base_ / "config").string());
        Environment_.Set("HOME", (Base_ / "home").string());
        Environment_.Set("TMPDIR", (Base_ / "temp").string());
    }
    ~TestRoot()
    {
        std::error_code Ec;
        std::filesystem::remove_all(Base_, Ec);
    }
    TestRoot(const TestRoot&) = delete;
    TestRoot& operator=(const TestRoot&) = delete;

    const std::filesystem::path& Base() const { return Base_; }
    std::filesystem::path Root() const { return Base_ / "root"; }
    std::filesystem::path Data() const { return Base_ / "data"; }
    std::filesystem::path Home() const { return Base_ / "home"; }
    std::filesystem::path Temp() const { return Base_ / "temp"; }
    std::filesystem::path Config() const { return Base_ / "config"; }
    ScopedEnvironment& Environment() { return Environment_; }

private:
    std::filesystem::path Base_;
    ScopedEnvironment Environment_;
};

}  // namespace testing_support
