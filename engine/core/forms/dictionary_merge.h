// Merging one dictionary's entries into another (resource dictionaries of
// default appearances and field appearances).
#pragma once

#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// Puts every entry of `source` whose key `target` lacks into `target`, and
// merges a source dictionary into a target dictionary (or stream, with
// streamsToo) held under the same key, recursively while the shared budget
// allows: the budget is decremented once per call and never restored; a
// negative budget sets no limit. On any other clash the target wins.
//
// The merge only ever changes `target` and containers it made itself:
// direct dictionaries and arrays are put as private copies, and a
// dictionary the target merely refers to (an indirect object of the
// document) is merged through a private copy, except objects with an identity
// of their own (a /Type or /Subtype: fonts, descriptors, XObjects), which are
// kept as they are. A source value that is not a dictionary where the target
// holds one is skipped. Toolkit failures propagate.
void PdfDictDeepCopy(const qv::toolkit::Obj& target, const qv::toolkit::Obj& source, int32_t* budget, bool streamsToo);

} // namespace qv::core
