#pragma once

#include <filesystem>

namespace platform {

// The per-user runtime directory that holds the session's rendezvous points (lock
// files, the registered message table, listener sockets): $XDG_RUNTIME_DIR when set,
// else /tmp/kestrova-<uid>. It is created 0700 when missing and must be a real
// directory owned by the effective user; otherwise the result is empty, because
// another user could then read or plant what programs expect to be their own.
std::filesystem::path RuntimeDirectory();

// A folder below the runtime directory, created 0700 and held to the same checks;
// empty when the runtime directory is unusable or the folder is not safely ours.
std::filesystem::path RuntimeSubdirectory(const std::filesystem::path& Name);

} // namespace platform
