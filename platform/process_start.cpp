#include "platform/process_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view CommandLine)
{
    std::vector<std::string> Arguments;
    std::size_t At = 0;
    const std::size_t End = CommandLine.size();
    const auto Blank = [](char C) { return C == ' ' || C == '\t'; };
    while (true) {
        while (At < End && Blank(CommandLine[At]))
            ++At;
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
                    if (Backslashes % 2 == 1) {
                        Argument += '"';
                        ++At;
                    }
                } else {
                    Argument.append(Backslashes, '\\');
                }
            } else if (CommandLine[At] == '"') {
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
    if (Started != 0) {
        ExitCode = static_cast<std::uint32_t>(Started);
        return false;
    }
    if (StartedPid != nullptr)
        *StartedPid = Child;
    if (!Wait)
        return true;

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

} // namespace platform
