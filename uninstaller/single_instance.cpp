/*
 * Keeps the named mutex in one file-level pointer, so a repeated call succeeds at once, whatever
 * Name it passes, until ReleaseSingleInstance empties the pointer.
 */
#include "uninstaller/single_instance.h"

#include "platform/named_mutex.h"

#include <memory>

namespace uninstaller {

namespace {

std::unique_ptr<platform::NamedMutex> hMutexAppInUse;

} // namespace

bool SingleInstance(std::string_view Name)
{
    if (hMutexAppInUse)
        return true;
    auto Mutex = std::make_unique<platform::NamedMutex>(Name);
    if (!Mutex->Held())
        return false;
    hMutexAppInUse = std::move(Mutex);
    return true;
}

void ReleaseSingleInstance() { hMutexAppInUse.reset(); }

} // namespace uninstaller
