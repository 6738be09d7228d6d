// The kept per-page rasteriser context (PdfBmpBuffer): made once per page,
// used for many tiles. The page's drawing is recorded once and played for
// every tile; it is recorded again after an export changed the document (a
// field value set, an annotation changed, a page turned; exports that only
// read it, such as the page conversion of the reader's text index, keep the
// recording), and a page whose annotations were changed since it was loaded
// is loaded afresh first.
#include "core/base/engine_document.h"
#include "core/base/export_guard.h"
#include "core/base/tolerated_failure.h"
#include "core/drawing/tile_geometry.h"
#include "quorvel/render.h"
#include "toolkit/loaded_page.h"
#include "toolkit/rasterizer.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct PdfBmpBuffer {
    qv::toolkit::LoadedPage page;
    qv::toolkit::Rasterizer rasterizer;
    qv::toolkit::RecordedPage recorded;
    // The document's change count, and its value when the page was recorded.
    std::shared_ptr<std::atomic<std::uint64_t>> changes;
    std::uint64_t recordedAt = 0;
    // The page could not be recorded at that count: drawn directly.
    bool unrecordable = false;
    // The page's media box as read at set-up: the default clip.
    qv::toolkit::Rect clipBox;
    // Always null.
    void* scrollRegions = nullptr;
};

namespace tk = qv::toolkit;
using qv::core::guarded;
using qv::core::tolerate;

namespace {

// The page's recording, made again when the document changed since; null
// when the page cannot be recorded whole (a damaged content stream), which
// is then drawn directly, as far as it goes.
const tk::RecordedPage* recordedPage(PdfBmpBuffer& context)
{
    const bool retired = context.page.isRetired();
    context.page.reloadIfRetired();
    const std::uint64_t now = context.changes ? context.changes->load() : 0;
    if (retired || now != context.recordedAt || (!context.recorded && !context.unrecordable)) {
        context.recorded = tk::RecordedPage{};
        context.recordedAt = now;
        context.unrecordable = false;
        // Not tried again for every tile: only once the document changed.
        context.unrecordable =
            !tolerate([&] { context.recorded = tk::RecordedPage::record(context.page, context.rasterizer.options()); });
    }
    return context.recorded ? &context.recorded : nullptr;
}

// Draws from the recording, or from the page when there is none.
void rasterize(PdfBmpBuffer& context, const tk::PixelBuffer& target, const tk::Matrix& m, const tk::Rect& clip)
{
    if (const tk::RecordedPage* recorded = recordedPage(context))
        context.rasterizer.rasterizeToMemory(*recorded, target, m, clip);
    else
        context.rasterizer.rasterizeToMemory(context.page, target, m, clip);
}

} // namespace

extern "C" {

QV_API int32_t PdfToBmpBufferInit(void* document, int32_t page, PdfBmpBuffer** context, int32_t rasterizer,
                                  int32_t annotations, int32_t smoothing, int32_t antiAliasing, int32_t gammaFlag,
                                  double gamma) noexcept
{
    if (!context)
        return PDF_RENDER_INIT_RESULT;
    *context = nullptr;
    *context = guarded<PdfBmpBuffer*>(nullptr, [&] {
        qv::core::EngineDocument* d = qv::core::documentObject(document);
        if (!d || !d->document || d->document.needsPassword())
            return static_cast<PdfBmpBuffer*>(nullptr);
        auto made = std::make_unique<PdfBmpBuffer>();
        made->page = tk::LoadedPage::load(d->document, page);
        if (rasterizer && gammaFlag)
            made->rasterizer.setGamma(gamma);
        made->rasterizer.setDrawAnnotations(annotations != 0);
        made->rasterizer.setImageSmoothing(smoothing != 0);
        made->rasterizer.setAntiAliasing(antiAliasing != 0);
        made->rasterizer.setCaching(false);
        made->clipBox = made->page.mediaBox();
        made->changes = d->changes;
        made->scrollRegions = nullptr;
        return made.release();
    });
    return PDF_RENDER_INIT_RESULT;
}

QV_API int32_t PdfToBmpBuffer(PdfBmpBuffer* context, const int32_t* size, uint8_t* buffer, int32_t stride,
                              const double* matrix, const double* clip) noexcept
{
    if (!context || !size || !matrix)
        return PDF_RENDER_FAILED;
    return guarded<int32_t>(PDF_RENDER_FAILED, [&] {
        // The caller's order is a, d, b, c, h, v.
        tk::Matrix m{matrix[0], matrix[2], matrix[3], matrix[1], matrix[4], matrix[5]};
        tk::Rect box = clip ? tk::Rect{clip[0], clip[1], clip[2], clip[3]} : context->clipBox;
        rasterize(*context, tk::PixelBuffer{buffer, size[0], size[1], stride}, m, box);
        return PDF_RENDER_DONE;
    });
}

QV_API int32_t PdfToBmpBufferOldStyle(PdfBmpBuffer* context, uint8_t* buffer, int32_t pageWidth, int32_t pageHeight,
                                      int32_t bitmapWidth, int32_t bitmapHeight, int32_t stride, double xOffset,
                                      double yOffset, int32_t rotation, double zoom, int32_t cropClip,
                                      const int32_t* clipRect) noexcept
{
    if (!context)
        return PDF_RENDER_FAILED;
    return guarded<int32_t>(PDF_RENDER_FAILED, [&] {
        tk::PixelBuffer target{buffer, bitmapWidth, bitmapHeight, stride};
        tk::checkPixelBuffer(target);
        tk::Matrix m =
            qv::core::tileMatrix(rotation, pageWidth, pageHeight, bitmapWidth, bitmapHeight, xOffset, yOffset, zoom);
        tk::Rect clip = qv::core::tileClip(context->page, cropClip != 0, clipRect);
        // A tile that failed part-way still shows what was drawn: the caller
        // carries on with its other tiles.
        qv::core::guardedVoid([&] { rasterize(*context, target, m, clip); });
        return PDF_RENDER_DONE;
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
