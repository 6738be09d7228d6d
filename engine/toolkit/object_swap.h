// Exchanging two indirect objects of a document: afterwards every reference
// to the first object reaches what the second was, and the other way round.
// A stream takes its data along (as stored, filters and all). What the toolkit
// loaded from the document before (images, fonts) is forgotten, so that
// drawing reads the exchanged objects anew.
//
// Use:
//   swapObjects(doc, oldLayer.num(), newLayer.num());   // the page now draws the new layer
//   moveObject(doc, newLayer.num(), oldLayer.num());    // ... and the old layer is gone
#pragma once

#include "toolkit/document.h"

namespace qv::toolkit {

// Throws ToolkitError for a number that names no object of the document, and
// for a stream and an object that is none (nothing is changed then).
void swapObjects(const Document& doc, int first, int second);

// Object `to` becomes what object `from` is (a stream with its data), and
// `from` is freed: every reference to `to` now reaches the moved object.
// Throws as swapObjects; `from` equal to `to` does nothing.
void moveObject(const Document& doc, int from, int to);

} // namespace qv::toolkit
