// Text lines: the texts of one form that lie on one baseline, grouped at the
// end of a page walk, with their members ordered left to right, the lines
// ordered down the page and their characters numbered along each line.
#pragma once

#include "quorvel/edit.h"

namespace qv::edit {

// Whether `text` lies on `line`: both in forms of the same formNumber, and
// either the text's baselines lie inside the line's box moved up by
// tolerances[1], or both its baselines are within 0.1 of the line's.
// tolerances[0] is not read.
bool PdfEditTextFitsLine(const PdfEditText* text, const PdfEditTextLine* line, const double* tolerances);

// Groups the texts of `form` into lines (upright texts only, each text object's
// texts in order) and gives the form its `lines` array. False when memory is
// exhausted.
bool buildFormLines(PdfEditPage* page, PdfEditForm* form);

// Over all lines of the page: `sortedMembers`, the page's `linesByTop`, each
// line's `chars` with the characters' `lineIndex`, and the gap flags between
// neighbouring characters. False when memory is exhausted.
bool orderLines(PdfEditPage* page);

} // namespace qv::edit
