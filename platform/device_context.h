// Device contexts: the surfaces that drawing calls (the HDC of the programs'
// design) paint on. A device context here is a raster of 32-bit pixels that
// the caller owns, described by its address, size, row stride and resolution.
//
// Pixels are four bytes: blue, green, red, alpha, i.e. a little-endian
// 0xAARRGGBB word, the layout of QImage::Format_RGB32 and
// Format_ARGB32_Premultiplied. Bits addresses the top row; the row below it
// lies Stride bytes further on, so a negative stride describes a bottom-up
// raster whose top row is at the highest address. Painters keep the alpha
// byte at 255 where they draw opaquely.
//
// Use:
//   QImage image(w, h, QImage::Format_RGB32);
//   RasterDeviceContext dc = platform::MakeRasterDC(image.bits(), w, h,
//                                                   image.bytesPerLine(), 96, 96);
//   int dpi = platform::GetDeviceCaps(&dc, platform::LOGPIXELSX);   // 96
//
// The context never owns, copies or frees the pixels: they must outlive every
// call that is given the context.
#pragma once

#include <cstddef>
#include <cstdint>

// The record is the engine's C interface type, so that C callers of the
// engine build the same layout.
#include "quorvel/device_context.h"

namespace platform {

using HDC = RasterDeviceContext*;

// GetDeviceCaps indices, with their Win32 values.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

RasterDeviceContext MakeRasterDC(std::uint8_t* Bits, std::int32_t Width, std::int32_t Height, std::int32_t Stride,
                                 std::int32_t DpiX, std::int32_t DpiY);

// A context that can be painted: pixels given, positive size and resolution,
// and rows at least 4 x Width bytes apart (the byte span of the raster must
// also fit in memory's address range).
bool IsUsableDC(const RasterDeviceContext* Dc);

// What Win32's GetDeviceCaps answers for these indices: size in pixels, 32
// bits per pixel, one plane, pixels per inch. 0 for an unusable context and
// for every other index.
int GetDeviceCaps(const RasterDeviceContext* Dc, int Index);

// The first byte of row Y (0 = top) of a usable context; null when Y lies
// outside the raster.
std::uint8_t* RowAddress(const RasterDeviceContext* Dc, std::int32_t Y);

} // namespace platform
