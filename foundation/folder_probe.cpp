/*
 * Finds out whether a folder is writable by creating, filling and deleting a real file in it. The
 * fixed name is cleared before and after the attempt, and a unique name steps in when the fixed
 * one stays taken.
 */
#include "foundation/folder_probe.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

constexpr const char* ProbeName = "Test.log";

// A write may take only part of the text, so the rest is sent again. A result of 0 counts as
// failure, which keeps the loop from spinning.
bool WriteAll(int Fd, std::string_view Content)
{
    while (!Content.empty()) {
        ssize_t Written = ::write(Fd, Content.data(), Content.size());
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Content.remove_prefix(static_cast<std::size_t>(Written));
    }
    return true;
}

} // namespace

void RemoveLeftoverProbe(const std::string& Folder)
{
    std::string Name = Folder + ProbeName;
    struct stat St;
    if (::lstat(Name.c_str(), &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::geteuid())
        ::unlink(Name.c_str());
}

bool ProveFolderWritable(const std::string& Folder, std::string_view Content)
{
    RemoveLeftoverProbe(Folder);

    std::string Name = Folder + ProbeName;
    int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0 && errno == EEXIST) {
        // Someone else's "Test.log", or a link: leave it and use a name of our own.
        Name = Folder + "Test-XXXXXX.log";
        // The 4 is the length of ".log". The call writes the chosen letters into Name, which the
        // removal below relies on.
        Fd = ::mkostemps(Name.data(), 4, O_CLOEXEC);
    }
    if (Fd < 0)
        return false;

    bool Written = WriteAll(Fd, Content);
    struct stat Own;
    bool Known = ::fstat(Fd, &Own) == 0;
    // close stands first so that it runs even after a failed write.
    Written = ::close(Fd) == 0 && Written;
    // Remove the file only while the name still leads to it.
    struct stat Now;
    if (Known && ::lstat(Name.c_str(), &Now) == 0 && Now.st_dev == Own.st_dev && Now.st_ino == Own.st_ino)
        ::unlink(Name.c_str());
    RemoveLeftoverProbe(Folder);
    return Written;
}

} // namespace foundation
