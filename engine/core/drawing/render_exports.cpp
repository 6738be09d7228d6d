// One-shot drawing: pages into device contexts (Pdf2HDC, Pdf2HDC2) and into
// caller buffers (Pdf2BMP, Pdf2BMPS).
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/drawing/tile_geometry.h"
#include "platform/device_context.h"
#include "platform/tick_count.h"
#include "quorvel/render.h"
#include "toolkit/loaded_page.h"
#include "toolkit/page_drawer.h"
#include "toolkit/rasterizer.h"

namespace qv::core {

namespace {

using namespace qv::toolkit;

// Whether `page` is a page of the document and it can be read.
bool validPage(const EngineDocument& d, int page)
{
    return !d.document.needsPassword() && page >= 1 && page <= d.document.pageCount();
}

PixelBuffer surfaceOf(RasterDeviceContext* dc) { return PixelBuffer{dc->Bits, dc->Width, dc->Height, dc->Stride}; }

Rasterizer rasterizerFor(bool annotations, bool smoothing, bool antiAliasing)
{
    Rasterizer r;
    r.setDrawAnnotations(annotations);
    r.setImageSmoothing(smoothing);
    r.setAntiAliasing(antiAliasing);
    r.setCaching(false);
    return r;
}

} // namespace
} // namespace qv::core

using qv::core::EngineDocument;
using qv::core::failingWith;
using qv::core::validPage;
using qv::core::withDocument;
namespace tk = qv::toolkit;

