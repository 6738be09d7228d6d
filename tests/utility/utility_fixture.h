// The utility's tests: a private machine per test (system root, XDG folders, home,
// temporary and runtime folders), a sleeper that never sleeps, and helper programs
// started as children that the test ends again.
#pragma once

#include "support/environment.h"
#include "support/test_root.h"
#include "utility/sleeper.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::test {

namespace fs = std::filesystem;

// Counts the pauses and runs an optional action in their place.
class CountingSleeper final : public utility::Sleeper {
public:
    void Sleep(std::chrono::milliseconds Duration) override
    {
        ++Count;
        Total += Duration;
        if (OnSleep)
            OnSleep(Count);
    }
    int Count = 0;
    std::chrono::milliseconds Total{0};
    std::function<void(int)> OnSleep;
};

class UtilityTest : public ::testing::Test {
protected:
    UtilityTest();
    ~UtilityTest() override;

    // Writes a file (creating its folders).
    static void WriteFile(const std::filesystem::path& File, const std::string& Text = "x");
    static std::string ReadFile(const std::filesystem::path& File);
    // Folder with a trailing "/".
    static std::string Slashed(const std::filesystem::path& Folder) { return Folder.string() + "/"; }
    // A copy of the helper program whose version section says Major.Minor.Release,
    // fourth part Class, and SpecialBuild (none when empty).
    std::filesystem::path Stamped(const std::filesystem::path& File, int Major, int Minor, int Release, int Class,
                                  const std::string& SpecialBuild = "");
    // Sets the install folder (HKLM product key "Path").
    static void SetInstallFolder(const std::string& Folder);
    // Sets the add-in folder (HKLM product key "AddinPath"); empty deletes the value.
    static void SetAddinFolder(const std::string& Folder);

    TestRoot Root;
    // Mutexes and window messages meet in the runtime folder: one per test, so tests
    // running at the same time never see each other's programs.
    ScopedRuntimeFolder Runtime;
    CountingSleeper Sleeper;
};

// A helper program run as a child: started with a pipe on its standard input and
// output; ready once it has said so. Ended (its input closed, then reaped) on
// destruction.
class HelperProcess {
public:
    // The test helper program, or Program.
    explicit HelperProcess(const std::vector<std::string>& Options);
    HelperProcess(const std::vector<std::string>& Options, const std::string& Program);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Ready() const { return Ready_; }
    pid_t Pid() const { return Pid_; }
    // Waits for the end; the exit status as waitpid gives it.
    int Wait();
    // Whether the child has not ended yet (it is not reaped).
    bool Running() const;
    // Ends its input and waits for the end; the exit status as waitpid gives it.
    int Finish();

private:
    pid_t Pid_ = 0;
    int Input_ = -1;
    bool Ready_ = false;
    bool Reaped_ = false;
    int Status_ = 0;
};

// A program run as a child whose standard error the test reads: what it says, whether
// it said something before going on, and its exit code. Killed on destruction when it
// still runs.
class WatchedRun {
public:
    WatchedRun(const std::string& Program, const std::vector<std::string>& Arguments);
    // A process forked from the test's that runs Body and ends with its answer.
    explicit WatchedRun(const std::function<int()>& Body);
    ~WatchedRun();
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

    // Reads its standard error until a line holds Text; false when it ended first.
    bool Says(const std::string& Text);
    // Waits for the end: the exit code, or 128 + the signal that ended it.
    int Finish();
    // Everything it said so far.
    const std::string& Said() const { return Said_; }

private:
    pid_t Pid_ = 0;
    int Error_ = -1;
    std::string Said_;
    std::size_t Read_ = 0; // how much of Said_ Says looked at
};

// The unprivileged user the tests run a second process as.
inline constexpr int OtherUser = 65534;

} // namespace kestrova::test
