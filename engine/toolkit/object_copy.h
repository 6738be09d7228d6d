// Copies of PDF objects that the engine builds beside a document without
// putting anything into it.
#pragma once

#include "toolkit/object.h"

namespace qv::toolkit {

// A copy of `value` whose direct dictionaries and arrays are new objects,
// all the way down; indirect references stay references to the same objects.
// Putting such a copy into a second container leaves the original's
// container links (and so the document's change tracking) untouched.
Obj deepCopyDirect(const Obj& value);

// A new, empty direct dictionary bound to the document that `member`
// belongs to, but not part of it: nothing refers to it, so dropping it leaves
// the document as it was. Throws when `member` belongs to no document.
Obj newDetachedDict(const Obj& member);

} // namespace qv::toolkit
