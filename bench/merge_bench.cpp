// Merges every page of 50 files of the shared corpus into one new file
// through PdfMergeFiles, and compares the time with qpdf's own merge,
// `qpdf --empty --pages ... -- out.pdf`, on the same files in the same run.
//
//   merge_bench [corpus folder]     default: ../shared/corpus/qpdf beside the project
//
// The files are the 50 largest of the folder that both the engine and qpdf
// read without a password and without complaint. Times are CPU time (user and
// system), the best of five runs; the engine's output is checked with
// `qpdf --check`.
#include "quorvel/assembly.h"
#include "quorvel/handle.h"

#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
namespace bench = kestrova::bench;

namespace {

constexpr size_t kFiles = 50;

std::u16string wide(const std::string& path) { return fs::path(path).u16string(); }

// qpdf --check's exit code: 3 for warnings alone, which a merge carries along
// from damaged sources (qpdf's own output shows the same).
const char* checkVerdict(const std::optional<int>& code)
{
    if (!code)
        return "not run";
    return *code == 0 ? "clean" : *code == 3 ? "warnings only" : "ERRORS";
}

bool qpdfReads(const std::string& path) { return bench::runProgram({"qpdf", "--show-npages", path}) == 0; }

std::vector<std::string> chooseFiles(const std::string& folder)
{
    std::vector<std::pair<uintmax_t, std::string>> candidates;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".pdf")
            candidates.emplace_back(e.file_size(), e.path().string());
    std::sort(candidates.rbegin(), candidates.rend());
    std::vector<std::string> chosen;
    for (const auto& [size, path] : candidates) {
        if (chosen.size() == kFiles)
            break;
        std::u16string w = wide(path);
        if (PdfGetPageCountFromFile(w.c_str()) >= 1 && qpdfReads(path))
            chosen.push_back(path);
    }
    return chosen;
}

} // namespace

int main(int argc, char** argv)
{
    // This program and the peers it starts share one processor.
    bench::stayOnThisProcessor();
    std::string folder = argc > 1 ? argv[1] : std::string(KESTROVA_SOURCE_DIR "/../shared/corpus/qpdf");
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "no corpus at %s\n", folder.c_str());
        return 1;
    }
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "the engine did not initialise\n");
        return 1;
    }
    std::vector<std::string> files = chooseFiles(folder);
    if (files.empty()) {
        std::fprintf(stderr, "no readable files in %s\n", folder.c_str());
        return 1;
    }
    int pages = 0;
    std::vector<PdfMergeEntry> entries(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::u16string w = wide(files[i]);
        pages += PdfGetPageCountFromFile(w.c_str());
        PdfMergeEntry& e = entries[i];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.path, w.data(), std::min<size_t>(w.size(), 260) * sizeof(char16_t));
        // Appended whole: no entry is the base, as qpdf starts empty.
        e.insertAt = 0x7FFFFFFF;
        e.firstPage = 1;
        e.lastPage = -1;
    }

    fs::path out = fs::temp_directory_path() / ("merge_bench_" + std::to_string(static_cast<long>(::getpid())));
    fs::create_directories(out);
    std::u16string engineOut = wide((out / "engine.pdf").string());
    std::vector<std::string> qpdfCommand{"qpdf", "--empty", "--pages"};
    qpdfCommand.insert(qpdfCommand.end(), files.begin(), files.end());
    qpdfCommand.push_back("--");
    qpdfCommand.push_back((out / "qpdf.pdf").string());

    const int runs = 5;
    int32_t merged = 0;
    const double engine = bench::bestCpuOf(runs, [&] {
        merged = PdfMergeFiles(engineOut.c_str(), static_cast<uint32_t>(entries.size()), entries.data(), 0);
    });
    if (merged != static_cast<int32_t>(entries.size())) {
        std::fprintf(stderr, "PdfMergeFiles failed: %d\n", merged);
        return 1;
    }
    // qpdf exits 3 when it only warned.
    const int warned[] = {3};
    const double qpdf = bench::bestPeerTime(qpdfCommand, runs, warned, bench::Measure::Cpu);
    const auto engineSize = static_cast<uintmax_t>(fs::file_size(out / "engine.pdf"));
    const std::optional<int> check = bench::runProgram({"qpdf", "--check", (out / "engine.pdf").string()});
    std::printf("%zu files, %d pages (CPU time, best of %d)\n", files.size(), pages, runs);
    std::printf("PdfMergeFiles:                 %7.3f s  size %ju bytes  qpdf --check: %s\n", engine, engineSize,
                checkVerdict(check));
    if (qpdf > 0) {
        const auto qpdfSize = static_cast<uintmax_t>(fs::file_size(out / "qpdf.pdf"));
        std::printf("qpdf --empty --pages ... --:   %7.3f s  size %ju bytes\n", qpdf, qpdfSize);
        std::printf("speed ratio (qpdf time / engine time): %.2f; size ratio (engine / qpdf): %.2f\n", qpdf / engine,
                    static_cast<double>(engineSize) / static_cast<double>(qpdfSize));
    } else {
        std::printf("qpdf not available\n");
    }
    fs::remove_all(out);
    PdfTerminate();
    return 0;
}
