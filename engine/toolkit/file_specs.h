// File specifications and the document's attached files.
//
// An attached file is an entry of the "EmbeddedFiles" name tree of the
// catalogue's "Names" dictionary: a key (text) mapped to a file specification
// whose "EF" holds the file's bytes as an embedded file stream.
//
// Use:
//   Obj spec = newEmbeddedFileSpec(doc, u"/home/me/notes.txt", bytes);
//   addFileAttachment(doc, u"/home/me/notes.txt", spec);
//   for (const NameTreeEntry& e : nameTreeEntries(embeddedFilesTree(doc)))
//       fileSpecPath(e.value), embeddedFileData(e.value) ...
#pragma once

#include "toolkit/document.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::toolkit {

// A new file specification (an indirect dictionary) naming `fileName` in
// "F" and "UF" (text strings), with `data` embedded as a Flate-compressed
// embedded file stream whose "Params" give its size.
Obj newEmbeddedFileSpec(const Document& doc, std::u16string_view fileName, std::string_view data);

// The file a specification names: "UF", else "F", else the platform entries
// "Unix", "DOS", "Mac"; a string is a specification of its own. "" for none.
std::u16string fileSpecPath(const Obj& fileSpec);

// The embedded file stream of a specification ("EF" "UF", else "EF" "F");
// empty when it embeds nothing.
Obj embeddedFileStream(const Obj& fileSpec);
// The embedded file's bytes, decoded; nullopt when it embeds nothing.
std::optional<std::string> embeddedFileData(const Obj& fileSpec);

// The root of the catalogue's "EmbeddedFiles" name tree; empty when the
// document has none.
Obj embeddedFilesTree(const Document& doc);
// Enters `fileSpec` into the "EmbeddedFiles" tree under `key` (made, with
// the "Names" dictionary, when missing); a key already there gets the new
// specification.
void addFileAttachment(const Document& doc, std::u16string_view key, const Obj& fileSpec);

} // namespace qv::toolkit
