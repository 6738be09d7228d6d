// Key paths and the letter-case folding that makes registry names compare
// without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names of a key path; "\" separates them, empty names are dropped.
std::vector<std::string> SplitKeyPath(std::string_view Path);

// The name in upper case, letter by letter over all of Unicode (the simple
// mapping, as the Win32 registry compares). Bytes that are not UTF-8 stay.
std::string FoldName(std::string_view Name);

} // namespace platform
