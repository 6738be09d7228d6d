// The window classes a module registers while it is loaded (Win32
// RegisterClass and UnregisterClass): on Qt there are no window classes to
// create windows from, but registration by name is kept so that a module's
// load and unload stay observable and a name cannot be registered twice.
#pragma once

#include <initializer_list>
#include <string_view>

namespace kstv {

// False when the name is already registered.
bool RegisterWindowClass(std::string_view Name);
// False when the name is not registered.
bool UnregisterWindowClass(std::string_view Name);
bool IsWindowClassRegistered(std::string_view Name);

// A unit's classes, registered at its start-up and removed at its shutdown.
void RegisterWindowClasses(std::initializer_list<const char*> Names);
void UnregisterWindowClasses(std::initializer_list<const char*> Names);

} // namespace kstv
