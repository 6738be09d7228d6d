/*
 * Splits Windows command lines into arguments and starts programs as child processes. One start
 * hands the path to posix_spawn; the other opens the file first and runs that descriptor from a
 * forked child, which reports a failed exec through a pipe. Both set ExitCode and StartedPid to 0
 * before anything else, put a system error number in ExitCode when they fail, and share one
 * waiting routine.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

// Walks the text once with At; each outer pass skips blanks and collects one argument. Quotes only
// switch Quoted and add no text, so "a b"c gives the single argument a bc, and "" gives an empty
// one. A quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view CommandLine)
{
    std::vector<std::string> Arguments;
    std::size_t At = 0;
    const std::size_t End = CommandLine.size();
    const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
    while (true) {
        while (At < End && Blank(CommandLine[At]))
            ++At;
        // Reached after trailing blanks too, so they do not add an empty argument.
        if (At >= End)
            break;
        std::string Argument;
        bool Quoted = false;
        while (At < End && (Quoted || !Blank(CommandLine[At]))) {
            if (CommandLine[At] == '\\') {
                std::size_t Backslashes = 0;
                while (At < End && CommandLine[At] == '\\') {
                    ++Backslashes;
                    ++At;
                }
                if (At < End && CommandLine[At] == '"') {
                    Argument.append(Backslashes / 2, '\\');
                    // Three backslashes and a quote give one backslash and a literal quote. With
                    // two, one backslash is added and At stays on the quote, so the next pass lets
                    // it open or close quoting.
                    if (Backslashes % 2 == 1) {
                        Argument += '"';
                        ++At;
                    }
                } else {
                    Argument.append(Backslashes, '\\');
                }
            } else if (CommandLine[At] == '"') {
                // "a""b" gives a"b: the pair adds one quote and Quoted stays set.
                if (Quoted && At + 1 < End && CommandLine[At + 1] == '"') {
                    Argument += '"';
                    At += 2;
                } else {
                    Quoted = !Quoted;
                    ++At;
                }
            } else {
                Argument += CommandLine[At++];
            }
        }
        Arguments.push_back(std::move(Argument));
    }
    return Arguments;
}

bool StartProgram(const std::filesystem::path& Program, const std::vector<std::string>& Arguments, bool Wait,
                  std::uint32_t& ExitCode, pid_t* StartedPid)
{
    ExitCode = 0;
    if (StartedPid != nullptr)
        *StartedPid = 0;
    if (!Program.is_absolute()) {
        ExitCode = ENOENT;
        return false;
    }
    const std::string ProgramText = Program.string();
    // Argv points into ProgramText and Arguments without copying them, so both must outlive the
    // spawn call. The list has to end with a null pointer.
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(ProgramText.c_str()));
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // No handle of ours is inherited, whatever flags it was opened with.
    posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
    // A program left running on its own does not hold the caller's standard handles:
    // a caller whose output is read through a pipe would otherwise not be seen to end
    // until that program ends too.
    if (!Wait) {
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t Child = 0;
    const int Started = ::posix_spawn(&Child, ProgramText.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // posix_spawn returns its error number rather than setting errno.
    if (Started != 0) {
        ExitCode = static_cast<std::uint32_t>(Started);
        return false;
    }
    if (StartedPid != nullptr)
        *StartedPid = Child;
    if (!Wait)
        return true;
    return WaitForProgram(Child, ExitCode);
}

// A wait interrupted by a signal handler is repeated. A child that exits gives its own status; one
// killed by signal 9 gives 128 + 9 = 137.
bool WaitForProgram(pid_t Child, std::uint32_t& ExitCode)
{
    int Status = 0;
    pid_t Waited;
    do {
        Waited = ::waitpid(Child, &Status, 0);
    } while (Waited < 0 && errno == EINTR);
    if (Waited != Child) {
        ExitCode = static_cast<std::uint32_t>(errno);
        return false;
    }
    if (WIFEXITED(Status))
        ExitCode = static_cast<std::uint32_t>(WEXITSTATUS(Status));
    else if (WIFSIGNALED(Status))
        ExitCode = SignalExitCodeBase + static_cast<std::uint32_t>(WTERMSIG(Status));
    return true;
}

bool StartProgramAt(int Folder, const std::filesystem::path& Program, const std::vector<std::string>& Arguments,
                    bool Wait, std::uint32_t& ExitCode, pid_t* StartedPid, bool KeepStandardHandles)
{
    ExitCode = 0;
    if (StartedPid != nullptr)
        *StartedPid = 0;
    const std::string ProgramText = Program.string();
    const std::string Name = Program.filename().string();
    // A path that ends in a separator, such as /opt/tool/, has an empty last name and is refused
    // here.
    if (!Program.is_absolute() || Name.empty()) {
        ExitCode = ENOENT;
        return false;
    }
    // The file that runs is the one opened here.
    const int File = ::openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat Info {};
    if (File < 0 || ::fstat(File, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        // errno means something only when the open failed; a failed fstat and anything but a
        // regular file are both reported as EACCES.
        ExitCode = File < 0 ? static_cast<std::uint32_t>(errno) : EACCES;
        if (File >= 0)
            ::close(File);
        return false;
    }
    // A script's interpreter reads it through the descriptor, which it must then inherit.
    char Start[2] = {};
    // pread leaves the descriptor's offset at the start. A file shorter than two bytes does not
    // count as a script.
    const bool Script = ::pread(File, Start, sizeof Start, 0) == 2 && Start[0] == '#' && Start[1] == '!';
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(ProgramText.c_str()));
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    // The child tells a failed start through this pipe; a successful one closes it.
    int Report[2];
    if (::pipe2(Report, O_CLOEXEC) != 0) {
        // errno is saved before close, which may change it.
        ExitCode = static_cast<std::uint32_t>(errno);
        ::close(File);
        return false;
    }
    const bool Quiet = !Wait && !KeepStandardHandles;
    const pid_t Child = ::fork();
    // The child's descriptors are only marked close-on-exec, not closed, because File and
    // Report[1] are still needed until the exec.
    if (Child == 0) {
        // Only calls that are safe after a fork: no handle of ours is inherited.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (Quiet) {
            const int Null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            for (int Standard = 0; Standard < 3; ++Standard)
                ::dup2(Null, Standard);
        }
        // This must come after close_range, which sets the flag on File again. With the flag set,
        // the interpreter could not open the script through the descriptor.
        if (Script)
            ::fcntl(File, F_SETFD, 0);
        ::execveat(File, "", Argv.data(), environ, AT_EMPTY_PATH);
        // Saved at once, since write may overwrite errno.
        const int Error = errno;
        [[maybe_unused]] const ssize_t Told = ::write(Report[1], &Error, sizeof Error);
        ::_exit(127);
    }
    ::close(File);
    ::close(Report[1]);
    if (Child < 0) {
        ExitCode = static_cast<std::uint32_t>(errno);
        ::close(Report[0]);
        return false;
    }
    // A successful exec closes the last write end, so the read returns 0; a failed one delivers a
    // whole int. The parent has to close its own write end first, or the read would not end.
    int Error = 0;
    ssize_t Read;
    do {
        Read = ::read(Report[0], &Error, sizeof Error);
    } while (Read < 0 && errno == EINTR);
    ::close(Report[0]);
    if (Read == sizeof Error) {
        std::uint32_t Ignored = 0;
        // The child has already given up, so it is reaped here and its status 127 is dropped in
        // favour of the reported error.
        WaitForProgram(Child, Ignored);
        ExitCode = static_cast<std::uint32_t>(Error);
        return false;
    }
    if (StartedPid != nullptr)
        *StartedPid = Child;
    return !Wait || WaitForProgram(Child, ExitCode);
}

} // namespace platform
