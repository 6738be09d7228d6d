/*
 * Counts living objects and server locks in two atomics; the module is in use while either is
 * above zero.
 */
#include "platform/com/unknown.h"

namespace platform::com {

namespace {

std::atomic<long> Objects{0};
std::atomic<long> Locks{0};

} // namespace

void ModuleObjectCreated() { ++Objects; }
void ModuleObjectDestroyed() { --Objects; }
void ModuleLock(bool Lock)
{
    if (Lock)
        ++Locks;
    else
        --Locks;
}
bool ModuleInUse() { return Objects > 0 || Locks > 0; }

} // namespace platform::com