extern "C" {

QV_API int32_t Pdf2HDC(PdfDocHandle* handle, RasterDeviceContext* dc, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, int32_t cropFlag, int32_t page, int32_t page2, int32_t annotations,
                       int32_t rotation, int32_t printMode, int32_t pageTransparent, int32_t) noexcept
{
    return withDocument(handle, PDF_RENDER_BAD_PAGE, PDF_RENDER_BAD_PAGE, [&](EngineDocument& d) -> int32_t {
        if (!validPage(d, page) || page2 != page)
            return PDF_RENDER_BAD_PAGE;
        // Computed for a valid page only, where it cannot overflow.
        const int32_t failed = PDF_RENDER_PAGE_FAILED - page;
        if (!platform::IsUsableDC(dc))
            return failed;
        return failingWith(failed, [&] {
            tk::PixelBuffer surface = qv::core::surfaceOf(dc);
            int dpiX = platform::GetDeviceCaps(dc, platform::LOGPIXELSX);
            int dpiY = platform::GetDeviceCaps(dc, platform::LOGPIXELSY);
            tk::PageDrawer drawer(92);
            drawer.setDpi(dpiX);
            drawer.setImageSmoothing(true);
            drawer.setAntiAliasing(true);
            drawer.setDrawAnnotations(annotations != 0);
            drawer.setPageBox(cropFlag ? tk::PageBox::Crop : tk::PageBox::Media);
            drawer.setCaching(false);
            drawer.setPrintMode(printMode != 0);
            drawer.setPageTransparent(pageTransparent != 0);
            if (rotation >= 0 && rotation <= 3)
                drawer.setRotation(rotation);
            tk::Rect points{left * 72.0 / dpiX, top * 72.0 / dpiY, right * 72.0 / dpiX, bottom * 72.0 / dpiY};
            tk::LoadedPage loaded = tk::LoadedPage::load(d.document, page);
            drawer.drawInRect(loaded, surface, points);
            return page;
        });
    });
}

QV_API int32_t Pdf2HDC2(PdfDocHandle* handle, RasterDeviceContext* dc, int32_t page, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t imageWidth, int32_t imageHeight, int32_t annotations,
                        int32_t smoothing, int32_t antiAliasing, int32_t cropFlag, int32_t) noexcept
{
    return withDocument(handle, PDF_RENDER_BAD_PAGE, PDF_RENDER_BAD_PAGE, [&](EngineDocument& d) {
        if (!validPage(d, page))
            return PDF_RENDER_BAD_PAGE;
        if (!platform::IsUsableDC(dc))
            return PDF_RENDER_FAILED;
        return failingWith(PDF_RENDER_FAILED, [&] {
            tk::PixelBuffer surface = qv::core::surfaceOf(dc);
            tk::PageDrawer drawer(92);
            drawer.setImageSmoothing(smoothing != 0);
            drawer.setAntiAliasing(antiAliasing != 0);
            drawer.setDrawAnnotations(annotations != 0);
            drawer.setPageBox(cropFlag ? tk::PageBox::Crop : tk::PageBox::Media);
            drawer.setImageSize(imageWidth, imageHeight, true);
            tk::LoadedPage loaded = tk::LoadedPage::load(d.document, page);
            drawer.drawInRect(loaded, surface, tk::Rect{double(left), double(top), double(right), double(bottom)});
            return PDF_RENDER_DONE;
        });
    });
}

QV_API int32_t Pdf2BMP(PdfDocHandle* handle, int32_t page, uint8_t* buffer, int32_t pageWidth, int32_t pageHeight,
                       int32_t bitmapWidth, int32_t bitmapHeight, int32_t stride, double xOffset, double yOffset,
                       int32_t rotation, double zoom, int32_t annotations, int32_t smoothing, int32_t antiAliasing,
                       int32_t, int32_t cropClip, int32_t, const int32_t* clipRect) noexcept
{
    return withDocument(handle, PDF_RENDER_BAD_PAGE, PDF_RENDER_BAD_PAGE, [&](EngineDocument& d) {
        if (!validPage(d, page))
            return PDF_RENDER_BAD_PAGE;
        return failingWith(PDF_RENDER_FAILED, [&] {
            tk::PixelBuffer target{buffer, bitmapWidth, bitmapHeight, stride};
            tk::checkPixelBuffer(target);
            tk::Rasterizer r = qv::core::rasterizerFor(annotations, smoothing, antiAliasing);
            tk::LoadedPage loaded = tk::LoadedPage::load(d.document, page);
            tk::Matrix m = qv::core::tileMatrix(rotation, pageWidth, pageHeight, bitmapWidth, bitmapHeight, xOffset,
                                                yOffset, zoom);
            r.rasterizeToMemory(loaded, target, m, qv::core::tileClip(loaded, cropClip != 0, clipRect));
            return PDF_RENDER_DONE;
        });
    });
}

QV_API int32_t Pdf2BMPS(PdfDocHandle* handle, int32_t page, int32_t count, uint8_t* const* buffers,
                        const int32_t* widths, const int32_t* heights, const int32_t* strides, const double* xOffsets,
                        const double* yOffsets, const double* zooms, int32_t* elapsed, int32_t annotations,
                        int32_t smoothing, int32_t antiAliasing, int32_t, int32_t cropFlag, int32_t) noexcept
{
    // The count is judged before the document.
    if (handle && count <= 0)
        return PDF_RENDER_NO_BUFFERS;
    return withDocument(handle, PDF_RENDER_MANY_BAD_PAGE, PDF_RENDER_MANY_BAD_PAGE, [&](EngineDocument& d) {
        if (!validPage(d, page))
            return PDF_RENDER_MANY_BAD_PAGE;
        if (!buffers || !widths || !heights || !strides || !xOffsets || !yOffsets || !zooms)
            return PDF_RENDER_MANY_FAILED;
        return failingWith(PDF_RENDER_MANY_FAILED, [&] {
            tk::Rasterizer r = qv::core::rasterizerFor(annotations, smoothing, antiAliasing);
            tk::LoadedPage loaded = tk::LoadedPage::load(d.document, page);
            tk::Rect clip = (cropFlag ? loaded.cropBox() : loaded.mediaBox()).normalized();
            for (int i = 0; i < count; ++i) {
                uint32_t start = elapsed ? platform::GetTickCount() : 0;
                tk::Matrix m = qv::core::concat(tk::Matrix::scaling(zooms[i], zooms[i]),
                                                tk::Matrix::translation(xOffsets[i], yOffsets[i]));
                r.rasterizeToMemory(loaded, tk::PixelBuffer{buffers[i], widths[i], heights[i], strides[i]}, m, clip);
                if (elapsed)
                    elapsed[i] = static_cast<int32_t>(platform::GetTickCount() - start);
            }
            return PDF_RENDER_DONE;
        });
    });
}

} // extern "C"
