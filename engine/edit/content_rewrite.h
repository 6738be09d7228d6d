// The content writer of a change list: the page's content read again element
// by element and written anew, every element that no change names copied as
// it was, changed elements written by the element writers, new content
// inserted where its records ask, and the form XObjects that hold changes
// rebuilt as new forms (PdfEditWriteContent).
//
// The walk follows the content walker's numbering: paths, text objects and
// images are counted per content stream, form drawings in reading order, and
// a change record is matched by its form and its ordinal. A form drawing the
// walker did not enter (a form that draws itself, or nested too deep) is
// copied as it is. A form that holds no change keeps its XObject.
#pragma once

#include "edit/change_run.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"

namespace qv::edit {

// Writes the content stream of `form` (the reader stands at its start) into
// `w`. False when a writer failed; the cursor then stands at the entry that
// could not be written.
bool PdfEditWriteContent(ChangeRun& run, qv::toolkit::ContentWriter& w, PdfEditForm* form);

// The extraction walk over the content of `form`: every image an extraction
// request names is handed to the image extraction. False when one fails.
bool PdfEditExtractContent(ChangeRun& run, PdfEditForm* form);

} // namespace qv::edit
