// The engine's only lock and the one process-wide value it guards.
//
// EncryptionLevel records how strongly the document being opened is
// encrypted: 0 nothing recorded, 1 at most 40-bit RC4, 2 stronger. It is kept
// for the engine's open protocol, but concurrent opens on different threads
// would overwrite each other's value, so an open must use the level handed
// back with its own security step (std_security_handler.h), never this one.
#pragma once

#include <mutex>

namespace qv::core {

std::mutex& EngineLock();

// Each takes EngineLock for the single read or write.
void setEncryptionLevel(int level);
int encryptionLevel();

} // namespace qv::core
