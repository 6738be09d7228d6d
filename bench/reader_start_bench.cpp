// The reader's start as a user sees it: `kstv-view FILE` started as a process
// on the offscreen platform (or the one QT_QPA_PLATFORM names: xcb with DISPLAY
// under Xvfb), timed from the moment it is started until page 1
// has been painted, and where that time went. The program reports its stages
// through the start marks (KESTROVA_START_MARKS names a pipe it writes them
// to); it is stopped once the page is painted. Every run starts in one private
// system root, registered by a first run that is not counted.
//
//   reader_start_bench [runs [file.pdf ...]]   runs per file, 9 by default (the
//                                              best and the median are shown);
//                                              without files: a generated
//                                              117-page book
//
// Goal: page 1 painted within 0.5 s of the start.
#include "quorvel/handle.h"
#include "bench_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

namespace bench = kestrova::bench;
namespace fs = std::filesystem;

namespace {

const char* const FirstPageStage = "first page painted";

// Monotonic nanoseconds, the clock the start marks read.
long long monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Stage {
    std::string name;
    double seconds = 0; // since the program was started
    double cpu = 0;     // processor time the program had taken by then
};

struct Run {
    std::vector<Stage> stages; // the first time each stage was reached, in order
    double firstPage = 0;      // 0: the page was never painted
    double firstPageCpu = 0;   // processor time until then
};

// The times a stage line "<stage> <monotonic ns> <cpu ns>" gives, the first
// relative to `start`, appended to `run` when the stage is new.
void takeLine(const std::string& line, long long start, Run& run)
{
    const size_t cpuAt = line.rfind(' ');
    if (cpuAt == std::string::npos || cpuAt == 0)
        return;
    const size_t timeAt = line.rfind(' ', cpuAt - 1);
    if (timeAt == std::string::npos)
        return;
    const std::string name = line.substr(0, timeAt);
    const double seconds = static_cast<double>(std::atoll(line.c_str() + timeAt + 1) - start) / 1e9;
    const double cpu = static_cast<double>(std::atoll(line.c_str() + cpuAt + 1)) / 1e9;
    if (std::none_of(run.stages.begin(), run.stages.end(), [&](const Stage& s) { return s.name == name; }))
        run.stages.push_back({name, seconds, cpu});
    if (name == FirstPageStage && run.firstPage == 0) {
        run.firstPage = seconds;
        run.firstPageCpu = cpu;
    }
}

// Starts the reader on `file` and reads its marks until the first page is
// painted, the program ends or 30 s have passed; then stops it.
Run startReader(const std::string& viewer, const std::string& file, const fs::path& root)
{
    Run run;
    int marks[2] = {-1, -1};
    if (pipe2(marks, O_CLOEXEC) != 0)
        return run;
    // The program's end of the pipe survives its start under a number of its own.
    const int childEnd = 9;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, marks[1], childEnd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> settings = {
        "KESTROVA_START_MARKS=" + std::to_string(childEnd), "KESTROVA_ROOT=" + (root / "root").string(),
        "HOME=" + (root / "home").string(), "XDG_RUNTIME_DIR=" + (root / "run").string()};
    // The offscreen platform unless the caller chose one (xcb under Xvfb).
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); !platform || !*platform)
        settings.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (std::none_of(settings.begin(), settings.end(),
                         [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; }))
            env.push_back(*e);
    }
    for (std::string& s : settings)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = viewer, argument = file;
    char* argv[] = {program.data(), argument.data(), nullptr};

    const long long start = monotonicNow();
    pid_t child = -1;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(marks[1]);
    if (started != 0) {
        close(marks[0]);
        return run;
    }
    std::string pending;
    while (run.firstPage == 0) {
        pollfd wait{marks[0], POLLIN, 0};
        const int ready = poll(&wait, 1, 30000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(marks[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            takeLine(pending.substr(0, end), start, run);
    }
    close(marks[0]);
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

void benchmark(const std::string& viewer, const std::string& file, int runs, const fs::path& root)
{
    // The first run registers the control in the root and fills the caches.
    const Run first = startReader(viewer, file, root);
    std::vector<Run> done;
    for (int i = 0; i < runs; ++i)
        if (Run run = startReader(viewer, file, root); run.firstPage > 0)
            done.push_back(std::move(run));
    std::printf("file: %s\n", file.c_str());
    if (done.empty()) {
        std::printf("  the first page was never painted\n");
        return;
    }
    double leastCpu = 1e300;
    for (const Run& run : done)
        leastCpu = std::min(leastCpu, run.firstPageCpu);
    std::sort(done.begin(), done.end(), [](const Run& a, const Run& b) { return a.firstPage < b.firstPage; });
    const Run& best = done.front();
    const Run& median = done[done.size() / 2];
    std::printf("  first page painted: best %6.3f s, median %6.3f s (%zu of %d runs); processor time until\n"
                "  then: %5.3f s in the best run, %5.3f s the least of all runs\n",
                best.firstPage, median.firstPage, done.size(), runs, best.firstPageCpu, leastCpu);
    std::printf("  the first run, which registered the control: %6.3f s\n", first.firstPage);
    std::printf("  where the time went in the best run, \"main\" being the process's start and the loading of\n"
                "  its libraries (the stages' wall time from the start and alone, the processor time alone):\n");
    double previous = 0, previousCpu = 0;
    for (const Stage& s : best.stages) {
        std::printf("    %-34s %7.3f s  %7.3f s  cpu %7.3f s\n", s.name.c_str(), s.seconds, s.seconds - previous,
                    s.cpu - previousCpu);
        previous = s.seconds;
        previousCpu = s.cpu;
    }
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        std::printf("  machine load (1 minute) at the end: %.1f\n", load);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
    std::string generated;
    if (files.empty()) {
        if (PdfInit() != PDF_INIT_DONE) {
            std::fprintf(stderr, "engine initialisation failed\n");
            return 1;
        }
        generated = bench::generatedDocumentPath("kestrova-reader-start-bench");
        bench::writeBook(generated, 117);
        files.push_back(generated);
        PdfTerminate();
    }
    const fs::path root = fs::temp_directory_path() / ("kestrova-reader-start-" + std::to_string(getpid()));
    for (const char* folder : {"root", "home", "run"})
        fs::create_directories(root / folder);
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    for (const std::string& file : files)
        benchmark(KSTV_VIEW, fs::absolute(file).string(), runs, root);
    fs::remove_all(root);
    if (!generated.empty())
        fs::remove(generated);
    return 0;
}
