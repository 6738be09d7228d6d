// The content walker: turns the content of one page, the form XObjects it
// draws included, into the element records of a page edit context.
//
//   walkPageContent(page, doc, doc.pageObject(n));   // after readPageGeometry
//
// Every content stream (the page, each drawing of a form) gets a form record
// first and a form-end record last; the records of a form drawn inside a
// stream sit between that stream's records. After the page's stream the walk
// groups the texts of each form into text lines and finishes the form
// records. Forms are entered through the toolkit's content reader, whose guard
// every walker of the edit engine shares: a form already being read (a form
// that draws itself, directly or through others) or one nested deeper than
// the reader allows is not entered, and gets no records.
//
// Any failure (a stream the toolkit cannot read to its end, a record that
// cannot be made) is thrown: a page is walked whole or not at all.
//
// The walk changes the document in one way: font dictionaries written
// directly into a content stream's resources are replaced by indirect copies
// under the same keys, before the stream is read, so that every font of a
// text has an object number.
//
// Text shown (or a line moved) outside a text object opens a text object of
// its own, at the element's CTM, that no text-end record closes unless the
// content ends it; a text end outside a text object makes no record.
#pragma once

#include "quorvel/edit.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

namespace qv::edit {

// Fills the context's page geometry: rotation, the five boxes as the page
// gives them and their default matrices (each moves its box's lower left
// corner to the origin; no flip, no rotation).
void PdfEditReadPageGeometry(PdfEditPage* page, const qv::toolkit::Obj& pageObject);

// Walks the page into the context, whose geometry is read. Throws on any failure.
void walkPageContent(PdfEditPage* page, const qv::toolkit::Document& doc, const qv::toolkit::Obj& pageObject);

} // namespace qv::edit
