// The inheritance rule of form fields: a field (or a widget below it) that
// lacks an inheritable entry ("FT", "Ff", "V", "DV", "DA", "Q", "Opt",
// "MaxLen" ...) takes it from the nearest field above it, through "Parent".
// Every walk up the field tree goes through here, so each one carries the
// same cycle guard and depth limit.
#pragma once

#include "toolkit/object.h"

#include <vector>

namespace qv::core {

// Field trees deeper than this are not followed further.
inline constexpr int kMaxFieldDepth = 64;

// How far up an entry the field list reads is looked for: the field's own
// entry, else its parent's (one level only).
inline constexpr int kFieldListParentLevels = 1;

// The field and the fields above it, nearest first: `field`, its "Parent",
// that one's "Parent" ... as long as each is a dictionary, at most
// `maxParents` parents, and each object once (a chain that comes back to a
// field already seen ends there).
std::vector<qv::toolkit::Obj> fieldLineage(const qv::toolkit::Obj& field, int maxParents = kMaxFieldDepth - 1);

// The entry `key` of the first dictionary of the lineage that has it (an
// entry of any type counts, so a wrong-typed entry hides the parent's); an
// empty object when none has it.
qv::toolkit::Obj inheritedFieldValue(const qv::toolkit::Obj& field, const char* key,
                                     int maxParents = kMaxFieldDepth - 1);

} // namespace qv::core
