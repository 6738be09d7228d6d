#pragma once
// Named mutexes between the processes of one user: a lock file per name in the
// runtime directory's "mutex" folder, held with flock. A process that ends, however
// it ends, lets go of its locks, so a mutex never outlives its holders.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The lock file that stands for the mutex Name. The name is percent-encoded, so
// "/", "\" and ".." cannot lead out of the folder. Empty when the runtime directory
// cannot be used.
std::filesystem::path NamedMutexFile(std::string_view Name);

// Holds the mutex Name (CreateMutex): creates its lock file when missing and keeps an
// exclusive lock on it until destruction. Several holders in one process each hold it.
class NamedMutex {
public:
    explicit NamedMutex(std::string_view Name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Whether this object holds the mutex (false when another process holds it or
    // the lock file could not be made).
    bool Held() const { return Fd_ >= 0; }

private:
    int Fd_ = -1;
};

// Whether some process holds the mutex Name. The probe neither creates the lock file
// nor takes the lock for longer than the test, so a program starting at the same
// moment never finds the mutex taken by the probe. A lock file that exists but cannot
// be opened counts as held, as the system answers when no handle comes back.
bool NamedMutexExists(std::string_view Name);

} // namespace platform
