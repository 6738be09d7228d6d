// The preparation of a change list for execution: the list put in reading
// order, the area the changes touch (changeRect), and a character edit
// extended over the rest of its text line (the characters after it move, and
// join the list to be written again).
#pragma once

#include "quorvel/edit.h"

namespace qv::edit {

// Prepares `list` as its first record decides (PdfEditPrepareChangeList).
// False when it cannot be prepared: a character edit on a character that lies
// on no text line or outside its line, exhausted memory.
bool PdfEditPrepareChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list);

// A box of a form record (its bbox or newBox, in the form's own space) on the
// page: through the form's Matrix and the CTM it is drawn at. The page's own
// record, and a form layer the caller builds, hold page boxes already.
PdfRect formAreaOnPage(const PdfEditForm& form, const PdfRect& box);

} // namespace qv::edit
