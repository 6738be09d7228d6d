// The keys and values that a fresh hive starts with: what a Windows machine and a
// Windows user profile always have and the programs look for.
#pragma once

#include "platform/registry_hive.h"

namespace platform {

const HiveSeed& MachineHiveSeed();
const HiveSeed& UserHiveSeed();

} // namespace platform
