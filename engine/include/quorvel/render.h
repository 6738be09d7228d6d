// Rendering pages into device contexts and caller-owned bitmap buffers.
//
// Pixels are 32 bits: blue, green, red, alpha bytes (a little-endian
// 0xAARRGGBB word). `buffer` addresses the bitmap's top row and the row below
// lies `stride` bytes further on; a negative stride makes the bitmap
// bottom-up (top row at the highest address). |stride| must be at least
// 4 x width. Drawing composites the page over the pixels inside the clip and
// leaves them opaque (alpha 255); pixels outside the clip are not touched.
//
// `rasterizer` is accepted from callers that choose a rasteriser; one
// rasteriser draws every page, so the drawing exports do not read it
// (PdfToBmpBufferInit applies its gamma only when it is non-zero).
//
// Device matrices (Pdf2BMP, PdfToBmpBuffer, ...) map PDF user space to a
// device space in pixels whose origin is the bitmap's bottom-left corner,
// with y upwards. Matrices are six doubles (a, b, c, d, h, v):
// (x, y) -> (a x + c y + h, b x + d y + v).
#pragma once

#include "quorvel/device_context.h"
#include "quorvel/export.h"
#include "quorvel/handle.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The kept per-page rasteriser context; opaque, made by PdfToBmpBufferInit
// and freed by PdfToBmpBufferFree.
typedef struct PdfBmpBuffer PdfBmpBuffer;

// Results of the drawing exports; each export lists the ones it gives.
enum {
    PDF_RENDER_DONE = 1,
    PDF_RENDER_NULL_HANDLE = -1,
    PDF_RENDER_BAD_PAGE = -2,      // a page outside the document (Pdf2HDC: also page != page2)
    PDF_RENDER_FAILED = -4,        // a failure while preparing or drawing
    PDF_RENDER_NO_BUFFERS = -2,    // Pdf2BMPS: count 0 or less
    PDF_RENDER_MANY_BAD_PAGE = -3, // Pdf2BMPS: a page outside the document
    PDF_RENDER_MANY_FAILED = -5,   // Pdf2BMPS: a failure while preparing or drawing
    PDF_RENDER_PAGE_FAILED = -8,   // Pdf2HDC: minus the page number, a failure while preparing or drawing
    PDF_RENDER_INIT_RESULT = 0,    // PdfToBmpBufferInit: always
};

// Draws the page into the device context's rectangle (device pixels), fitted
// and centred. Returns the page number; PDF_RENDER_NULL_HANDLE;
// PDF_RENDER_BAD_PAGE (also page != page2); PDF_RENDER_PAGE_FAILED - page a
// failure while preparing or drawing.
QV_API int32_t Pdf2HDC(PdfDocHandle* handle, RasterDeviceContext* dc, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, int32_t cropFlag, int32_t page, int32_t page2, int32_t annotations,
                       int32_t rotation, int32_t printMode, int32_t pageTransparent, int32_t rasterizer) QV_NOEXCEPT;
// PDF_RENDER_DONE; PDF_RENDER_NULL_HANDLE; PDF_RENDER_BAD_PAGE; PDF_RENDER_FAILED.
QV_API int32_t Pdf2HDC2(PdfDocHandle* handle, RasterDeviceContext* dc, int32_t page, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t imageWidth, int32_t imageHeight, int32_t annotations,
                        int32_t smoothing, int32_t antiAliasing, int32_t cropFlag, int32_t rasterizer) QV_NOEXCEPT;
// clipRect: x1, y1, x2, y2 in user space, or null. PDF_RENDER_DONE;
// PDF_RENDER_NULL_HANDLE; PDF_RENDER_BAD_PAGE; PDF_RENDER_FAILED.
QV_API int32_t Pdf2BMP(PdfDocHandle* handle, int32_t page, uint8_t* buffer, int32_t pageWidth, int32_t pageHeight,
                       int32_t bitmapWidth, int32_t bitmapHeight, int32_t stride, double xOffset, double yOffset,
                       int32_t rotation, double zoom, int32_t annotations, int32_t smoothing, int32_t antiAliasing,
                       int32_t unused, int32_t cropClip, int32_t rasterizer, const int32_t* clipRect) QV_NOEXCEPT;
// Arrays of `count` entries; `elapsed` (milliseconds per buffer) may be null.
// PDF_RENDER_DONE; PDF_RENDER_NULL_HANDLE; PDF_RENDER_NO_BUFFERS;
// PDF_RENDER_MANY_BAD_PAGE; PDF_RENDER_MANY_FAILED.
QV_API int32_t Pdf2BMPS(PdfDocHandle* handle, int32_t page, int32_t count, uint8_t* const* buffers,
                        const int32_t* widths, const int32_t* heights, const int32_t* strides, const double* xOffsets,
                        const double* yOffsets, const double* zooms, int32_t* elapsed, int32_t annotations,
                        int32_t smoothing, int32_t antiAliasing, int32_t unused, int32_t cropFlag,
                        int32_t rasterizer) QV_NOEXCEPT;
// `document` is a handle's `document` field. Stores the new context through
// `context`, or null when it could not be made. Always returns
// PDF_RENDER_INIT_RESULT.
QV_API int32_t PdfToBmpBufferInit(void* document, int32_t page, PdfBmpBuffer** context, int32_t rasterizer,
                                  int32_t annotations, int32_t smoothing, int32_t antiAliasing, int32_t gammaFlag,
                                  double gamma) QV_NOEXCEPT;
// size: width, height. matrix: six doubles in the order a, d, b, c, h, v.
// clip: x1, y1, x2, y2 in user space, or null for the media box.
// PDF_RENDER_DONE; PDF_RENDER_FAILED.
QV_API int32_t PdfToBmpBuffer(PdfBmpBuffer* context, const int32_t* size, uint8_t* buffer, int32_t stride,
                              const double* matrix, const double* clip) QV_NOEXCEPT;
// The device matrix built from the arguments as Pdf2BMP builds it.
// PDF_RENDER_DONE (also when drawing itself failed part-way);
// PDF_RENDER_FAILED any other failure.
QV_API int32_t PdfToBmpBufferOldStyle(PdfBmpBuffer* context, uint8_t* buffer, int32_t pageWidth, int32_t pageHeight,
                                      int32_t bitmapWidth, int32_t bitmapHeight, int32_t stride, double xOffset,
                                      double yOffset, int32_t rotation, double zoom, int32_t cropClip,
                                      const int32_t* clipRect) QV_NOEXCEPT;
// Frees the context and nulls the caller's pointer; null does nothing.
QV_API void PdfToBmpBufferFree(PdfBmpBuffer** context) QV_NOEXCEPT;

#ifdef __cplusplus
} // extern "C"
#endif
