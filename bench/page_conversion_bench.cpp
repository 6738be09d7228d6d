// Converts every page of a document into the page model the reader's way
// (Pdf2PowerDocPageRange one page at a time, annotations and fields on, the
// page freed again) and compares the time in the same run with the text
// extractions of the same file: Poppler's `pdftotext`, MuPDF's text and
// structured text (`mutool draw -F txt`, `-F stext`). A ratio above 1 means
// the engine is faster.
//
// Two measures: the conversion alone, in this process, against the wall time
// of the other programs; and the whole process a user waits for
// (page_conversion_process: start, load the engine, open, convert every page,
// free), its processor time against theirs, best of 7.
//
//   page_conversion_bench [file.pdf ...]   without files: generated books of 117
//                                          and 1,000 pages, the one-page sample of
//                                          the fixtures, and, when the corpus is
//                                          there, a 43-page manual and a file of
//                                          nine pages of images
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

// A peer's figure beside ours: its time and the ratio.
void printPeer(const char* name, double peer, double ours, const char* package)
{
    if (peer > 0)
        std::printf("  %-34s %7.3f s  ratio %.2f\n", name, peer, peer / ours);
    else
        std::printf("  %-34s not available (%s)\n", name, package);
}

void benchmark(const std::string& file, int runs)
{
    Totals totals;
    const double ours = bench::bestOf(runs, [&] { totals = convertAll(file); });
    const std::vector<std::string> pdftotextRun = {"pdftotext", "-q", file, "/dev/null"};
    const std::vector<std::string> textRun = {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", file};
    const double pdftotext = bench::bestPeerTime(pdftotextRun, runs);
    const double stext = bench::bestPeerTime({"mutool", "draw", "-q", "-F", "stext", "-o", "/dev/null", file}, runs);
    constexpr int ProcessRuns = 7;
    const std::vector<double> processes =
        bench::bestProcessorTimes({{CONVERSION_PROCESS, file}, textRun, pdftotextRun}, ProcessRuns);
    const double process = processes[0], text = processes[1], poppler = processes[2];

    std::printf("file: %s\n", file.c_str());
    std::printf("pages %d, runs %ld, characters %ld%s\n", totals.pages, totals.runs, totals.characters,
                totals.failed ? " (some pages failed)" : "");
    std::printf(" the conversion alone, wall time, best of %d:\n", runs);
    std::printf("  %-34s %7.3f s  %8.1f pages/s\n", "page conversion", ours, totals.pages / ours);
    printPeer("pdftotext (process)", pdftotext, ours, "poppler-utils");
    printPeer("mutool draw -F stext (process)", stext, ours, "mupdf-tools");
    if (process == 0) {
        std::printf(" the whole process: page_conversion_process failed\n");
        return;
    }
    std::printf(" whole processes, processor time, best of %d:\n", ProcessRuns);
    std::printf("  %-34s %7.3f s\n", "page_conversion_process", process);
    printPeer("mutool draw -F txt", text, process, "mupdf-tools");
    printPeer("pdftotext", poppler, process, "poppler-utils");
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        std::printf("  machine load (1 minute): %.1f\n", load);
}

} // namespace

int main(int argc, char** argv)
{
    // This program and the peers it starts share one processor.
    bench::stayOnThisProcessor();
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "engine initialisation failed\n");
        return 1;
    }
    std::vector<std::string> files(argv + 1, argv + argc);
    std::vector<std::string> generated;
    if (files.empty()) {
        // Short files weigh the process's start most, long ones the conversion.
        for (const int pages : {117, 1000}) {
            generated.push_back(bench::generatedDocumentPath("kestrova-conversion-bench-" + std::to_string(pages)));
            bench::writeBook(generated.back(), pages);
        }
        files = generated;
        const std::filesystem::path source(KESTROVA_SOURCE_DIR);
        files.push_back((source / "tests/fixtures/welcome.pdf").string());
        // Real documents, from the shared corpus beside the project: a manual
        // of 43 pages and nine pages of images.
        for (const char* name :
             {"qpdf__qtest__qpdf__deterministic-id-in.pdf", "qpdf__qtest__qpdf__image-streams.pdf"}) {
            const std::filesystem::path corpus = source / "../shared/corpus/qpdf" / name;
            if (std::filesystem::exists(corpus))
                files.push_back(std::filesystem::canonical(corpus).string());
        }
    }
    for (const std::string& file : files)
        benchmark(file, 5);
    for (const std::string& file : generated)
        std::filesystem::remove(file);
    PdfTerminate();
    return 0;
}
