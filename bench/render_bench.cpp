// Renders every page of a long document at 150 dpi through the engine's
// exports, once as whole pages (Pdf2BMP) and once as the reader's 256 x 256
// tiles (PdfToBmpBufferOldStyle), and compares the throughput with MuPDF's own
// renderer, `mutool draw -r 150`, on the same file in the same run. The
// reader draws each row of tiles it needs in one call and cuts the row into
// its tiles; the same tiles are also drawn one call each, and a third time the
// reader's way with a page converted through the same handle after every row
// of tiles. The render thread converts a page it must build or refresh itself
// that way (the reader's text index is built on the build thread, through a
// handle of its own): the tiles keep their recordings; the conversions' own
// time is not counted, what they leave in the processor's caches is.
//
// Times are CPU time (user and system), the best of seven runs: the machine's
// other work changes them much less than it changes wall time. The engine and
// mutool run on one processor, the one the benchmark starts on.
//
//   render_bench [file.pdf]     without a file: a generated 120-page document
//                               of text, vector graphics and an image per page
#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"
#include "toolkit/document.h"
#include "toolkit/loaded_page.h"
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
namespace bench = kestrova::bench;

namespace {

constexpr double kDpi = 150;
constexpr int kTile = 256;

// A page as the reader shows it: pixel size at the zoom, turned by its rotation.
struct Shown {
    int width, height, rotation;
};

std::vector<Shown> shownPages(const std::string& path, double zoom)
{
    std::vector<Shown> pages;
    tk::Document doc = tk::Document::openFile(path);
    for (int n = 1; n <= doc.pageCount(); ++n) {
        tk::LoadedPage page = tk::LoadedPage::load(doc, n);
        tk::Rect box = page.cropBox();
        int rotation = page.rotation();
        bool sideways = rotation == 90 || rotation == 270;
        double w = sideways ? box.height() : box.width();
        double h = sideways ? box.width() : box.height();
        pages.push_back({static_cast<int>(std::lround(w * zoom)), static_cast<int>(std::lround(h * zoom)), rotation});
    }
    return pages;
}

double wholePages(PdfDocHandle* handle, const std::vector<Shown>& pages, double zoom)
{
    std::vector<uint8_t> buffer;
    const double start = bench::processCpuSeconds();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Shown& p = pages[i];
        buffer.assign(static_cast<size_t>(p.width) * p.height * 4, 0xFF);
        int r = Pdf2BMP(handle, static_cast<int>(i + 1), buffer.data(), p.width, p.height, p.width, p.height,
                        4 * p.width, 0, 0, p.rotation, zoom, 1, 1, 1, 0, 1, 1, nullptr);
        if (r != 1)
            std::fprintf(stderr, "page %zu: Pdf2BMP gave %d\n", i + 1, r);
    }
    return bench::processCpuSeconds() - start;
}

// Pages converted one at a time through the render thread's handle, in page
// order, round again after the last: what the render thread does for a page it
// must build or refresh itself.
class PageConversions {
public:
    PageConversions(PdfDocHandle* handle, int pageCount) : handle_(handle), pageCount_(pageCount)
    {
        PowerDocCreate(&model_, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
    }
    ~PageConversions() { PowerDocFree(&model_); }
    PageConversions(const PageConversions&) = delete;
    PageConversions& operator=(const PageConversions&) = delete;

    void convertNextPage()
    {
        const auto page = static_cast<uint32_t>(next_ + 1);
        next_ = (next_ + 1) % pageCount_;
        int32_t result = 0;
        Pdf2PowerDocPageRange(handle_, &model_, page, page, 1, 1, nullptr, &result, nullptr, 0, -1, 1, 1);
        PowerDocClearPages(&model_);
    }

private:
    PdfDocHandle* handle_;
    int pageCount_;
    int next_ = 0;
    PowerDoc model_{};
};

enum class Calls { PerRow, PerTile };

// The render thread's way: one context per page, white top-down rows of
// tiles, one call a row (Calls::PerRow), or one call a tile (Calls::PerTile);
// with `conversions`, a page converted after every row of tiles.
double tiledPages(PdfDocHandle* handle, const std::vector<Shown>& pages, double zoom, Calls calls,
                  PageConversions* conversions = nullptr)
{
    std::vector<uint8_t> bitmap;
    double start = bench::processCpuSeconds();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Shown& p = pages[i];
        PdfBmpBuffer* context = nullptr;
        PdfToBmpBufferInit(handle->document, static_cast<int>(i + 1), &context, 1, 1, 1, 1, 0, 0.0);
        if (!context) {
            std::fprintf(stderr, "page %zu: no context\n", i + 1);
            continue;
        }
        const int step = calls == Calls::PerRow ? p.width : kTile;
        for (int top = 0; top < p.height; top += kTile) {
            for (int left = 0; left < p.width; left += step) {
                int w = std::min(step, p.width - left);
                int h = std::min(kTile, p.height - top);
                bitmap.assign(static_cast<size_t>(w) * h * 4, 0xFF);
                PdfToBmpBufferOldStyle(context, bitmap.data(), p.width, p.height, w, h, 4 * w, left, top, p.rotation,
                                       zoom, 1, nullptr);
            }
            if (conversions) {
                // The conversion's time is not the tiles'.
                const double before = bench::processCpuSeconds();
                conversions->convertNextPage();
                start += bench::processCpuSeconds() - before;
            }
        }
        PdfToBmpBufferFree(&context);
    }
    return bench::processCpuSeconds() - start;
}

