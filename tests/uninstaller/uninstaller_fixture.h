// The uninstaller's tests: a private machine per test (system root, XDG, home,
// temporary and runtime folders) with the product installed: the install folder holds
// a stand-in utility and uninstaller (stub_program.cpp) and the product's modules, and
// the product key names it. The stand-ins write each start into a log.
#pragma once

#include "support/environment.h"
#include "support/test_root.h"
#include "uninstaller/uninstall_run.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

// Programs started, each as its file name and then its arguments (Starts()).
using StartList = std::vector<std::vector<std::string>>;

// One QApplication for the executable (offscreen, set by the test runner).
QApplication* EnsureQtApplication();

class UninstallerTest : public ::testing::Test {
protected:
    UninstallerTest();

    // The folders with a trailing "/".
    std::string Install() const;
    std::string PrivateTemp() const;
    // Sets or removes the product key's "Path".
    static void SetInstallFolder(const std::string& Folder);
    static void RemoveInstallFolder();
    // The stand-ins end with Code ("kill": by SIGKILL).
    void StubExit(const std::string& Code) { Root.Environment().Set("KESTROVA_STUB_EXIT", Code); }
    // The starts of the stand-ins so far: the program's file name, then each argument.
    StartList Starts() const;
    // Facts of a run started from Folder with every right.
    uninstaller::TUninstallFacts FactsFrom(const std::string& Folder) const;

    static void Copy(const std::filesystem::path& From, const std::filesystem::path& To);

    TestRoot Root;
    ScopedRuntimeFolder Runtime;
    std::filesystem::path StubLog;
};

} // namespace kestrova::test
