// Saving a document safely, with the engine's save flags.
//
// Every save writes a temporary file next to the target and renames it over
// the target only when the write has fully succeeded and the file written
// opens again with the document's password and shows the document's page
// count. A failed save removes the temporary file and leaves the target byte
// for byte as it was. Saving onto the file the document was opened from is
// therefore safe: MuPDF keeps reading the old file through its open
// descriptor.
//
// Use:
//   saveDocument(doc, u"/home/me/out.pdf", flags);   // throws ToolkitError on failure
//
// The engine's save flags (the low five bits; all other bits are ignored):
//   1  incremental: the original bytes are kept and the changes appended; a
//      document without original bytes (created, or repaired by MuPDF) is
//      written in full instead.
//   2  remove unused objects: unreferenced objects are dropped; object numbers
//      are kept, since callers identify objects by number across saves.
//      Ignored together with flag 1 (an appended update drops nothing).
//   4  hex strings: no MuPDF counterpart; strings are written as MuPDF chooses.
//   8  omit the cross-reference table: no MuPDF counterpart; a classic table is written.
//   16 linearised: an ordinary file is written. MuPDF's linearisation
//      renumbers objects, cannot write encrypted files that open again, and
//      leaks.
// With no flag the whole document is rewritten with its object numbers,
// streams as they are, and the encryption it has. An object whose bytes
// cannot be read at all is written as null.
#pragma once

#include "quorvel/handle.h"
#include "toolkit/document.h"

#include <string>
#include <string_view>

namespace qv::toolkit {

// The save flags of the engine's interface (quorvel/handle.h).
namespace SaveFlag {
constexpr int incremental = PDF_SAVE_INCREMENTAL;
constexpr int removeUnused = PDF_SAVE_REMOVE_UNUSED;
constexpr int hexStrings = PDF_SAVE_HEX_STRINGS;
constexpr int omitXref = PDF_SAVE_NO_XREF_TABLE;
constexpr int linearized = PDF_SAVE_LINEARISED;
constexpr int mask = 31;
} // namespace SaveFlag

void saveDocument(const Document& doc, std::u16string_view path, int flags);
void saveDocument(const Document& doc, const std::string& utf8Path, int flags);

// The whole document as it would be saved (full rewrite, no incremental form).
std::string saveToMemory(const Document& doc, int flags);

namespace testing {
// When set, every file a save writes loses its second half before it is
// checked, as if MuPDF had written a file that does not open again.
void spoilWrittenFiles(bool spoil);
} // namespace testing

} // namespace qv::toolkit
