// The image element rewrite: what becomes of an image that a change record
// of the image family names, as the change-list writer copies the content
// that draws it. The image is left out (deleted or moved), written with a new
// transformation or transparency, changed in its object (every use of it
// changes) or as a copy placed here, replaced by an image of new pixels, or
// redacted: every pixel whose area meets one of the change list's rectangles
// is blacked out, its masks with it.
//
//   ImageRewriteContext c{handle, &doc, page, &cursor, write, defer};
//   if (!rewriteImageElement(c, element, isInline, imageMatching)) ... the writing fails ...
//
// Records: the cursor's image slot holds the record (kinds 7 and 23 to 27),
// its kind-24, kind-25 and kind-27 slots the data of the operations that need
// them; the rectangles of a redaction are the kind-22 records that end the
// change list.
//
// Objects. A copy of an image object shares nothing that a change could
// reach (its Mask and SMask streams are copied too). Changes to the image
// object itself (in place) and exchanges of object numbers are handed to
// `defer`, so that they are made only once the new content is in place; new
// objects are made at once. An image that takes over the number of the one
// it replaces (in place) leaves the old data under its own former number,
// which nothing refers to: that object is deleted. After a redaction every
// save of the document drops unreferenced objects, so no redacted pixel
// stays in the saved file.
#pragma once

#include "edit/change_cursor.h"
#include "quorvel/edit.h"
#include "toolkit/document.h"
#include "toolkit/element.h"
#include "toolkit/images.h"

#include <functional>

namespace qv::edit {

// The flags of the image family, as the rewrite reads them (quorvel/edit.h).
enum : uint32_t {
    kImageDelete = PDF_EDIT_CHANGE_REMOVE,
    kImageOperation = PDF_EDIT_CHANGE_IMAGE_OPERATION,
    kImageChanged = PDF_EDIT_CHANGE_REWRITE,
    kImageNewTransform = PDF_EDIT_CHANGE_KEEP_PLACE,
    kImageNewTransparency = PDF_EDIT_CHANGE_TRANSPARENCY,
    kImageNewMaskOrKey = PDF_EDIT_CHANGE_IN_PLACE,
    kImageRedact = PDF_EDIT_CHANGE_RECTANGLES,
    kImageInvert = PDF_EDIT_CHANGE_AFTER,
    kImageRemoveMasks = PDF_EDIT_CHANGE_FOLLOWED, // kind 25: cover with black
};

struct ImageRewriteContext {
    PdfDocHandle* handle = nullptr;
    const qv::toolkit::Document* doc = nullptr;
    PdfEditPage* page = nullptr;
    PdfEditChangeCursor* cursor = nullptr;
    // Writes an element into the new content and counts it (writtenCount).
    std::function<void(const qv::toolkit::Element&)> write;
    // Holds a change to an existing object until the new content is in
    // place; without one the change is made at once.
    std::function<void(std::function<void()>)> defer;
};

// Rewrites image element `element` (inline when `isInline`) as the record in
// the cursor's image slot asks; may turn `imageMatching` off (image
// operations that move the image elsewhere). True when done (the element
// written, or left out because the record asks so); false when the record
// cannot be carried out: a missing record or operand, a table that does not
// fit the image, an encoding that failed (the image and its masks are then
// as they were), a redaction that found no pixels. Never raises.
bool rewriteImageElement(ImageRewriteContext& context, const qv::toolkit::Element& element, bool isInline,
                         bool& imageMatching);

// A new image object from the pixels of an image element (an inline image
// made an XObject): with `oneBit` one bit a pixel (set where the pixel's
// blue byte is not 0), else 8-bit gray when every pixel is gray, else RGB;
// encoded by `options`. False when the pixels cannot be read or encoded.
bool PdfImageReencodeFromElement(const qv::toolkit::Document& doc, const qv::toolkit::Element& element,
                                 qv::toolkit::Image& out, const PdfImageEncodeOptions* options, bool oneBit);

} // namespace qv::edit
