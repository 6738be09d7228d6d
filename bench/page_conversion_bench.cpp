// Converts every page of a document into the page model the reader's way
// (Pdf2PowerDocPageRange one page at a time, annotations and fields on, the
// page freed again) and compares the time in the same run with the two text
// extractions of the same file: Poppler's `pdftotext` and MuPDF's structured
// text, `mutool draw -F stext`. A ratio above 1 means the engine is faster.
//
//   page_conversion_bench [file.pdf ...]   without files: a generated 1,000-page
//                                          text document, and the corpus file
//                                          with images when the corpus is there
#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "toolkit/context.h"
#include "toolkit/private/mupdf_call.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tk = qv::toolkit;

namespace {

const char* kWords[] = {"lorem",  "ipsum",  "dolor",  "sit",     "amet",        "consectetur", "adipiscing",
                        "elit",   "sed",    "do",     "eiusmod", "tempor",      "incididunt",  "ut",
                        "labore", "et",     "dolore", "magna",   "aliqua",      "enim",        "ad",
                        "minim",  "veniam", "quis",   "nostrud", "exercitation"};

// A page of a book: a heading and 48 lines of body text set with TJ kerning,
// as typesetters write it, and a page number.
std::string pageContent(int page)
{
    std::string c =
        "BT /F1 16 Tf 72 740 Td (Chapter " + std::to_string(page) + ") Tj ET\nBT /F2 10 Tf 12.5 TL 72 710 Td\n";
    unsigned seed = static_cast<unsigned>(page) * 2654435761u;
    for (int line = 0; line < 48; ++line) {
        c += "[(";
        for (int w = 0; w < 11; ++w) {
            seed = seed * 1103515245u + 12345u;
            c += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
            c += w % 3 == 2 ? ") -250 (" : " ";
        }
        c += ")] TJ T*\n";
    }
    return c + "ET\nBT /F1 9 Tf 300 40 Td (" + std::to_string(page) + ") Tj ET\n";
}

void generate(const std::string& path, int pages)
{
    std::vector<std::string> texts;
    for (int n = 1; n <= pages; ++n)
        texts.push_back(pageContent(n));
    const std::string* text = texts.data();
    const char* out = path.c_str();
    tk::call([&](fz_context* c) {
        pdf_document* doc = pdf_create_document(c);
        fz_font* font = nullptr;
        fz_buffer* contents = nullptr;
        fz_var(font);
        fz_var(contents);
        fz_try(c)
        {
            font = fz_new_font_from_file(c, nullptr, "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                         0, 0);
            pdf_obj* serif = pdf_add_simple_font(c, doc, font, PDF_SIMPLE_ENCODING_LATIN);
            pdf_obj* helv = pdf_add_new_dict(c, doc, 4);
            pdf_dict_put(c, helv, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(c, helv, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(c, helv, PDF_NAME(BaseFont), "Helvetica-Bold");
            pdf_dict_put(c, helv, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            pdf_obj* resources = pdf_add_new_dict(c, doc, 1);
            pdf_obj* fonts = pdf_dict_put_dict(c, resources, PDF_NAME(Font), 2);
            pdf_dict_puts(c, fonts, "F1", helv);
            pdf_dict_puts(c, fonts, "F2", serif);
            for (int n = 0; n < pages; ++n) {
                contents = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text[n].data()),
                                                          text[n].size());
                pdf_obj* page = pdf_add_page(c, doc, fz_make_rect(0, 0, 612, 792), 0, resources, contents);
                pdf_insert_page(c, doc, -1, page);
                pdf_drop_obj(c, page);
                fz_drop_buffer(c, contents);
                contents = nullptr;
            }
            pdf_write_options opts = pdf_default_write_options;
            opts.do_compress = 1;
            pdf_save_document(c, doc, out, &opts);
        }
        fz_always(c)
        {
            fz_drop_buffer(c, contents);
            fz_drop_font(c, font);
            pdf_drop_document(c, doc);
        }
        fz_catch(c) fz_rethrow(c);
    });
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Totals {
    int pages = 0;
    long runs = 0;
    long characters = 0;
    bool failed = false;
};

// Opens the file and converts every page as the reader's build thread does.
Totals convertAll(const std::string& path)
{
    Totals t;
    std::u16string wide(path.begin(), path.end());
    PdfDocHandle handle{};
    PowerDoc model{};
    if (PdfDocInit(&handle, wide.c_str(), 0, nullptr, 1) != 1) {
        t.failed = true;
        return t;
    }
    PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
    t.pages = PdfDocGetPageCount(&handle);
    std::vector<PowerDocPageInfo> infos(static_cast<size_t>(std::max(t.pages, 1)));
    Pdf2PowerDocPageRangeInfo(&handle, 1, t.pages, 1, 1, infos.data());
    for (int p = 1; p <= t.pages; ++p) {
        int32_t result = 0;
        if (Pdf2PowerDocPageRange(&handle, &model, static_cast<uint32_t>(p), static_cast<uint32_t>(p), 1, 1, nullptr,
                                  &result, nullptr, 0, -1, 1, 1) != 1)
            t.failed = true;
        for (const PowerDocTextRun* r = model.pages[model.pageCount - 1].textRunHead; r; r = r->next) {
            ++t.runs;
            t.characters += r->charCount;
        }
        PowerDocClearPages(&model);
    }
    PowerDocFree(&model);
    PdfDocFree(&handle);
    return t;
}

// The best time of `runs` runs of a command; 0 when it cannot be run.
double bestOf(const std::string& command, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        best = std::min(best, seconds(start));
    }
    return best;
}

void benchmark(const std::string& file, int runs)
{
    double ours = 1e9;
    Totals totals;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        totals = convertAll(file);
        ours = std::min(ours, seconds(start));
    }
    const double pdftotext = bestOf("pdftotext -q '" + file + "' /dev/null >/dev/null 2>&1", runs);
    const double stext = bestOf("mutool draw -q -F stext -o /dev/null '" + file + "' >/dev/null 2>&1", runs);

    std::printf("file: %s\n", file.c_str());
    std::printf("pages %d, runs %ld, characters %ld%s\n", totals.pages, totals.runs, totals.characters,
                totals.failed ? " (some pages failed)" : "");
    std::printf("  page conversion:        %7.3f s  %8.1f pages/s (best of %d)\n", ours, totals.pages / ours, runs);
    if (pdftotext > 0)
        std::printf("  pdftotext:              %7.3f s  ratio %.2f\n", pdftotext, pdftotext / ours);
    else
        std::printf("  pdftotext:              not available (poppler-utils)\n");
    if (stext > 0)
        std::printf("  mutool draw -F stext:   %7.3f s  ratio %.2f\n", stext, stext / ours);
    else
        std::printf("  mutool draw -F stext:   not available (mupdf-tools)\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (PdfInit() != 1) {
        std::fprintf(stderr, "engine initialisation failed\n");
        return 1;
    }
    std::vector<std::string> files(argv + 1, argv + argc);
    std::string generated;
    if (files.empty()) {
        generated = (std::filesystem::temp_directory_path() / "kestrova-conversion-bench.pdf").string();
        generate(generated, 1000);
        files.push_back(generated);
        // A real document with images; the shared corpus lies beside the project.
        const std::filesystem::path corpus =
            std::filesystem::path(KESTROVA_SOURCE_DIR) / "../shared/corpus/qpdf/qpdf__qtest__qpdf__image-streams.pdf";
        if (std::filesystem::exists(corpus))
            files.push_back(std::filesystem::canonical(corpus).string());
    }
    for (const std::string& file : files)
        benchmark(file, 5);
    if (!generated.empty())
        std::filesystem::remove(generated);
    PdfTerminate();
    return 0;
}
