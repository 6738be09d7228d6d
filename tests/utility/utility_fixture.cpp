/*
 * Gives the utility's tests their files, registry values and version-stamped programs, and runs
 * other programs as children under a test's control. HelperProcess waits in its constructor until
 * the child reports on its output, and Finish closes the child's input to ask it to end;
 * WatchedRun collects a child's standard error as the test asks for it. Both use a process ID of 0
 * for "nothing to wait for" and reap in the destructor what the test has not. A failed start
 * raises no exception or assertion, so it shows in Ready, Says or the result of Finish.
 */
#include "utility_fixture.h"

#include "foundation/product_settings.h"
#include "platform/process_start.h"
#include "platform/registry.h"
#include "platform/version_resource.h"
#include "test_paths.h"

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace kestrova::test {

namespace fs = std::filesystem;

// Sleeper is a member and so already constructed here; the destructor's body takes the pointer
// back before the member goes.
UtilityTest::UtilityTest() { utility::SetSleeperForTesting(&Sleeper); }

UtilityTest::~UtilityTest() { utility::SetSleeperForTesting(nullptr); }

void UtilityTest::WriteFile(const fs::path& File, const std::string& Text)
{
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary) << Text;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string UtilityTest::ReadFile(const fs::path& File)
{
    std::ifstream In(File, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

fs::path UtilityTest::Stamped(const fs::path& File, int Major, int Minor, int Release, int Class,
                              const std::string& SpecialBuild)
{
    platform::VersionStamp Stamp;
    // Two 16-bit parts to a word: 4.1 gives 0x00040001, and release 10 with class 2003 gives
    // 0x000A07D3. The conversion comes before the shift because a major version of 0x8000 would
    // otherwise reach the sign bit of an int.
    Stamp.Fixed.FileVersionMS = (std::uint32_t(Major) << 16) | std::uint32_t(Minor);
    Stamp.Fixed.FileVersionLS = (std::uint32_t(Release) << 16) | std::uint32_t(Class);
    if (!SpecialBuild.empty())
        Stamp.Strings.emplace_back("SpecialBuild", SpecialBuild);
    const std::vector<std::uint8_t> Block = platform::BuildVersionResource(Stamp);
    const fs::path BlockFile = Root.Temp() / "block.bin";
    // The temporary stream is closed at the end of this statement, so the whole block is on disk
    // before objcopy reads it.
    std::ofstream(BlockFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(Block.data()), static_cast<std::streamsize>(Block.size()));
    fs::create_directories(File.parent_path());
    std::uint32_t ExitCode = 1;
    // Replaces the whole version section in a copy of the helper, so no string of the helper's own
    // stamp is left: an empty SpecialBuild really means none.
    EXPECT_TRUE(platform::StartProgram(
        OBJCOPY_PATH, {"--update-section", ".kversion=" + BlockFile.string(), TEST_HELPER_PATH, File.string()}, true,
        ExitCode));
    EXPECT_EQ(ExitCode, 0u);
    return File;
}

// A failed ASSERT leaves this function but not the calling test, which goes on. The result of the
// deletion is not checked, so a value that was never set is no failure.
void UtilityTest::SetAddinFolder(const std::string& Folder)
{
    platform::RegKey Key;
    ASSERT_EQ(Key.Create(platform::RegRoot::LocalMachine, foundation::ProductKey, platform::RegAccess::AllAccess),
              platform::ERROR_SUCCESS);
    if (Folder.empty())
        Key.DeleteValue("AddinPath");
    else
        ASSERT_EQ(Key.SetString("AddinPath", Folder), platform::ERROR_SUCCESS);
}

void UtilityTest::SetInstallFolder(const std::string& Folder)
{
    platform::RegKey Key;
    ASSERT_EQ(Key.Create(platform::RegRoot::LocalMachine, foundation::ProductKey, platform::RegAccess::AllAccess),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(Key.SetString("Path", Folder), platform::ERROR_SUCCESS);
}

HelperProcess::HelperProcess(const std::vector<std::string>& Options) : HelperProcess(Options, TEST_HELPER_PATH) {}

HelperProcess::HelperProcess(const std::vector<std::string>& Options, const std::string& Program)
{
    int In[2], Out[2];
    // Close-on-exec keeps the test's pipe ends out of this child and later ones. A stray copy of
    // the write end would keep the child's input open after Finish closes it. The dup2 actions
    // below give the child copies without that flag.
    if (::pipe2(In, O_CLOEXEC) != 0)
        return;
    if (::pipe2(Out, O_CLOEXEC) != 0) {
        ::close(In[0]);
        ::close(In[1]);
        return;
    }
    std::vector<std::string> Arguments{Program};
    Arguments.insert(Arguments.end(), Options.begin(), Options.end());
    std::vector<char*> Argv;
    // The pointers lead into the strings of Arguments, which must not change until the child has
    // been spawned.
    for (std::string& Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], STDOUT_FILENO);
    const int Started = ::posix_spawn(&Pid_, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    // The child has its own copies now. The test must drop its write end of the output, or the
    // read below would never see the end when the child dies before it is ready.
    posix_spawn_file_actions_destroy(&Actions);
    ::close(In[0]);
    ::close(Out[1]);
    Input_ = In[1];
    if (Started != 0) {
        Pid_ = 0;
        ::close(Out[0]);
        return;
    }
    // The child says "ready" once it holds what it was asked to hold, or ends.
    char Said[6] = {};
    // A pipe may deliver the word in pieces, so this reads until six bytes are there or the output
    // ends.
    std::size_t Got = 0;
    while (Got < sizeof Said) {
        const ssize_t Count = ::read(Out[0], Said + Got, sizeof Said - Got);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            break;
        Got += static_cast<std::size_t>(Count);
    }
    ::close(Out[0]);
    // Needs one byte after the word, but does not look at what it is.
    Ready_ = Got == sizeof Said && std::string(Said, 5) == "ready";
}

HelperProcess::~HelperProcess()
{
    if (Input_ >= 0)
        ::close(Input_);
    // The process ID is valid for kill only until the child is reaped; after that the system may
    // give it to another process.
    if (Pid_ > 0 && !Reaped_) {
        ::kill(Pid_, SIGKILL);
        Wait();
    }
}

int HelperProcess::Wait()
{
    if (Pid_ <= 0)
        return -1;
    // Reaping works once, so the status is kept and later calls return it again. It is the raw
    // status: an exit code of 3 comes back as 768.
    if (!Reaped_) {
        while (::waitpid(Pid_, &Status_, 0) < 0 && errno == EINTR) {
        }
        Reaped_ = true;
    }
    return Status_;
}

int HelperProcess::Finish()
{
    if (Input_ >= 0)
        ::close(Input_);
    // Keeps the destructor from closing the same number again, when it might belong to another
    // file.
    Input_ = -1;
    return Wait();
}

WatchedRun::WatchedRun(const std::string& Program, const std::vector<std::string>& Arguments)
{
    int Error[2];
    if (::pipe2(Error, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> All{Program};
    All.insert(All.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Argument : All)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Error[1], STDERR_FILENO);
    // If this fails, nobody holds the write end once it is closed below, so Says returns false at
    // once.
    if (::posix_spawn(&Pid_, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0)
        Pid_ = 0;
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Error[1]);
    Error_ = Error[0];
}

WatchedRun::WatchedRun(const std::function<int()>& Body)
{
    int Error[2];
    if (::pipe2(Error, O_CLOEXEC) != 0)
        return;
    // Empties the stdio buffers before the fork; text still in them would exist in both processes
    // and could be written twice.
    std::fflush(nullptr);
    Pid_ = ::fork();
    // The child leaves by _exit and so never returns into the test runner or runs its exit
    // handlers. The low 8 bits of the answer survive: 256 would be seen as 0.
    if (Pid_ == 0) {
        ::dup2(Error[1], STDERR_FILENO);
        ::_exit(Body());
    }
    ::close(Error[1]);
    Error_ = Error[0];
    if (Pid_ < 0)
        Pid_ = 0;
}

WatchedRun::~WatchedRun()
{
    if (Pid_ > 0) {
        ::kill(Pid_, SIGKILL);
        Finish();
    }
    if (Error_ >= 0)
        ::close(Error_);
}

// Blocks until Text arrives or the output ends. A match moves Read_ past it, so texts must be
// asked for in the order they are said; a miss leaves Read_ alone. Searching everything from Read_
// also finds a text split over two reads.
bool WatchedRun::Says(const std::string& Text)
{
    for (;;) {
        if (const std::size_t Found = Said_.find(Text, Read_); Found != std::string::npos) {
            Read_ = Found + Text.size();
            return true;
        }
        char Buffer[512];
        const ssize_t Count = Error_ < 0 ? 0 : ::read(Error_, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return false;
        Said_.append(Buffer, static_cast<std::size_t>(Count));
    }
}

// Reads to the end before waiting, since a child blocked on a full pipe would never exit. The end
// comes when each holder of the write end has closed it, a grandchild included. A second call
// returns -1, and a child ended by SIGKILL gives 137.
int WatchedRun::Finish()
{
    // Everything it says until its end, then its exit code.
    while (Says("\x01")) {
    }
    int Status = 0;
    if (Pid_ <= 0)
        return -1;
    while (::waitpid(Pid_, &Status, 0) < 0 && errno == EINTR) {
    }
    Pid_ = 0;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

bool HelperProcess::Running() const
{
    if (Pid_ <= 0 || Reaped_)
        return false;
    // With WNOHANG the call also succeeds when the child still runs; a process ID left at zero is
    // what tells the two results apart.
    siginfo_t Info{};
    // WNOWAIT: look without reaping, so Wait still sees the end.
    return ::waitid(P_PID, static_cast<id_t>(Pid_), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid == 0;
}

} // namespace kestrova::test
