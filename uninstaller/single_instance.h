#pragma once
// One uninstaller at a time: it holds a named mutex from its start to its end.

#include <string_view>

namespace uninstaller {

inline constexpr std::string_view UninstallMutexName = "78BEE965E61B4FDB9C6A6761AB47FC3D";

// Takes the mutex Name and keeps it (hMutexAppInUse); true when this process holds it
// now or held it already. False when another process holds it or it cannot be made.
bool SingleInstance(std::string_view Name);

// Lets the mutex go.
void ReleaseSingleInstance();

} // namespace uninstaller
