// A lossless JBIG2 encoder for bilevel images: one page holding one immediate
// lossless generic region, arithmetic-coded (MQ coder) with template 0 at its
// nominal adaptive pixels and typical prediction, so rows equal to the row
// above cost one decision each.
//
// The result is an embedded stream as PDF's JBIG2Decode filter takes it: the
// segments without the file header and without global segments (no
// JBIG2Globals), a page information segment first. Decoding the stream
// through the filter gives the samples back bit for bit.
//
// Use:
//   std::string data = encodeJbig2(samples, stride, width, height);
//   dict.put("Filter", Obj::name("JBIG2Decode"));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::toolkit {

// Encodes `height` rows of `width` 1-bit samples, each row starting at a
// multiple of `stride` bytes (most significant bit first), as PDF stores a
// 1-bit image: a sample of 0 is black under DeviceGray and under the default
// Decode of an image mask. Bits past `width` in a row are ignored.
// Width and height must be at least 1 and below 2^31, and `stride` at least
// (width + 7) / 8; throws std::invalid_argument otherwise.
std::string encodeJbig2(const uint8_t* samples, size_t stride, uint32_t width, uint32_t height);

} // namespace qv::toolkit
