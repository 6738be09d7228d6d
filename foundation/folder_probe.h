// Proof that a folder can be written: a small file holding the folder's path is
// written into it and removed again.
//
// The file is "Test.log" as the programs have always written it, but it is
// created only when no such name exists (never through a planted link, never
// over another program's file; a unique "Test-XXXXXX.log" when "Test.log" is
// taken) and readable by the current user alone, since the folder may be a
// shared temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// Folder ends with "/". True when Content could be written and the file closed.
// No probe file stays behind.
bool ProveFolderWritable(const std::string& Folder, std::string_view Content);

// Deletes a "Test.log" left in Folder by an earlier probe, but only a regular
// file of the current user.
void RemoveLeftoverProbe(const std::string& Folder);

} // namespace foundation
