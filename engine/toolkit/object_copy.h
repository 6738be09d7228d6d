// Private copies of PDF objects, for merging into dictionaries the engine
// builds itself.
#pragma once

#include "toolkit/object.h"

namespace qv::toolkit {

// A copy of `value` whose direct dictionaries and arrays are new objects,
// all the way down; indirect references stay references to the same objects.
// Putting such a copy into a second container leaves the original's
// container links (and so the document's change tracking) untouched.
Obj deepCopyDirect(const Obj& value);

} // namespace qv::toolkit
