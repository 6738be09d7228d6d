// The image element rewrite that the content writer hands an image over to
// when a change record names it (the extraction, encoding and placing of
// images live in image_extraction.h and image_encoding.h).
//
// An image operation that is not available makes the call fail, and with it
// the execution (the page keeps its content).
#pragma once

#include "edit/change_run.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"
#include "toolkit/element.h"

#include <cstdint>

namespace qv::edit {

// Writes (or leaves out) the image element `image` just read, as the record
// in the cursor's image slot asks: removed, drawn with a new transformation
// or transparency. The image-matching switch may be turned off. False when
// the record asks for what cannot be done here; the cursor is not moved.
bool PdfEditRewriteImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const qv::toolkit::Element& image,
                         bool isInline, bool& imageMatching);

} // namespace qv::edit
