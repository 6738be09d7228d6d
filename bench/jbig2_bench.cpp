// Encodes bilevel page scans with the engine's JBIG2 encoder (lossless
// generic region, arithmetic coding) and with CCITT Group 4 (MuPDF's
// encoder), and prints the size and time of each page and their ratios.
//
//   jbig2_bench [file.pdf]      without a file: six generated text pages
//                               (body text, columns, small print, a table,
//                               a letter, headings)
//
// Each page is rendered at 300 dpi in gray by MuPDF and thresholded at 50 %:
// the bilevel picture a scanner gives for a printed page. Times are the best
// of several runs; throughput is in millions of pixels a second. Every JBIG2
// stream is decoded again by MuPDF and compared with the page, so a figure
// never comes from a wrong encoding.
#include "toolkit/document.h"
#include "toolkit/jbig2_encoder.h"
#include "toolkit/private/mupdf_call.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;

namespace {

// Each page becomes one Scan, made from a PDF given on the command line or from content streams
// assembled in memory. Both encoders read that same Scan, so their sizes and times describe
// identical pixels, and the JBIG2 result is then decoded and compared with it. MuPDF calls made
// here run inside tk::call, which supplies the context. The toolkit has to be initialised before
// the first document exists, and the document has to be gone before the toolkit is terminated.
constexpr double kDpi = 300;
constexpr int kRuns = 5;

// These go unescaped into PDF strings in parentheses, so a word added here must hold no
// parenthesis or backslash.
const char* kWords[] = {"the",    "quarterly", "report",    "shows",     "revenue",   "growth",     "across",
                        "all",    "regions",   "while",     "operating", "costs",     "remained",   "stable",
                        "and",    "customer",  "retention", "improved",  "in",        "particular", "orders",
                        "from",   "northern",  "markets",   "exceeded",  "forecasts", "by",         "a",
                        "margin", "of",        "nearly",    "twelve",    "percent",   "despite",    "delays"};

// The seed is taken by reference and moves on with each word, so the next call continues the
// sequence instead of repeating it. The same starting seed gives the same words.
std::string words(unsigned& seed, int count)
{
    std::string out;
    for (int w = 0; w < count; ++w) {
        seed = seed * 1103515245u + 12345u;
        if (w)
            out += ' ';
        // The upper bits choose the word because the low bits of such a generator repeat after
        // very few steps.
        out += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
    }
    return out;
}

// Lines of text from `top` down, `size` points on `leading`, in one column.
std::string column(unsigned& seed, const char* font, double size, double leading, double x, double top, double bottom,
                   int wordsPerLine)
{
    std::string c = "BT ";
    c += font;
    c += " " + std::to_string(size) + " Tf " + std::to_string(leading) + " TL ";
    c += std::to_string(x) + " " + std::to_string(top) + " Td\n";
    // y follows the baseline that T* moves down by the leading. From 700 to 72 on a leading of 13
    // this gives 49 lines, the last at 76; a line exactly at `bottom` is not written.
    for (double y = top; y > bottom; y -= leading) {
        c += '(';
        c += words(seed, wordsPerLine);
        c += ") Tj T*\n";
    }
    c += "ET\n";
    return c;
}

std::vector<std::string> pageContents()
{
    std::vector<std::string> pages;
    // One seed runs through all the pages, so a change in how many words one page draws also
    // changes the text of the pages after it.
    unsigned seed = 17;
    // Body text, one column.
    pages.push_back("BT /F2 16 Tf 72 730 Td (Annual review) Tj ET\n" + column(seed, "/F2", 10.5, 13, 72, 700, 72, 13));
    // Two columns under a heading.
    pages.push_back("BT /F1 20 Tf 72 730 Td (Results by region) Tj ET\n" + column(seed, "/F1", 9, 11, 72, 700, 72, 7) +
                    column(seed, "/F1", 9, 11, 320, 700, 72, 7));
    // Small print.
    pages.push_back(column(seed, "/F2", 6.5, 8, 54, 750, 40, 24));
    // A table: ruled cells with figures.
    {
        std::string c = "0 G 0.6 w\n";
        // 31 horizontal rules from y 700 down to 100 and 7 vertical ones from x 60 to 552 enclose
        // 30 rows of 6 cells, each 82 by 20 points.
        for (int row = 0; row <= 30; ++row)
            c += "60 " + std::to_string(700 - row * 20) + " m 552 " + std::to_string(700 - row * 20) + " l S\n";
        for (int col = 0; col <= 6; ++col)
            c += std::to_string(60 + col * 82) + " 700 m " + std::to_string(60 + col * 82) + " 100 l S\n";
        c += "BT /F1 9 Tf\n";
        for (int row = 0; row < 30; ++row)
            for (int col = 0; col < 6; ++col) {
                seed = seed * 1103515245u + 12345u;
                // Tm sets an absolute position, so a cell does not depend on the width of the
                // figure before it. The text starts 6 points right of the cell's left rule and 6
                // above its lower one: 686 against 680 in the first row.
                c += "1 0 0 1 " + std::to_string(66 + col * 82) + " " + std::to_string(686 - row * 20) + " Tm (" +
                     std::to_string((seed >> 12) % 100000) + "." + std::to_string((seed >> 8) % 100) + ") Tj\n";
            }
        pages.push_back(c + "ET\n");
    }
    // A letter: little ink on the page.
    {
        std::string c = "BT /F2 11 Tf 14 TL 72 720 Td (Dear customer,) Tj T* T*\n";
        for (int count : {12, 12, 9}) {
            c += '(';
            c += words(seed, count);
            c += ") Tj T*\n";
        }
        c += "T* (Yours sincerely) Tj ET\n";
        pages.push_back(c);
    }
    // Headings in large type.
    {
        std::string c;
        for (int k = 0; k < 8; ++k) {
            // Every heading has its own BT and ET, which resets the text position, so Td counts
            // from the page origin. Sizes run from 24 to 38 points and baselines from 720 down to
            // 125.
            c += "BT /F1 " + std::to_string(24 + k * 2) + " Tf 60 " + std::to_string(720 - k * 85) + " Td (";
            c += words(seed, 3);
            c += ") Tj ET\n";
        }
        pages.push_back(c);
    }
    return pages;
}

// A generated document of the text pages, in memory.
tk::Document generate()
{
    // The strings are built before fz_try is entered: a MuPDF error leaves that block by longjmp,
    // which runs no C++ destructors.
    const std::vector<std::string> texts = pageContents();
    const std::string* text = texts.data();
    const int pages = static_cast<int>(texts.size());
    pdf_document* made = tk::call([&](fz_context* c) {
        pdf_document* doc = pdf_create_document(c);
        fz_font* font = nullptr;
        fz_buffer* contents = nullptr;
        pdf_obj* resources = nullptr;
        // fz_var keeps the values assigned inside fz_try valid after a longjmp, so the cleanup
        // sees the current pointers. `doc` is set before the block and not changed in it, so it
        // needs none.
        fz_var(font);
        fz_var(contents);
        fz_var(resources);
        fz_try(c)
        {
            font = fz_new_font_from_file(c, nullptr, "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                         0, 0);
            pdf_obj* serif = pdf_add_simple_font(c, doc, font, PDF_SIMPLE_ENCODING_LATIN);
            // F1 is only named, with no font program in the document, while F2 is built from the
            // loaded font file.
            pdf_obj* helv = pdf_add_new_dict(c, doc, 4);
            pdf_dict_put(c, helv, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(c, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(c, helv, PDF_NAME(BaseFont), "Helvetica");
            resources = pdf_new_dict(c, doc, 1);
            pdf_obj* fonts = pdf_dict_put_dict(c, resources, PDF_NAME(Font), 2);
            pdf_dict_puts(c, fonts, "F1", helv);
            pdf_dict_puts(c, fonts, "F2", serif);
            for (int n = 0; n < pages; ++n) {
                contents = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text[n].data()),
                                                          text[n].size());
                pdf_obj* page = pdf_add_page(c, doc, fz_make_rect(0, 0, 612, 792), 0, resources, contents);
                // Position -1 appends, which keeps the pages in the order of `texts`.
                pdf_insert_page(c, doc, -1, page);
                pdf_drop_obj(c, page);
                fz_drop_buffer(c, contents);
                // Without this, an error while the next buffer is made would have the cleanup drop
                // the old one a second time. Dropping null does nothing.
                contents = nullptr;
            }
        }
        fz_always(c)
        {
            pdf_drop_obj(c, resources);
            fz_drop_buffer(c, contents);
            fz_drop_font(c, font);
        }
        fz_catch(c)
        {
            // The document is dropped only on failure; on success it is returned still open for
            // adopt below.
            pdf_drop_document(c, doc);
            fz_rethrow(c);
        }
        return doc;
    });
    return tk::Document::adopt(made);
}

// A page as a 300 dpi bilevel scan: rows of 1-bit samples, 0 black.
struct Scan {
    int width = 0;
    int height = 0;
    // Bytes in a row, rounded up to a whole byte: a width of 2550 pixels takes 319 bytes and
    // leaves 2 bits unused.
    size_t stride = 0;
    std::vector<uint8_t> bits;
    // Kept as a fraction from 0 to 1 and multiplied by 100 when printed.
    double ink = 0; // share of black pixels
};

// `index` counts from 0. The pixmap belongs to this function and is released before it returns,
// since the samples have been packed into the Scan by then.
Scan scan(const tk::Document& doc, int index)
{
    pdf_document* d = doc.raw();
    fz_pixmap* pix = tk::call([&](fz_context* c) {
        return fz_new_pixmap_from_page_number(c, &d->super, index, fz_scale(kDpi / 72, kDpi / 72), fz_device_gray(c),
                                              0);
    });
    Scan s;
    s.width = pix->w;
    s.height = pix->h;
    s.stride = (static_cast<size_t>(s.width) + 7) / 8;
    // Everything starts white and only black pixels clear a bit. The unused bits at the end of a
    // row therefore stay 1, which matters because decodesBack compares whole bytes.
    s.bits.assign(s.stride * s.height, 0xFF);
    size_t black = 0;
    for (int y = 0; y < s.height; ++y) {
        // Rows are found through the pixmap's own stride, which need not equal its width.
        const unsigned char* row = pix->samples + static_cast<size_t>(y) * pix->stride;
        for (int x = 0; x < s.width; ++x)
            if (row[x] < 128) {
                // The leftmost pixel is the highest bit. For x = 10 the mask 0x80 >> 2 is 0x20, so
                // byte 1 is ANDed with 0xDF.
                s.bits[y * s.stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
                ++black;
            }
    }
    s.ink = double(black) / (double(s.width) * s.height);
    tk::call([&](fz_context* c) { fz_drop_pixmap(c, pix); });
    return s;
}

// Other work on the machine can only add time, so the minimum is the steadiest figure. What `run`
// stores outside itself is left from the last call.
template <class F>
double bestOf(F&& run)
{
    double best = 1e300;
    for (int k = 0; k < kRuns; ++k) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The call gets a width but no stride, so it relies on rows packed to the next whole byte, as scan
// makes them. Creating and dropping the output buffer is part of the measured time.
size_t g4Size(const Scan& s)
{
    const unsigned char* data = s.bits.data();
    fz_buffer* out = tk::call([&](fz_context* c) { return fz_compress_ccitt_fax_g4(c, data, s.width, s.height); });
    const size_t size = out->len;
    tk::call([&](fz_context* c) { fz_drop_buffer(c, out); });
    return size;
}

// Decodes a JBIG2 stream as a PDF reader does and compares it with the scan.
bool decodesBack(const std::string& stream, const Scan& s)
{
    std::vector<uint8_t> decoded(s.bits.size());
    const auto* in = reinterpret_cast<const unsigned char*>(stream.data());
    const size_t inSize = stream.size();
    uint8_t* out = decoded.data();
    const size_t outSize = decoded.size();
    const size_t read = tk::call([&](fz_context* c) {
        fz_stream* source = fz_open_memory(c, in, inSize);
        fz_stream* filter = nullptr;
        size_t n = 0;
        fz_var(filter);
        fz_try(c)
        {
            // The null means there are no shared global segments, so the stream has to be complete
            // by itself. The 1 selects the form embedded in PDF, which has no JBIG2 file header.
            filter = fz_open_jbig2d(c, source, nullptr, 1);
            n = fz_read(c, filter, out, outSize);
        }
        fz_always(c)
        {
            fz_drop_stream(c, filter);
            fz_drop_stream(c, source);
        }
        // A decoder error is passed on as an error and does not come back as false.
        fz_catch(c) fz_rethrow(c);
        return n;
    });
    // A stream that ends early fails on the length, and a single differing bit fails the
    // comparison, padding bits included.
    return read == outSize && decoded == s.bits;
}

} // namespace

int main(int argc, char** argv)
{
    if (!tk::initialise()) {
        std::fprintf(stderr, "the toolkit did not start\n");
        return 1;
    }
    // 0 when every page decodes back, 2 when at least one does not. A mismatch is reported and the
    // remaining pages are still measured.
    int status = 0;
    {
        // The inner block destroys the document before tk::terminate runs.
        tk::Document doc = argc > 1 ? tk::Document::openFile(std::string(argv[1])) : generate();
        const int pages = doc.pageCount();
        std::printf("JBIG2 (generic region, arithmetic) beside CCITT G4, %d pages at %.0f dpi, best of %d runs\n\n",
                    pages, kDpi, kRuns);
        std::printf("%4s %11s %6s %10s %10s %7s %9s %9s %9s %8s\n", "page", "pixels", "ink", "JBIG2 B", "G4 B", "J/G4",
                    "JBIG2 ms", "G4 ms", "J/G4 t", "JBIG2 Mpx/s");
        double totalPixels = 0, totalJ = 0, totalG = 0, timeJ = 0, timeG = 0;
        bool everySmaller = true;
        double slowest = 1e300;
        for (int n = 0; n < pages; ++n) {
            // Rendering happens outside the timed calls, so neither encoder's figure includes it.
            const Scan s = scan(doc, n);
            std::string stream;
            const double tJ = bestOf(
                [&] { stream = tk::encodeJbig2(s.bits.data(), s.stride, uint32_t(s.width), uint32_t(s.height)); });
            size_t g4 = 0;
            const double tG = bestOf([&] { g4 = g4Size(s); });
            if (!decodesBack(stream, s)) {
                std::printf("page %d: the JBIG2 stream does not decode to the page\n", n + 1);
                status = 2;
            }
            const double pixels = double(s.width) * s.height;
            // Millions of pixels a second: a 2550 x 3300 page has 8.415 million, so 0.1 s gives
            // 84.15.
            const double rate = pixels / 1e6 / tJ;
            std::printf("%4d %5dx%-5d %5.1f%% %10zu %10zu %7.3f %9.2f %9.2f %9.2f %8.1f\n", n + 1, s.width, s.height,
                        100 * s.ink, stream.size(), g4, double(stream.size()) / double(g4), tJ * 1e3, tG * 1e3, tJ / tG,
                        rate);
            // The closing ratios come from these sums, so large or slow pages weigh more than they
            // would in an average of the page ratios.
            totalPixels += pixels;
            totalJ += double(stream.size());
            totalG += double(g4);
            timeJ += tJ;
            timeG += tG;
            // Strictly smaller: one page of equal size turns the final answer to no.
            everySmaller = everySmaller && stream.size() < g4;
            slowest = std::min(slowest, rate);
        }
        std::printf("\nall pages: JBIG2 %.0f B, G4 %.0f B, size ratio %.3f; JBIG2 %.1f ms, G4 %.1f ms, time ratio "
                    "%.2f\n",
                    totalJ, totalG, totalJ / totalG, timeJ * 1e3, timeG * 1e3, timeJ / timeG);
        // The goal is only printed beside the result; missing it leaves the exit status as it is.
        std::printf("JBIG2 throughput %.1f Mpx/s overall, %.1f Mpx/s on the slowest page (goal: 20)\n",
                    totalPixels / 1e6 / timeJ, slowest);
        std::printf("JBIG2 smaller than G4 on every page: %s\n", everySmaller ? "yes" : "no");
    }
    tk::terminate();
    return status;
}
