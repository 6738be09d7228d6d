/*
 * Works out where the running program's log belongs and what it is called, and hands out catalogue
 * texts. Construction splits the executable's path into folder and log name, then settles the log
 * folder: the common data folder first, the executable's own as the fallback. Settling it touches
 * the disk, so merely building a logger can create a directory.
 */
#include "uninstaller/log_verbose.h"

#include "foundation/folder_probe.h"
#include "uninstaller/log_catalogue.h"
#include "utility/product_file_names.h"
#include "utility/product_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace uninstaller {

namespace {

bool IsFolder(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

std::string Upper(std::string Text)
{
    for (char& Letter : Text)
        Letter = static_cast<char>(Letter >= 'a' && Letter <= 'z' ? Letter - 'a' + 'A' : Letter);
    return Text;
}

std::string RunningExecutable()
{
    // With the error code a failed read gives an empty path instead of an exception, and the
    // logger then has no log file name.
    std::error_code Ec;
    const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Ec);
    return Ec ? std::string() : Path.string();
}

} // namespace

std::string GetLogFolderPath(bool Create, bool Probe)
{
    std::string Folder = utility::CommonAppDataPath();
    if (Folder.empty())
        return {};
    // One level only: the log folder is made where the product's data folder exists,
    // a folder of its own and no link to one elsewhere.
    struct stat Data {};
    // No slash at the end here: with one, lstat would follow a link and report its target.
    if (::lstat((Folder + "KSTV").c_str(), &Data) != 0 || !S_ISDIR(Data.st_mode))
        return {};
    Folder += "KSTV/Log/";
    // The result of mkdir is not needed; the second IsFolder decides, so a folder another process
    // made in between counts too.
    if (!IsFolder(Folder) && Create)
        ::mkdir(Folder.c_str(), 0755);
    if (!IsFolder(Folder))
        return {};
    std::string Result = Folder;
    if (Probe && !foundation::ProveFolderWritable(Folder, Folder))
        Result.clear();
    foundation::RemoveLeftoverProbe(Folder);
    return Result;
}

std::string LogFileNameOf(const std::string& ExecutablePath)
{
    const std::string Name = std::filesystem::path(ExecutablePath).filename().string();
    const std::string Upped = Upper(Name);
    // Upper keeps the length, so a position found in Upped also cuts Name: "Setup.Exe" gives
    // "Setup.log".
    std::size_t At = Upped.find(".EXE");
    if (At == std::string::npos)
        At = Upped.find(".TMP");
    if (At == std::string::npos && (Name == utility::UninstallProgram || Name == utility::UtilityProgram))
        At = Name.size();
    return At == std::string::npos ? std::string() : Name.substr(0, At) + ".log";
}

TLogVerboseBase::TLogVerboseBase() : TLogVerboseBase(RunningExecutable()) {}

TLogVerboseBase::TLogVerboseBase(const std::string& ExecutablePath)
{
    const std::filesystem::path Executable(ExecutablePath);
    FExeFolder = Executable.parent_path().string();
    if (!FExeFolder.empty() && FExeFolder.back() != '/')
        FExeFolder += '/';
    FLogFileName = LogFileNameOf(ExecutablePath);
    // Must come before SetLogFolder, which would otherwise fall back to this folder for a program
    // without a log name.
    if (FLogFileName.empty())
        FExeFolder.clear();
    SetLogFolder(true);
    FProcessId = static_cast<std::uint32_t>(::getpid());
}

TLogVerboseBase::~TLogVerboseBase() = default;

void TLogVerboseBase::SetLogFolder(bool Create)
{
    const std::string Common = GetLogFolderPath(Create, true);
    FInCommonAppData = !Common.empty();
    FLogFolder = FInCommonAppData ? Common : FExeFolder;
}

void TLogVerbose::GetMessageText(std::int32_t Number, std::string& Text) const { Text = LogMessageText(Number); }

TLogVerbose& Logger()
{
    static TLogVerbose Instance;
    return Instance;
}

} // namespace uninstaller
