#include "toolkit/pixel_drawing.h"

#include "toolkit/private/mupdf_call.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace qv::toolkit {
namespace {

fz_matrix toFz(const Matrix& m)
{
    return fz_make_matrix(static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                          static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f));
}

// Everything MuPDF needs, as plain values, for the one fz_try block.
struct Job {
    pdf_page* page;
    fz_display_list* list; // played instead of running the page when set
    unsigned char* base;   // MuPDF's first row
    int width, height, stride;
    fz_matrix toMuPdf; // user space -> MuPDF's pixel space
    fz_irect area;     // in MuPDF's rows
    int annotations, smoothing, antiAliasing, caching;
    const char* usage;
    float gamma;
};

void run(fz_context* c, const Job& job)
{
    fz_pixmap* pix = nullptr;
    fz_pixmap* drawn = nullptr;
    fz_device* dev = nullptr;
    int textAA = fz_text_aa_level(c);
    int graphicsAA = fz_graphics_aa_level(c);
    fz_var(pix);
    fz_var(drawn);
    fz_var(dev);
    fz_try(c)
    {
        pix = fz_new_pixmap_with_data(c, fz_device_bgr(c), job.width, job.height, nullptr, 1, job.stride, job.base);
        fz_matrix ctm = job.toMuPdf;
        if (!job.list) {
            // MuPDF puts the page's own transform (rotation, y flip, crop
            // origin) in front of the matrix it is given; cancel it so that
            // the caller's matrix maps raw user space.
            fz_rect mediabox;
            fz_matrix pageCtm;
            pdf_page_transform(c, job.page, &mediabox, &pageCtm);
            ctm = fz_concat(fz_invert_matrix(pageCtm), job.toMuPdf);
        }
        fz_set_aa_level(c, job.antiAliasing ? 8 : 0);
        dev = fz_new_draw_device_with_bbox(c, fz_identity, pix, &job.area);
        int hints = 0;
        if (!job.smoothing)
            hints |= FZ_DONT_INTERPOLATE_IMAGES;
        if (!job.caching)
            hints |= FZ_NO_CACHE;
        if (hints)
            fz_enable_device_hints(c, dev, hints);
        if (job.list) {
            fz_run_display_list(c, job.list, dev, ctm, fz_rect_from_irect(job.area), nullptr);
        } else {
            pdf_run_page_contents_with_usage(c, job.page, dev, ctm, job.usage, nullptr);
            if (job.annotations) {
                pdf_run_page_annots_with_usage(c, job.page, dev, ctm, job.usage, nullptr);
                pdf_run_page_widgets_with_usage(c, job.page, dev, ctm, job.usage, nullptr);
            }
        }
        fz_close_device(c, dev);
        if (job.gamma > 0 && job.gamma != 1) {
            unsigned char* first = job.base + static_cast<ptrdiff_t>(job.area.y0) * job.stride + job.area.x0 * 4;
            drawn = fz_new_pixmap_with_data(c, fz_device_bgr(c), job.area.x1 - job.area.x0, job.area.y1 - job.area.y0,
                                            nullptr, 1, job.stride, first);
            fz_gamma_pixmap(c, drawn, job.gamma);
        }
    }
    fz_always(c)
    {
        fz_drop_device(c, dev);
        fz_drop_pixmap(c, drawn);
        fz_drop_pixmap(c, pix);
        fz_set_text_aa_level(c, textAA);
        fz_set_graphics_aa_level(c, graphicsAA);
    }
    fz_catch(c) { fz_rethrow(c); }
}

} // namespace

void checkPixelBuffer(const PixelBuffer& t)
{
    if (!t.bits)
        throw ToolkitError(ErrorKind::Generic, "no pixels");
    if (t.width <= 0 || t.height <= 0)
        throw ToolkitError(ErrorKind::Generic, "the bitmap has no area");
    int64_t rowBytes = int64_t{4} * t.width;
    int64_t stride = std::llabs(int64_t{t.stride});
    if (stride < rowBytes)
        throw ToolkitError(ErrorKind::Generic, "the rows of the bitmap overlap");
    // MuPDF addresses the rows with int strides and ptrdiff_t offsets.
    if (stride > std::numeric_limits<int>::max() / 2 ||
        static_cast<uint64_t>(stride) * static_cast<uint64_t>(t.height) >
            static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max()))
        throw ToolkitError(ErrorKind::Generic, "the bitmap is too large");
}

