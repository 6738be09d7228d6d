// The writers of content that a caller builds: text blocks (kind 21), form
// layers (caller-built kind 9), rectangles (kind 22), new images (kind 23)
// and the two image-operation writers (kind 27). Each writes at the place the
// content writer has reached in the content stream of `stream` (the form
// record of the stream being written), takes its records from the cursor's
// current entry on, and moves the cursor past the entries it consumed.
//
// The text block, form layer and new image writers stop at a failure without
// moving the cursor: what they wrote stays, their entry stays unconsumed, and
// the execution then fails as a whole (the page keeps its content). The two
// image-operation writers throw their failures on.
//
// Coordinates in the records are page user space; the writers place content
// in the stream's own space (see streamToUser).
#pragma once

#include "edit/change_run.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"

namespace qv::edit {

// The kind-21 records from the cursor on, as one run of text in the first
// one's font and size. changeRect becomes the run's box.
void PdfEditWriteTextBlock(ChangeRun& run, qv::toolkit::ContentWriter& w, const PdfEditForm* stream);
// The caller-built form layer at the cursor and the layerCharCount characters
// after it: a new form XObject with the layer's rectangle (a clip, or painted
// as its single framing path is) and its line of text, marked as the layer,
// drawn at the layer's matrix. changeRect becomes the layer's box,
// changeRectCopy the box of its text.
void PdfEditWriteFormLayer(ChangeRun& run, qv::toolkit::ContentWriter& w, const PdfEditForm* stream);
// The rectangle at the cursor (the cursor is not moved): filled and stroked
// as its style asks; nothing for neither.
void writeRectangle(ChangeRun& run, qv::toolkit::ContentWriter& w);
// The new image at the cursor, encoded from its pixels, with its mask, soft
// mask or colour key, in a group of its own; an image that cannot be encoded
// leaves the group empty.
void PdfEditWriteNewImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const PdfEditForm* stream);
// One black DeviceGray pixel placed by the referenced operation's
// placeMatrix; its object number goes into the operation's objNum.
void PdfEditWritePlaceholderImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const PdfEditForm* stream);
// The image object whose number the referenced operation holds, placed by
// this operation's placeMatrix.
void PdfEditWriteReferencedImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const PdfEditForm* stream);

} // namespace qv::edit
