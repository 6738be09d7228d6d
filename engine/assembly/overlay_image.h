// The overlay's picture: an image XObject made from the caller's pixels
// (Flate, JBIG2 or JPEG, or whichever of two is smaller) or JPEG stream, and
// its drawing in a group of its own.
#pragma once

#include "quorvel/ocr_overlay.h"
#include "toolkit/content_writer.h"
#include "toolkit/document.h"
#include "toolkit/element_builder.h"

namespace qv::assembly {

// The image XObject of the options' picture; empty when they describe none
// or one that cannot be made: no data, a size of 0, data shorter than the
// size says, an unknown kind, depth or method, a JPEG stream whose header
// does not give imageWidth x imageHeight, or a failing encoder.
toolkit::Obj createOverlayImage(const toolkit::Document& doc, const PdfOverlayOptions& options);

// Writes a group holding the picture drawn through imageMatrix at its
// opacity (a group without a picture when none can be made). A failure
// inside ends only the picture: the group is closed all the same.
void writeOverlayImage(const toolkit::Document& doc, toolkit::ContentWriter& writer, toolkit::ElementBuilder& builder,
                       const PdfOverlayOptions& options);

} // namespace qv::assembly
