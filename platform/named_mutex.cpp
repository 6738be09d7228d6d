/*
 * Turns a name into a lock file and lets an open descriptor with an exclusive flock stand for
 * ownership. A holder tries once, without waiting, and keeps the descriptor until it is destroyed.
 * The probe tries a shared lock on the same file, which is refused while an exclusive one is held.
 */
#include "platform/named_mutex.h"

#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The percent sign is encoded too, so different names cannot share a file. "a/b" becomes
// "a%2Fb.lock".
std::string EncodedName(std::string_view Name)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string Encoded;
    for (unsigned char C : Name) {
        const bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
                           C == '_' || C == '{' || C == '}';
        if (Plain) {
            Encoded += static_cast<char>(C);
        } else {
            Encoded += '%';
            Encoded += Hex[C >> 4];
            Encoded += Hex[C & 15];
        }
    }
    return Encoded + ".lock";
}

} // namespace

std::filesystem::path NamedMutexFile(std::string_view Name)
{
    const std::filesystem::path Folder = RuntimeSubdirectory("mutex");
    if (Folder.empty())
        return {};
    return Folder / EncodedName(Name);
}

NamedMutex::NamedMutex(std::string_view Name)
{
    const std::filesystem::path File = NamedMutexFile(Name);
    if (File.empty())
        return;
    const int Fd = ::open(File.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return;
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(Fd);
        return;
    }
    Fd_ = Fd;
}

NamedMutex::~NamedMutex()
{
    // The file stays: removing it could part a newcomer's lock from the name.
    if (Fd_ >= 0)
        ::close(Fd_);
}

bool NamedMutexExists(std::string_view Name)
{
    const std::filesystem::path File = NamedMutexFile(Name);
    // Without a folder nothing can be tested, and the name counts as held.
    if (File.empty())
        return true;
    const int Fd = ::open(File.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return errno != ENOENT;
    bool Held = false;
    // Only a refusal because of another lock means held. errno is read before close can change it.
    if (::flock(Fd, LOCK_SH | LOCK_NB) != 0)
        Held = errno == EWOULDBLOCK;
    // A shared lock taken for the test is let go at once by the close.
    ::close(Fd);
    return Held;
}

} // namespace platform
