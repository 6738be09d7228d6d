// Flate (zlib) encoding for streams the engine makes, with the PNG
// predictors of PDF's FlateDecode for images.
//
// Use:
//   std::string packed = deflateBytes(bytes);
//   std::string image = deflateImageRows(samples, rowBytes, height, 3);   // DecodeParms: Predictor 15
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::toolkit {

// `bytes` compressed with zlib at the default level. Throws ToolkitError
// when memory is exhausted.
std::string deflateBytes(std::string_view bytes);

// Image rows (`rows` rows of `rowBytes` bytes, one after another) filtered
// with the PNG predictor that suits each row best (none, sub, up, average
// or Paeth, chosen by the smallest sum of the filtered bytes as signed
// values) and compressed with zlib: the data of a stream whose DecodeParms
// say Predictor 15, Colors and BitsPerComponent giving `bytesPerPixel`
// (at least 1) and Columns the pixels of a row.
std::string deflateImageRows(const uint8_t* samples, size_t rowBytes, size_t rows, int bytesPerPixel);

} // namespace qv::toolkit
