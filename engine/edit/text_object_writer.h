// The text-object writer: rewrites one text object whose characters a change
// list changes. Every character is written as a run of its own, placed by an
// absolute text matrix at its origin, so that characters can be inserted,
// removed, replaced and moved without reading the old text operators again;
// codes keep the byte length of their font's codespace (two bytes for
// Identity-H). Characters no change names keep the paint of the content they
// were read from; characters written from their records take the records'
// paint (DeviceRGB colours, opacities, line style, render mode).
#pragma once

#include "edit/change_run.h"
#include "quorvel/edit.h"
#include "toolkit/content_writer.h"
#include "toolkit/element.h"

namespace qv::edit {

struct TextObjectResult {
    bool written = false;
    // The element that ended the object without a text end (a text begin
    // that opens the next object), for the content writer to handle; null
    // when the object ended with its text end or with the content.
    const qv::toolkit::Element* next = nullptr;
};

// Rewrites `object`, whose first element `start` (its text begin, or the
// text shown outside a text object that opened it) the content writer has
// just read; reads the rest of it from run.reader. Consumes the cursor's
// entries that belong to the object (and the inserted records of their
// groups) and leaves the cursor at the first entry after them. Not written
// when the content does not match the object's records (a stale context).
TextObjectResult writeTextObject(ChangeRun& run, qv::toolkit::ContentWriter& w, const qv::toolkit::Element& start,
                                 PdfEditTextObject* object);

// The text object a record of the text family belongs to (kinds 2 to 6, and
// a character of kind 21 through its text); null for any other record.
PdfEditTextObject* textObjectOf(const PdfEditElement* record);

// Paints a text run as a character record asks (PdfEditApplyGState without
// its text matrix): fill and stroke in DeviceRGB with their opacities unless
// they are patterns, line style, and the render mode of the record's fill,
// stroke and clip bits. Counts fills and strokes with a transparency.
void PdfEditApplyGState(qv::toolkit::GState& gs, const PdfEditCharacter& record, int& transparencyCount);

} // namespace qv::edit