// The same tiles drawn by MuPDF alone, each a run of the page into a white
// 256 x 256 pixmap: what the engine's tiles cost without the engine.
double mupdfTiles(const std::string& path, const std::vector<Shown>& pages, double zoom)
{
    tk::Document doc = tk::Document::openFile(path);
    pdf_document* d = doc.raw();
    const double start = bench::processCpuSeconds();
    for (size_t i = 0; i < pages.size(); ++i) {
        const Shown& p = pages[i];
        int index = static_cast<int>(i);
        tk::call([&](fz_context* c) {
            fz_page* page = fz_load_page(c, &d->super, index);
            fz_pixmap* pix = nullptr;
            fz_device* dev = nullptr;
            fz_var(pix);
            fz_var(dev);
            fz_try(c)
            {
                for (int top = 0; top < p.height; top += kTile) {
                    for (int left = 0; left < p.width; left += kTile) {
                        int w = std::min(kTile, p.width - left);
                        int h = std::min(kTile, p.height - top);
                        pix = fz_new_pixmap(c, fz_device_bgr(c), w, h, nullptr, 1);
                        fz_clear_pixmap_with_value(c, pix, 0xFF);
                        dev = fz_new_draw_device(c, fz_identity, pix);
                        fz_matrix ctm = fz_concat(fz_scale(zoom, zoom), fz_translate(-left, -top));
                        fz_run_page(c, page, dev, ctm, nullptr);
                        fz_close_device(c, dev);
                        fz_drop_device(c, dev);
                        dev = nullptr;
                        fz_drop_pixmap(c, pix);
                        pix = nullptr;
                    }
                }
            }
            fz_always(c)
            {
                fz_drop_device(c, dev);
                fz_drop_pixmap(c, pix);
                fz_drop_page(c, page);
            }
            fz_catch(c) fz_rethrow(c);
        });
    }
    return bench::processCpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv)
{
    bench::stayOnThisProcessor();
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "the engine could not be initialised\n");
        return 1;
    }
    std::string file;
    std::string generated;
    if (argc > 1) {
        file = argv[1];
    } else {
        generated = bench::generatedDocumentPath("kestrova-render-bench");
        bench::writeTextDocument(generated, bench::pagesOf(120, bench::reportPage), {.picture = true});
        file = generated;
    }
    const double zoom = kDpi / 72;
    std::vector<Shown> pages = shownPages(file, zoom);

    std::u16string path(file.begin(), file.end());
    PdfDocHandle handle{};
    if (PdfDocInit(&handle, path.c_str(), 0, nullptr, 1) != 1) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    const int runs = 7;
    double whole = 1e9, tiled = 1e9, perTile = 1e9, converting = 1e9, rawTiles = 1e9, mutool = 1e9;
    PageConversions conversions(&handle, static_cast<int>(pages.size()));
    for (int i = 0; i < runs; ++i) {
        whole = std::min(whole, wholePages(&handle, pages, zoom));
        tiled = std::min(tiled, tiledPages(&handle, pages, zoom, Calls::PerRow));
        perTile = std::min(perTile, tiledPages(&handle, pages, zoom, Calls::PerTile));
        converting = std::min(converting, tiledPages(&handle, pages, zoom, Calls::PerRow, &conversions));
        rawTiles = std::min(rawTiles, mupdfTiles(file, pages, zoom));
        // Interleaved with the engine's runs, so that both meet the same load.
        mutool = std::min(mutool,
                          bench::bestPeerTime({"mutool", "draw", "-q", "-r", "150", file}, 1, {}, bench::Measure::Cpu));
    }
    PdfDocFree(&handle);

    std::printf("file: %s, %zu pages at %.0f dpi (CPU time, best of %d)\n", file.c_str(), pages.size(), kDpi, runs);
    std::printf("Pdf2BMP whole pages:              %7.3f s  %6.1f pages/s\n", whole, pages.size() / whole);
    std::printf("PdfToBmpBufferOldStyle 256 tiles: %7.3f s  %6.1f pages/s (a row a call, as the reader draws)\n", tiled,
                pages.size() / tiled);
    std::printf("  one call a tile:                %7.3f s  %6.1f pages/s\n", perTile, pages.size() / perTile);
    std::printf("  a row a call, pages converted:  %7.3f s  %6.1f pages/s (a page between rows)\n", converting,
                pages.size() / converting);
    std::printf("MuPDF alone, the same tiles:      %7.3f s  %6.1f pages/s\n", rawTiles, pages.size() / rawTiles);
    if (mutool > 0) {
        std::printf("mutool draw -r 150 (process):     %7.3f s  %6.1f pages/s\n", mutool, pages.size() / mutool);
        std::printf("throughput ratio (engine / mutool): whole pages %.2f, tiles %.2f, tiles between conversions %.2f, "
                    "one call a tile %.2f\n",
                    mutool / whole, mutool / tiled, mutool / converting, mutool / perTile);
    } else {
        std::printf("mutool not available\n");
    }
    std::printf("tiles, one call each: engine / MuPDF alone %.2f\n", rawTiles / perTile);
    if (!generated.empty())
        std::filesystem::remove(generated);
    PdfTerminate();
    return 0;
}
