/*
 * Keeps one process-wide integer behind a mutex that is created on first use.
 */
#include "core/base/engine_lock.h"

namespace qv::core {
namespace {
int EncryptionLevel = 0;
}

std::mutex& EngineLock()
{
    static std::mutex lock;
    return lock;
}

// The mutex is not recursive, so a caller already holding EngineLock must not call this or
// encryptionLevel().
void setEncryptionLevel(int level)
{
    std::lock_guard guard(EngineLock());
    EncryptionLevel = level;
}

int encryptionLevel()
{
    std::lock_guard guard(EngineLock());
    return EncryptionLevel;
}

} // namespace qv::core
