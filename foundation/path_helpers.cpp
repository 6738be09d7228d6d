/*
 * Keeps trailing separators uniform for narrow and UTF-16 paths, with one template for each
 * operation behind both forms. Apart from the folder test for very short paths, the work is on
 * text alone and does not touch the disk.
 */
#include "foundation/path_helpers.h"

#include "foundation/wide_text.h"

#include <filesystem>

namespace foundation {

namespace {

template <class Char>
std::basic_string<Char> AddSeparator(std::basic_string_view<Char> Path)
{
    std::basic_string<Char> Result(Path);
    // An empty path stays empty; a separator would turn it into the root.
    if (!Result.empty() && Result.back() != Char('/'))
        Result += Char('/');
    return Result;
}

template <class Char>
std::basic_string<Char> RemoveSeparator(std::basic_string_view<Char> Path)
{
    std::basic_string<Char> Result(Path);
    if (Result.size() > 1 && Result.back() == Char('/'))
        Result.pop_back();
    return Result;
}

bool IsFolder(const std::string& Path)
{
    // The error code overload makes a failed lookup count as "no folder" instead of throwing.
    std::error_code Ec;
    return !Path.empty() && std::filesystem::is_directory(Path, Ec);
}

} // namespace

std::string AddBackslash(std::string_view Path) { return AddSeparator(Path); }

std::u16string AddBackslashW(std::u16string_view Path) { return AddSeparator(Path); }

std::string RemoveBackslash(std::string_view Path) { return RemoveSeparator(Path); }

std::u16string RemoveBackslashW(std::u16string_view Path) { return RemoveSeparator(Path); }

std::string ExpandLongPath(std::string_view Path)
{
    if (Path.size() < 4) {
        std::string Folder = AddBackslash(Path);
        if (IsFolder(Folder))
            return Folder;
    }
    return std::string(Path);
}

std::u16string ExpandLongPath(std::u16string_view Path)
{
    // The test runs on the path with its separator added, so "tmp" becomes "tmp/" only if that is
    // a folder now.
    if (Path.size() < 4) {
        std::u16string Folder = AddBackslashW(Path);
        if (IsFolder(ToUtf8(Folder)))
            return Folder;
    }
    return std::u16string(Path);
}

// P must not be null and must be terminated, as the scan has no other limit.
const char16_t* WideStrEnd(const char16_t* P)
{
    while (*P)
        ++P;
    return P;
}

std::size_t WideStrLength(const char16_t* P) { return static_cast<std::size_t>(WideStrEnd(P) - P); }

} // namespace foundation
