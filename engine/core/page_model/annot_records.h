// Creating and releasing annotation records, and the engine's annotation kind
// numbering.
//
// Records live on the engine heap (malloc/free): every owned text, dash array
// and detail record that hangs from a record must be a separate malloc block,
// because PowerDocAnnotFree releases each with free.
//
// Every record has exactly one owner, which frees it exactly once: a record
// linked into a page's annotation list belongs to the page model (freed with
// the page, or unlinked first by whoever deletes it); a record handed out
// through an out pointer belongs to the caller until it comes back through the
// matching free export. An operation that puts a record into a page list must
// not also hand it out for freeing.
#pragma once

#include "quorvel/annots.h"

namespace qv::core {

// The kind code of a /Subtype name (without the slash); POWERDOC_ANNOT_OTHER
// for any other or a missing name. Never MuPDF's own annotation type numbers.
int32_t annotKindFromSubtype(const char* subtype) noexcept;

// True for the kinds that carry a detail record (the note and the four text
// markups).
bool annotKindHasDetail(int32_t kind) noexcept;

// New zero-filled records; null when memory runs out.
PowerDocAnnot* newAnnotRecord() noexcept;
PowerDocAnnotDetail* newAnnotDetail() noexcept;

// Frees what the record owns (dashes, text, text2, the detail with its
// thirteen texts) and zeroes the record; the record itself stays allocated.
// apContent and quads of the detail are never freed.
void PowerDocAnnotFree(PowerDocAnnot* annot) noexcept;

// PowerDocAnnotFree followed by freeing the record itself.
void releaseAnnotRecord(PowerDocAnnot* annot) noexcept;

// Releases every record of a list linked through next.
void releaseAnnotList(PowerDocAnnot* head) noexcept;

} // namespace qv::core
