// Building the document's form-field list (PdfFieldNode records), as the open
// and the page conversion call it.
#pragma once

#include "quorvel/fields.h"
#include "quorvel/handle.h"

#include <cstdint>

namespace qv::core {

// Appends nodes to the list at `head`: every field of the document for
// objNum 0, else the field with that object number. Returns the object number
// of the last node appended, 0 when none (and for a null handle).
int32_t PdfBuildFieldList(PdfDocHandle* handle, int32_t objNum, PdfFieldNode** head);

} // namespace qv::core
