// Image re-encoding: new image XObjects made from sample buffers, each
// encoded as the caller's PdfImageEncodeOptions ask: Flate (with PNG
// predictors for 8-bit samples), JPEG at a quality (libjpeg-turbo), JBIG2
// lossless (the toolkit's own generic-region encoder) for 1-bit images and
// stencil masks, or the smaller of JPEG (JBIG2) and Flate by a threshold.
//
//   tk::Image image;
//   if (PdfImageEncode(doc, image, kEncodeSamples, 24, w, h, rgb, size, &options)) ... place image ...
//
// Sample buffers hold rows one after another, each starting on a byte
// boundary: depth class 24 three bytes (red, green, blue) a pixel, 8 one
// gray byte, 1 one bit (most significant first, 0 black); stencil masks one
// bit (0 paints under the default Decode), soft masks one byte. A buffer
// smaller than its rows is refused (false, nothing made).
//
// Only the image that is kept is added to the document: the candidates of a
// smaller-of-two choice are encoded in memory and the loser is never stored.
#pragma once

#include "quorvel/edit.h"
#include "toolkit/document.h"
#include "toolkit/element.h"
#include "toolkit/images.h"

#include <cstdint>

namespace qv::edit {

// Source kinds of PdfImageEncode.
constexpr int32_t kEncodeSamples = 0;
constexpr int32_t kEncodeJpegFile = 1; // the buffer is a JPEG file, embedded as it is

// A new image from `buffer` (`size` bytes) into `out`:
// - kEncodeSamples: width × height samples of `depthClass` (1, 8 or 24),
//   encoded by the method of that class in `options`;
// - kEncodeJpegFile: a JPEG file, whose own frame gives the components (1
//   gray, 3 RGB, 4 CMYK, with Decode [1 0 1 0 1 0 1 0] under an Adobe
//   marker) and must have this width and height at 8 bits.
// False for a width or height of 0, a null or short buffer, another depth
// class, source kind or method code, a JPEG file that does not match, or an
// encoding failure; the document then has no new object.
bool PdfImageEncode(const qv::toolkit::Document& doc, qv::toolkit::Image& out, int32_t sourceKind, int32_t depthClass,
                    uint32_t width, uint32_t height, const void* buffer, uint32_t size,
                    const PdfImageEncodeOptions* options);

// A new stencil mask (an image mask of 1-bit samples) by `stencilMethod`.
bool PdfImageEncodeStencilMask(const qv::toolkit::Document& doc, qv::toolkit::Image& out, uint32_t width,
                               uint32_t height, const void* buffer, uint32_t size,
                               const PdfImageEncodeOptions* options);

// A new soft mask (8-bit DeviceGray) by `softMaskMethod`.
bool PdfImageEncodeSoftMask(const qv::toolkit::Document& doc, qv::toolkit::Image& out, uint32_t width, uint32_t height,
                            const void* buffer, uint32_t size, const PdfImageEncodeOptions* options);

// The soft mask of an image XObject element as an image of its own: an
// 8-bit DeviceGray image (Flate) of its values, inverted (255 - v) when
// `invert` is non-zero. A soft mask that is not 8-bit gray gives its gray
// values while its pixels are gray, and from the first coloured pixel on
// 0.3 R + 0.59 G + 0.11 B (rounded). False for an inline image, an image
// without a soft mask, or a soft mask that cannot be read.
bool PdfImageSoftMaskToGray(const qv::toolkit::Document& doc, const qv::toolkit::Element& element,
                            qv::toolkit::Image& out, uint8_t invert);

// The smaller-of-two decision: the first candidate (JPEG or JBIG2) of
// `first` bytes is kept when it is no longer than `percent` % of the Flate
// candidate's `flate` bytes (computed in double precision, truncated).
bool keepsFirstCandidate(uint64_t first, uint64_t flate, uint8_t percent);

} // namespace qv::edit
