/*
 * Writes the text to a uniquely named sibling, sets its mode, closes it and renames it over the
 * target. A failure after the sibling exists removes it and leaves the old file alone.
 */
#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

bool ReplaceFileContents(const std::filesystem::path& File, std::string_view Text, mode_t Mode)
{
    std::string Temporary = File.string() + ".XXXXXX";
    const int Fd = ::mkostemp(Temporary.data(), O_CLOEXEC);
    if (Fd < 0)
        return false;
    bool Written = ::fchmod(Fd, Mode) == 0;
    while (Written && !Text.empty()) {
        const ssize_t Count = ::write(Fd, Text.data(), Text.size());
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            Written = false;
        else
            Text.remove_prefix(static_cast<std::size_t>(Count));
    }
    // Standing first in the expression, close runs even after a failed write, so the descriptor is
    // released.
    Written = ::close(Fd) == 0 && Written;
    if (Written && ::rename(Temporary.c_str(), File.c_str()) == 0)
        return true;
    ::unlink(Temporary.c_str());
    return false;
}

} // namespace platform