PixelRect coveredPixels(const Rect& r, const Matrix& toPixels, const PixelBuffer& target)
{
    PixelRect none;
    if (r.isEmpty())
        return none;
    Rect box = r.normalized().transformed(toPixels);
    if (!std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
        return none;
    // A hair of tolerance, so that a box edge computed as 611.99999 still
    // reaches the pixel column it means.
    constexpr double eps = 1e-4;
    double x0 = std::max(0.0, std::floor(box.x0 + eps));
    double y0 = std::max(0.0, std::floor(box.y0 + eps));
    double x1 = std::min(static_cast<double>(target.width), std::ceil(box.x1 - eps));
    double y1 = std::min(static_cast<double>(target.height), std::ceil(box.y1 - eps));
    if (x1 <= x0 || y1 <= y0)
        return none;
    return PixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

namespace {

// Sets the alpha of `count` pixels from `first` on to 255, a little-endian
// pixel word at a time (the caller's buffer need not be aligned for it). A
// loop of its own, over values of its own, so that the compiler makes it a
// vector loop: it touches every pixel of the area.
void makeOpaque(unsigned char* first, int count)
{
    for (int x = 0; x < count; ++x) {
        uint32_t word;
        std::memcpy(&word, first + 4 * static_cast<ptrdiff_t>(x), 4);
        word |= 0xFF000000u;
        std::memcpy(first + 4 * static_cast<ptrdiff_t>(x), &word, 4);
    }
}

// Text is recorded in pieces. MuPDF records a text object as one node,
// bounded by all its glyphs, and a tile passes over whole nodes only: a page
// set as one text object (as typesetters write pages) had every tile walk
// every glyph of the page. The recording device's text fill is wrapped so
// that each run of at most kGlyphsPerPiece glyphs of one line is a node of
// its own. MuPDF draws filled text glyph by glyph, so the pieces show
// exactly what the whole shows.
constexpr int kGlyphsPerPiece = 16;
// A glyph this many font sizes away from the one before starts a new piece
// (a new line, or a jump along the line).
constexpr float kPieceJump = 4;

using FillText = decltype(fz_device::fill_text);

// The list device's own text fill, the same for every list device.
std::atomic<FillText> listFillText{nullptr};

// A text of one span: items [first, end) of `span`, copied whole (no glyph
// shown one by one, no span grown item by item).
fz_text* pieceOf(fz_context* c, const fz_text_span* span, int first, int end)
{
    fz_text* piece = fz_new_text(c);
    fz_try(c)
    {
        fz_text_span* part = fz_malloc_struct(c, fz_text_span);
        // The piece owns the span from here on, whatever it holds yet.
        piece->head = piece->tail = part;
        part->font = fz_keep_font(c, span->font);
        part->trm = span->trm;
        part->wmode = span->wmode;
        part->bidi_level = span->bidi_level;
        part->markup_dir = span->markup_dir;
        part->language = span->language;
        part->items = fz_malloc_array(c, end - first, fz_text_item);
        part->len = part->cap = end - first;
        std::memcpy(part->items, span->items + first, sizeof(fz_text_item) * static_cast<size_t>(end - first));
    }
    fz_catch(c)
    {
        fz_drop_text(c, piece);
        fz_rethrow(c);
    }
    return piece;
}

void fillTextInPieces(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* colorspace,
                      const float* color, float alpha, fz_color_params params)
{
    const FillText fill = listFillText.load();
    fz_text* piece = nullptr;
    fz_var(piece);
    fz_try(c)
    {
        for (const fz_text_span* span = text->head; span; span = span->next) {
            const float reach = kPieceJump * fz_matrix_expansion(span->trm);
            int first = 0;
            int glyphs = 0;
            float lastX = 0, lastY = 0;
            for (int i = 0; i <= span->len; ++i) {
                // Items without a glyph of their own stay with the glyph before.
                const fz_text_item* item = i < span->len ? &span->items[i] : nullptr;
                if (item && item->gid < 0)
                    continue;
                const bool jump =
                    item && glyphs > 0 && (std::fabs(item->x - lastX) > reach || std::fabs(item->y - lastY) > reach);
                if (i > first && (!item || glyphs == kGlyphsPerPiece || jump)) {
                    piece = pieceOf(c, span, first, i);
                    fill(c, dev, piece, ctm, colorspace, color, alpha, params);
                    fz_drop_text(c, piece);
                    piece = nullptr;
                    first = i;
                    glyphs = 0;
                }
                if (item) {
                    ++glyphs;
                    lastX = item->x;
                    lastY = item->y;
                }
            }
        }
    }
    fz_always(c) { fz_drop_text(c, piece); }
    fz_catch(c) { fz_rethrow(c); }
}

// A list device that records filled text in pieces.
fz_device* newPiecewiseListDevice(fz_context* c, fz_display_list* list)
{
    fz_device* dev = fz_new_list_device(c, list);
    listFillText.store(dev->fill_text);
    dev->fill_text = fillTextInPieces;
    return dev;
}

void draw(pdf_page* page, fz_display_list* list, const PixelBuffer& target, const Matrix& toPixels, PixelRect area,
          const DrawOptions& options)
{
    checkPixelBuffer(target);
    if (!std::isfinite(options.gamma) || options.gamma < 0)
        throw ToolkitError(ErrorKind::Generic, "the gamma must be a positive number");
    area.x0 = std::max(area.x0, 0);
    area.y0 = std::max(area.y0, 0);
    area.x1 = std::min(area.x1, target.width);
    area.y1 = std::min(area.y1, target.height);
    if (area.isEmpty())
        return;

    Job job{};
    job.page = page;
    job.list = list;
    job.width = target.width;
    job.height = target.height;
    if (target.stride > 0) {
        job.base = target.bits;
        job.stride = target.stride;
        job.toMuPdf = toFz(toPixels);
        job.area = fz_irect{area.x0, area.y0, area.x1, area.y1};
    } else {
        // Bottom-up: MuPDF's first row is the bottom row.
        job.base = target.bits + static_cast<ptrdiff_t>(target.height - 1) * target.stride;
        job.stride = -target.stride;
        job.toMuPdf = toFz(toPixels * Matrix{1, 0, 0, -1, 0, static_cast<double>(target.height)});
        job.area = fz_irect{area.x0, target.height - area.y1, area.x1, target.height - area.y0};
    }
    for (int y = job.area.y0; y < job.area.y1; ++y)
        makeOpaque(job.base + static_cast<ptrdiff_t>(y) * job.stride + job.area.x0 * 4, job.area.x1 - job.area.x0);
    job.annotations = options.annotations;
    job.smoothing = options.imageSmoothing;
    job.antiAliasing = options.antiAliasing;
    job.caching = options.caching;
    job.usage = options.printUsage ? "Print" : "View";
    job.gamma = static_cast<float>(options.gamma);
    call([&](fz_context* c) { run(c, job); });
}

} // namespace

void drawPageIntoPixels(const LoadedPage& page, const PixelBuffer& target, const Matrix& toPixels, PixelRect area,
                        const DrawOptions& options)
{
    if (!page)
        throw ToolkitError(ErrorKind::Generic, "no page");
    draw(page.raw(), nullptr, target, toPixels, area, options);
}

RecordedPage& RecordedPage::operator=(RecordedPage&& other) noexcept
{
    // The recording this held goes with `other`.
    std::swap(list_, other.list_);
    return *this;
}

RecordedPage::~RecordedPage()
{
    if (!list_)
        return;
    fz_display_list* list = list_;
    list_ = nullptr;
    if (fz_context* c = ctxForRelease())
        fz_drop_display_list(c, list);
}

RecordedPage RecordedPage::record(const LoadedPage& page, const DrawOptions& options)
{
    if (!page)
        throw ToolkitError(ErrorKind::Generic, "no page");
    pdf_page* raw = page.raw();
    const char* usage = options.printUsage ? "Print" : "View";
    const int annotations = options.annotations;
    RecordedPage recorded;
    recorded.list_ = call([&](fz_context* c) -> fz_display_list* {
        fz_display_list* list = nullptr;
        fz_device* dev = nullptr;
        fz_var(list);
        fz_var(dev);
        fz_try(c)
        {
            // In user space: the page's own transform cancelled, as drawing does.
            fz_rect mediabox;
            fz_matrix pageCtm;
            pdf_page_transform(c, raw, &mediabox, &pageCtm);
            const fz_matrix ctm = fz_invert_matrix(pageCtm);
            list = fz_new_display_list(c, fz_infinite_rect);
            dev = newPiecewiseListDevice(c, list);
            pdf_run_page_contents_with_usage(c, raw, dev, ctm, usage, nullptr);
            if (annotations) {
                pdf_run_page_annots_with_usage(c, raw, dev, ctm, usage, nullptr);
                pdf_run_page_widgets_with_usage(c, raw, dev, ctm, usage, nullptr);
            }
            fz_close_device(c, dev);
        }
        fz_always(c) { fz_drop_device(c, dev); }
        fz_catch(c)
        {
            fz_drop_display_list(c, list);
            fz_rethrow(c);
        }
        return list;
    });
    return recorded;
}

void drawRecordedIntoPixels(const RecordedPage& recorded, const PixelBuffer& target, const Matrix& toPixels,
                            PixelRect area, const DrawOptions& options)
{
    if (!recorded)
        throw ToolkitError(ErrorKind::Generic, "no recorded page");
    draw(nullptr, recorded.list_, target, toPixels, area, options);
}

} // namespace qv::toolkit
