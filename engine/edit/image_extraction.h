// Image extraction: one image of a document turned into plain data for a
// caller outside the engine (PdfImageData): its pixels, stencil mask and
// soft mask as RGBA blocks, on request its data as stored, the colour-key
// ranges of its Mask array and the colours its colour key hides; and the
// small image routines the element writers and the image rewrite share.
//
//   PdfEditImageExtraction request{};           // request.data.rawRequested = 1 for the stored data
//   if (PdfImageExtractFromElement(element, &request)) ... request.data.pixels ...
//
// Every block handed out is a movable, zero-initialised global memory block
// (platform/global_memory.h) whose handle the record receives; the caller
// owns and frees it. The colour-key block is handed out locked once, every
// other block unlocked. A pixel block is width × height × 4 bytes of RGBA
// (toolkit/image_pixels.h); sizes are computed in 64 bits and an image whose
// block would not fit the record's 32-bit size fields is refused.
//
// Depth class of a pixel block: 1 when every pixel has equal red, green and
// blue bytes of 0 or 255; else 8 when every pixel has equal red, green and
// blue bytes; else 24 (alpha plays no part).
#pragma once

#include "edit/change_cursor.h"
#include "quorvel/edit.h"
#include "toolkit/element.h"
#include "toolkit/images.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::edit {

// Extracts the image of an image or inline-image element into `record`'s
// data (the first part of the record, the image record, is neither read nor
// written). False, with nothing allocated and `valid` 0, when the image has
// no pixels, its pixel block is too large or cannot be allocated, or its
// pixels cannot be decoded; a mask, soft mask, stored-data copy or
// colour-key block that cannot be made is left out and the result stays
// true. Never raises.
bool PdfImageExtractFromElement(const qv::toolkit::Element& element, PdfEditImageExtraction* record);

// The same for an image XObject: its Mask and SMask entries give the masks;
// the stored data are the stream's data as the file holds them (decrypted,
// still encoded). `isInline` is reported as the record's isInline.
bool PdfImageExtractFromImage(const qv::toolkit::Image& image, PdfEditImageExtraction* record, int32_t isInline);

// The change-list extraction's step for an image element that the request
// under the cursor names: when that request's flags hold
// PDF_EDIT_CHANGE_EXTRACT, extracts the element into it; true when nothing
// was asked and when the extraction succeeded. Never raises.
bool PdfEditExtractImage(const PdfEditChangeCursor& cursor, const qv::toolkit::Element& element);

// The lowest and highest colour (red, green, blue, alpha) that the colour
// key of an image XObject element hides, as the extraction gathers them;
// both 0 when no pixel is hidden (`found`, when given, tells which). False
// for an inline image, an image without a colour-key Mask array, or pixels
// that cannot be read. Never raises.
bool PdfImageColorKeyRange(const qv::toolkit::Element& element, uint8_t low[4], uint8_t high[4], bool* found = nullptr);

// Inverts the colour-key ranges of a Mask array for `components` components
// of `bits` bits each: [lo, hi] becomes [M - hi, M - lo], M = 2^bits - 1
// (the low `bits` bits of each limit inverted, each pair written back in
// ascending order). A limit that cannot be read counts as 0 (low) or M
// (high); a pair that cannot be written is skipped. Returns `components`.
int64_t PdfImageInvertColorKeyMask(int64_t components, int64_t bits, const qv::toolkit::Obj& maskArray);

// Sets the fill opacity of a written image element from the transparency
// byte t of `record`'s imageFlags (bits 24 to 31): 1 - t / 255.
bool PdfImageApplyTransparency(qv::toolkit::Element& written, const PdfEditImage& record);

// The depth class of `count` RGBA pixels.
int32_t pixelDepthClass(const uint8_t* rgba, size_t count);

} // namespace qv::edit
