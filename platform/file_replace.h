#pragma once
// Writing a whole file in one step: the text goes into a new file beside it, which is
// then renamed over the old one. A reader never sees half a file, and a link at the
// file's name is replaced, never followed.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace platform {

bool ReplaceFileContents(const std::filesystem::path& File, std::string_view Text, mode_t Mode = 0644);

} // namespace platform
