// The annotation records of a converted page: text notes and text markups
// (with their detail records), links with their actions, stamps, popups and
// form widgets with their actions and form fields.
#pragma once

#include "core/page_model/device_space.h"
#include "quorvel/annots.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

// Appends a record to `page`'s annotation list for every annotation of
// `pageObject` (page `pageNumber`, 1-based) of a kind the page model keeps.
// An annotation whose reading fails before its record exists is passed over;
// one that fails later keeps what was read. With `withFields` each widget is
// tied to the handle's form-field list, a missing field being added to it.
void buildPageAnnots(PdfDocHandle* handle, const toolkit::Document& doc, const toolkit::Obj& pageObject,
                     int32_t pageNumber, PowerDocPage* page, const DeviceSpace& space, bool withFields);

// Sets record->flags to bits 1..9 of the annotation's "F" (invisible, hidden,
// print, no zoom, no rotate, no view, read-only, locked, toggle no view); a
// failure keeps the bits gathered so far.
void PdfReadAnnotFlags(const toolkit::Obj& annot, PowerDocAnnot* record);

} // namespace qv::core
