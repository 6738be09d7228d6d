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
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench = kestrova::bench;

namespace {

// A page of a book: a heading and 48 lines of body text set with TJ kerning,
// as typesetters write it, and a page number.
std::string pageContent(int page)
{
    std::string c =
        "BT /F1 16 Tf 72 740 Td (Chapter " + std::to_string(page) + ") Tj ET\nBT /F2 10 Tf 12.5 TL 72 710 Td\n";
    bench::Words words(static_cast<unsigned>(page));
    for (int line = 0; line < 48; ++line) {
        c += "[(";
        for (int w = 0; w < 11; ++w) {
            c += words.next();
            c += w % 3 == 2 ? ") -250 (" : " ";
        }
        c += ")] TJ T*\n";
    }
    return c + "ET\nBT /F1 9 Tf 300 40 Td (" + std::to_string(page) + ") Tj ET\n";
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
                                  &result, nullptr, 0, -1, 1, 1) != PDF_CONVERT_DONE)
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

void benchmark(const std::string& file, int runs)
{
    Totals totals;
    const double ours = bench::bestOf(runs, [&] { totals = convertAll(file); });
    const double pdftotext = bench::bestPeerTime({"pdftotext", "-q", file, "/dev/null"}, runs);
    const double stext = bench::bestPeerTime({"mutool", "draw", "-q", "-F", "stext", "-o", "/dev/null", file}, runs);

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
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "engine initialisation failed\n");
        return 1;
    }
    std::vector<std::string> files(argv + 1, argv + argc);
    std::string generated;
    if (files.empty()) {
        generated = bench::generatedDocumentPath("kestrova-conversion-bench");
        bench::writeTextDocument(generated, bench::pagesOf(1000, pageContent),
                                 {.headingFont = "Helvetica-Bold", .headingWinAnsi = true});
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
