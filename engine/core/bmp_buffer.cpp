// The kept per-page rasteriser context (PdfBmpBuffer): made once per page,
// used for many tiles. A page whose annotations were changed since it was
// loaded is loaded afresh before the next tile.
#include "core/engine_document.h"
#include "core/export_guard.h"
#include "core/tile_geometry.h"
#include "quorvel/render.h"
#include "toolkit/loaded_page.h"
#include "toolkit/rasterizer.h"

#include <memory>

struct PdfBmpBuffer {
    qv::toolkit::LoadedPage page;
    qv::toolkit::Rasterizer rasterizer;
    // The page's media box as read at set-up: the default clip.
    qv::toolkit::Rect clipBox;
    // Always null.
    void* scrollRegions = nullptr;
};

namespace tk = qv::toolkit;
using qv::core::guarded;

namespace {
// Results of the kept-context exports; PdfToBmpBufferInit answers through
// its context pointer and always returns kInitResult.
constexpr int32_t kInitResult = 0;
constexpr int32_t kDone = 1;
constexpr int32_t kFailed = -4;
} // namespace

extern "C" {

QV_API int32_t PdfToBmpBufferInit(void* document, int32_t page, PdfBmpBuffer** context, int32_t rasterizer,
                                  int32_t annotations, int32_t smoothing, int32_t antiAliasing, int32_t gammaFlag,
                                  double gamma) noexcept
{
    if (!context)
        return kInitResult;
    *context = nullptr;
    *context = guarded<PdfBmpBuffer*>(nullptr, [&] {
        qv::core::EngineDocument* d = qv::core::documentObject(document);
        if (!d || !d->document || d->document.needsPassword())
            return static_cast<PdfBmpBuffer*>(nullptr);
        auto made = std::make_unique<PdfBmpBuffer>();
        made->page = tk::LoadedPage::load(d->document, page);
        made->rasterizer.setRasterizerType(rasterizer ? 0 : 1);
        if (rasterizer && gammaFlag)
            made->rasterizer.setGamma(gamma);
        made->rasterizer.setDrawAnnotations(annotations != 0);
        made->rasterizer.setImageSmoothing(smoothing != 0);
        made->rasterizer.setAntiAliasing(antiAliasing != 0);
        made->rasterizer.setCaching(false);
        made->clipBox = made->page.mediaBox();
        made->scrollRegions = nullptr;
        return made.release();
    });
    return kInitResult;
}

QV_API int32_t PdfToBmpBuffer(PdfBmpBuffer* context, const int32_t* size, uint8_t* buffer, int32_t stride,
                              const double* matrix, const double* clip) noexcept
{
    if (!context || !size || !matrix)
        return kFailed;
    return guarded<int32_t>(kFailed, [&] {
        // The caller's order is a, d, b, c, h, v.
        tk::Matrix m{matrix[0], matrix[2], matrix[3], matrix[1], matrix[4], matrix[5]};
        context->page.reloadIfRetired();
        tk::Rect box = clip ? tk::Rect{clip[0], clip[1], clip[2], clip[3]} : context->clipBox;
        context->rasterizer.rasterizeToMemory(context->page, tk::PixelBuffer{buffer, size[0], size[1], stride}, m, box);
        return kDone;
    });
}

QV_API int32_t PdfToBmpBufferOldStyle(PdfBmpBuffer* context, uint8_t* buffer, int32_t pageWidth, int32_t pageHeight,
                                      int32_t bitmapWidth, int32_t bitmapHeight, int32_t stride, double xOffset,
                                      double yOffset, int32_t rotation, double zoom, int32_t cropClip,
                                      const int32_t* clipRect) noexcept
{
    if (!context)
        return kFailed;
    return guarded<int32_t>(kFailed, [&] {
        tk::PixelBuffer target{buffer, bitmapWidth, bitmapHeight, stride};
        tk::checkPixelBuffer(target);
        context->page.reloadIfRetired();
        tk::Matrix m =
            qv::core::tileMatrix(rotation, pageWidth, pageHeight, bitmapWidth, bitmapHeight, xOffset, yOffset, zoom);
        tk::Rect clip = qv::core::tileClip(context->page, cropClip != 0, clipRect);
        // A tile that failed part-way still shows what was drawn: the caller
        // carries on with its other tiles.
        qv::core::guardedVoid([&] { context->rasterizer.rasterizeToMemory(context->page, target, m, clip); });
        return kDone;
    });
}

QV_API void PdfToBmpBufferFree(PdfBmpBuffer** context) noexcept
{
    if (!context || !*context)
        return;
    PdfBmpBuffer* c = *context;
    *context = nullptr;
    qv::core::guardedVoid([&] { delete c; });
}

} // extern "C"
