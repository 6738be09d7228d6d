// JPEG for image streams (DCTDecode): encoding samples with libjpeg-turbo,
// and reading what a JPEG file says about itself before it is embedded as it
// is.
//
// Use:
//   std::string jpeg = encodeJpeg(rgb, width, height, 3, 85);
//   if (auto header = readJpegHeader(file)) ... header->width, header->components ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::toolkit {

// Encodes `height` rows of `width` samples of `components` bytes each (1 gray,
// 3 RGB), rows packed one after another, as a baseline JPEG file at
// `quality` (0 to 100; larger values count as 100). The samples must hold
// width × height × components bytes. Throws ToolkitError when libjpeg
// refuses (a width or height above 65500, for one) and std::invalid_argument
// for other component counts or an empty image.
std::string encodeJpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality);

struct JpegHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0; // 1 gray, 3 YCbCr or RGB, 4 CMYK or YCCK
    int precision = 8;  // bits per sample
    // An Adobe APP14 marker is present: for four components the samples are
    // stored inverted (as Adobe's applications write them), which a PDF
    // image states with Decode [1 0 1 0 1 0 1 0].
    bool adobe = false;
};

// The frame header of a JPEG file (its first SOF marker) and the Adobe
// marker before it; nullopt when the bytes do not start as a JPEG file or
// end before a frame header, or the frame has no lines, no columns or a
// component count other than 1, 3 or 4.
std::optional<JpegHeader> readJpegHeader(std::string_view file);

} // namespace qv::toolkit
