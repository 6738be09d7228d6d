#include "platform/process_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool IsProcessName(const char* Name) {
    if (*Name == '\0') return false;
    for (const char* C = Name; *C != '\0'; ++C)
        if (*C < '0' || *C > '9') return false;
    return true;
}

// The path of a /proc/<pid>/maps line: the sixth field, to the end of the line. Lines
// without one, pseudo-files ("[heap]") and files deleted since they were mapped give
// empty.
std::string MappedPath(const std::string& Line) {
    std::size_t At = 0;
    for (int Field = 0; Field < 5; ++Field) {
        At = Line.find(' ', At);
        if (At == std::string::npos) return {};
        At = Line.find_first_not_of(' ', At);
        if (At == std::string::npos) return {};
    }
    std::string Path = Line.substr(At);
    if (Path.empty() || Path.front() != '/') return {};
    constexpr std::string_view Deleted = " (deleted)";
    if (Path.size() > Deleted.size() && Path.compare(Path.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
        return {};
    return Path;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

bool FileMatches(const std::string& Path, const struct stat& Target) {
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && SameFile(Info, Target);
}

bool ProcessUsesFile(pid_t Pid, const struct stat& Target) {
    const std::string Base = "/proc/" + std::to_string(Pid);
    if (FileMatches(Base + "/exe", Target)) return true;
    if (DIR* Fds = ::opendir((Base + "/fd").c_str())) {
        bool Found = false;
        while (dirent* Entry = ::readdir(Fds)) {
            if (!IsProcessName(Entry->d_name)) continue;
            // stat follows the descriptor's link to the open file itself.
            if (FileMatches(Base + "/fd/" + Entry->d_name, Target)) {
                Found = true;
                break;
            }
        }
        ::closedir(Fds);
        if (Found) return true;
    }
    std::ifstream Maps(Base + "/maps");
    std::string Line;
    while (std::getline(Maps, Line)) {
        const std::string Path = MappedPath(Line);
        if (!Path.empty() && FileMatches(Path, Target)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<pid_t>> OtherProcessIds() {
    DIR* Proc = ::opendir("/proc");
    if (Proc == nullptr) return std::nullopt;
    std::vector<pid_t> Ids;
    const pid_t Self = ::getpid();
    while (dirent* Entry = ::readdir(Proc)) {
        if (!IsProcessName(Entry->d_name)) continue;
        const pid_t Pid = static_cast<pid_t>(std::strtol(Entry->d_name, nullptr, 10));
        if (Pid != Self) Ids.push_back(Pid);
    }
    ::closedir(Proc);
    std::sort(Ids.begin(), Ids.end());
    return Ids;
}

fs::path ProcessExecutable(pid_t Pid) {
    std::error_code Error;
    fs::path Target = fs::read_symlink("/proc/" + std::to_string(Pid) + "/exe", Error);
    return Error ? fs::path() : Target;
}

std::optional<std::vector<fs::path>> ProcessModules(pid_t Pid) {
    std::ifstream Maps("/proc/" + std::to_string(Pid) + "/maps");
    if (!Maps) return std::nullopt;
    std::vector<fs::path> Modules;
    if (fs::path Executable = ProcessExecutable(Pid); !Executable.empty()) Modules.push_back(Executable);
    std::string Line;
    while (std::getline(Maps, Line)) {
        const std::string Path = MappedPath(Line);
        if (!Path.empty() && std::find(Modules.begin(), Modules.end(), fs::path(Path)) == Modules.end())
            Modules.emplace_back(Path);
    }
    // A kernel thread has no mappings and no executable: it has no modules to show.
    if (Modules.empty()) return std::nullopt;
    return Modules;
}

bool FileUsedByOtherProcess(const fs::path& File) {
    struct stat Target {};
    if (::stat(File.c_str(), &Target) != 0) return false;
    const std::optional<std::vector<pid_t>> Ids = OtherProcessIds();
    if (!Ids) return true;
    return std::any_of(Ids->begin(), Ids->end(), [&](pid_t Pid) { return ProcessUsesFile(Pid, Target); });
}

}  // namespace platform
