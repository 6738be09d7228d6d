// The device context the drawing exports paint on (the HDC of the programs'
// design): a raster of 32-bit pixels that the caller owns, described by its
// address, size, row stride and resolution. A C caller builds one directly:
//
//   RasterDeviceContext dc = {pixels, width, height, 4 * width, 96, 96};
//
// Pixels are blue, green, red, alpha bytes (a little-endian 0xAARRGGBB word).
// Bits addresses the top row; the row below lies Stride bytes further on, so
// a negative stride describes a bottom-up raster. A usable context has
// pixels, a positive size and resolution, and |Stride| >= 4 x Width. The
// context never owns the pixels: they outlive every call that is given it.
//
// The platform layer (platform/device_context.h) works on this same record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RasterDeviceContext {
    uint8_t* Bits;
    int32_t Width;
    int32_t Height;
    int32_t Stride;
    // Pixels per inch, horizontally and vertically.
    int32_t DpiX;
    int32_t DpiY;
} RasterDeviceContext;

#ifdef __cplusplus
} // extern "C"
#define QV_DEVICE_CONTEXT_STATIC_ASSERT static_assert
#else
#define QV_DEVICE_CONTEXT_STATIC_ASSERT _Static_assert
#endif

QV_DEVICE_CONTEXT_STATIC_ASSERT(offsetof(RasterDeviceContext, Width) == sizeof(void*),
                                "the pixels' address comes first");
QV_DEVICE_CONTEXT_STATIC_ASSERT(offsetof(RasterDeviceContext, Stride) == sizeof(void*) + 8,
                                "RasterDeviceContext layout");
QV_DEVICE_CONTEXT_STATIC_ASSERT(offsetof(RasterDeviceContext, DpiY) == sizeof(void*) + 16,
                                "RasterDeviceContext layout");
QV_DEVICE_CONTEXT_STATIC_ASSERT(sizeof(RasterDeviceContext) == 32, "RasterDeviceContext is 32 bytes on x86-64");

#undef QV_DEVICE_CONTEXT_STATIC_ASSERT
