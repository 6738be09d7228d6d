// The path helpers that every folder routine shares. The separator is "/";
// folder results end with one unless they are empty.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// The path with one "/" appended unless it is empty or already ends with one.
std::string AddBackslash(std::string_view Path);
std::u16string AddBackslashW(std::u16string_view Path);

// The path without one trailing "/"; the root "/" stays, since an empty path
// would be relative.
std::string RemoveBackslash(std::string_view Path);
std::u16string RemoveBackslashW(std::u16string_view Path);

// There are no short names to expand here: the path is returned as it is,
// except that a path of fewer than four characters naming a folder gains its
// trailing "/".
std::string ExpandLongPath(std::string_view Path);
std::u16string ExpandLongPath(std::u16string_view Path);

// The terminating zero of a zero-terminated wide string, and its length.
const char16_t* WideStrEnd(const char16_t* P);
std::size_t WideStrLength(const char16_t* P);

} // namespace foundation
