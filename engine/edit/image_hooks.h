// The image element rewrite that the content writer hands an image over to
// when a change record names it (image_element_rewrite.h; the extraction and
// encoding of images live in image_extraction.h and image_encoding.h).
#pragma once

#include "edit/change_run.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"
#include "toolkit/element.h"

#include <cstdint>

namespace qv::edit {

// Writes (or leaves out) the image element `image` just read, as the record
// in the cursor's image slot asks; changes to existing objects wait for the
// run's deferred changes. The image-matching switch may be turned off. False
// when the record cannot be carried out; the cursor is not moved.
bool PdfEditRewriteImage(ChangeRun& run, qv::toolkit::ContentWriter& w, const qv::toolkit::Element& image,
                         bool isInline, bool& imageMatching);

} // namespace qv::edit
