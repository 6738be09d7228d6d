// A private machine for one test: a temporary folder holding the system root,
// the XDG folders, a home folder and a temporary folder, with the environment
// pointed at them for the test's lifetime and restored afterwards.
#pragma once

#include "support/environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrova::test {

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

} // namespace kestrova::test
