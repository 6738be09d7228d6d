// What the benchmarks share: timing, running a peer program on the same input
// in the same run, and generating long text documents to measure on.
//
// Peer programs are started with an argument vector and no shell, so a file
// name is passed as it is, whatever characters it holds.
#pragma once

#include "toolkit/private/mupdf_call.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace kestrova::bench {

using Clock = std::chrono::steady_clock;

// A path in the temporary folder for a document the benchmark generates, of
// this process alone: two runs at the same time never write or read one file.
inline std::string generatedDocumentPath(const std::string& stem)
{
    return (std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".pdf")).string();
}

inline double secondsSince(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The best time of `runs` calls of `work`.
template <class Work>
double bestOf(int runs, Work&& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// The CPU time (user and system, every thread) this process has used so far,
// in seconds. On a machine that other work shares, CPU time varies much less
// than the wall clock.
// Keeps this process, and the peers it starts from now on, on the processor
// it runs on: a benchmark's own work and its peer's then meet the same
// processor (on machines whose processors differ in speed or load, a move
// from one to another changes a figure more than most changes of the code).
inline void stayOnThisProcessor()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The least CPU time of `runs` calls of `work`.
template <class Work>
double bestCpuOf(int runs, Work&& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = processCpuSeconds();
        work();
        best = std::min(best, processCpuSeconds() - start);
    }
    return best;
}

// A program started with `argv` (searched on PATH) and `environment` added to
// ours; its standard error is dropped and its standard output kept in
// `output` when given, dropped otherwise; the processor time it took (user and
// system) in `cpuSeconds` when given. The exit code, or nothing when the
// program could not be started or did not exit normally.
inline std::optional<int> runProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
                                     const std::vector<std::string>& environment = {}, double* cpuSeconds = nullptr)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (output && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeEnds[1]);
        if (started == 0) {
            char buffer[4096];
            for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
                if (n > 0)
                    output->append(buffer, static_cast<size_t>(n));
                else if (errno != EINTR)
                    break;
        }
        close(pipeEnds[0]);
    }
    if (started != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return std::nullopt;
    if (cpuSeconds)
        *cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A shell-less start of a missing program fails in the child on some C libraries.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// What a peer's time is measured in.
enum class Measure { Wall, Cpu };

// The best time of `runs` runs of a peer program, as wall time or as the CPU
// time (user and system) it used; 0 when it is not available or fails (an
// exit code in `accepted` counts as success).
inline double bestPeerTime(const std::vector<std::string>& argv, int runs, std::span<const int> accepted = {},
                           Measure measure = Measure::Wall)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        double cpu = 0;
        const std::optional<int> code = runProgram(argv, nullptr, {}, &cpu);
        const double took = measure == Measure::Cpu ? cpu : secondsSince(start);
        if (!code || (*code != 0 && std::find(accepted.begin(), accepted.end(), *code) == accepted.end()))
            return 0;
        best = std::min(best, took);
    }
    return best;
}

// The least processor time (user and system) of each program over `runs`
// rounds, the measure of choice on a machine others use at the same time. A
// round runs every program once, so that a change of the machine's load falls
// on all of them alike. 0 for a program that is not available or fails.
inline std::vector<double> bestProcessorTimes(const std::vector<std::vector<std::string>>& programs, int runs)
{
    std::vector<double> best(programs.size(), 1e300);
    for (int i = 0; i < runs; ++i)
        for (size_t p = 0; p < programs.size(); ++p) {
            double cpu = 0;
            if (best[p] > 0 && runProgram(programs[p], nullptr, {}, &cpu) == 0)
                best[p] = std::min(best[p], cpu);
            else
                best[p] = 0;
        }
    return best;
}

// A repeatable stream of words for body text, different for every seed.
class Words {
public:
    explicit Words(unsigned seed) : seed_(seed * 2654435761u) {}
    const char* next()
    {
        static const char* const kWords[] = {
            "lorem",  "ipsum",   "dolor",  "sit",        "amet",   "consectetur", "adipiscing", "elit",        "sed",
            "do",     "eiusmod", "tempor", "incididunt", "ut",     "labore",      "et",         "dolore",      "magna",
            "aliqua", "enim",    "ad",     "minim",      "veniam", "quis",        "nostrud",    "exercitation"};
        seed_ = seed_ * 1103515245u + 12345u;
        return kWords[(seed_ >> 16) % (sizeof kWords / sizeof *kWords)];
    }
    // A number the stream chooses in [0, limit).
    unsigned below(unsigned limit)
    {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) % limit;
    }

private:
    unsigned seed_;
};

// How the generated document's pages find their resources.
struct TextDocumentResources {
    // /F1: a standard font by this name, not embedded.
    const char* headingFont = "Helvetica";
    bool headingWinAnsi = false;
    // /F2 is always Liberation Serif, embedded.
    // /F3: F2 with a blank of no width (as fonts whose blank the producer
    // moves past itself draw it).
    bool blankWithoutWidth = false;
    // /Im1: a 600 x 420 photograph-like picture, Flate-compressed.
    bool picture = false;
};

// Writes a compressed document of US Letter pages with the given content
// streams, all sharing one resource dictionary.
inline void writeTextDocument(const std::string& path, const std::vector<std::string>& pageContents,
                              const TextDocumentResources& resources = {})
{
    namespace tk = qv::toolkit;
    tk::call([&](fz_context* c) {
        pdf_document* doc = pdf_create_document(c);
        fz_font* font = nullptr;
        fz_buffer* contents = nullptr;
        fz_pixmap* pix = nullptr;
        fz_image* image = nullptr;
        fz_var(font);
        fz_var(contents);
        fz_var(pix);
        fz_var(image);
        fz_try(c)
        {
            font = fz_new_font_from_file(c, nullptr, "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                         0, 0);
            pdf_obj* serif = pdf_add_simple_font(c, doc, font, PDF_SIMPLE_ENCODING_LATIN);
            pdf_obj* heading = pdf_add_new_dict(c, doc, 4);
            pdf_dict_put(c, heading, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(c, heading, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(c, heading, PDF_NAME(BaseFont), resources.headingFont);
            if (resources.headingWinAnsi)
                pdf_dict_put(c, heading, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            pdf_obj* shared = pdf_add_new_dict(c, doc, 2);
            pdf_obj* fonts = pdf_dict_put_dict(c, shared, PDF_NAME(Font), 2);
            pdf_dict_puts(c, fonts, "F1", heading);
            pdf_dict_puts(c, fonts, "F2", serif);
            if (resources.blankWithoutWidth) {
                pdf_obj* copy = pdf_copy_dict(c, pdf_resolve_indirect(c, serif));
                pdf_obj* widths = pdf_copy_array(c, pdf_dict_get(c, copy, PDF_NAME(Widths)));
                const int firstChar = pdf_dict_get_int(c, copy, PDF_NAME(FirstChar));
                if (firstChar <= 32 && 32 - firstChar < pdf_array_len(c, widths))
                    pdf_array_put_drop(c, widths, 32 - firstChar, pdf_new_int(c, 0));
                pdf_dict_put_drop(c, copy, PDF_NAME(Widths), widths);
                pdf_dict_puts_drop(c, fonts, "F3", pdf_add_object_drop(c, doc, copy));
            }
            if (resources.picture) {
                pix = fz_new_pixmap(c, fz_device_rgb(c), 600, 420, nullptr, 0);
                unsigned char* s = fz_pixmap_samples(c, pix);
                for (int y = 0; y < 420; ++y)
                    for (int x = 0; x < 600; ++x) {
                        unsigned char* p = s + (static_cast<size_t>(y) * 600 + x) * 3;
                        p[0] = static_cast<unsigned char>(128 + 127 * std::sin(x * 0.03));
                        p[1] = static_cast<unsigned char>(128 + 127 * std::cos(y * 0.05));
                        p[2] = static_cast<unsigned char>((x * y) & 0xFF);
                    }
                image = fz_new_image_from_pixmap(c, pix, nullptr);
                pdf_obj* xobjects = pdf_dict_put_dict(c, shared, PDF_NAME(XObject), 1);
                pdf_dict_puts_drop(c, xobjects, "Im1", pdf_add_image(c, doc, image));
            }
            for (const std::string& text : pageContents) {
                contents =
                    fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
                pdf_obj* page = pdf_add_page(c, doc, fz_make_rect(0, 0, 612, 792), 0, shared, contents);
                pdf_insert_page(c, doc, -1, page);
                pdf_drop_obj(c, page);
                fz_drop_buffer(c, contents);
                contents = nullptr;
            }
            pdf_write_options opts = pdf_default_write_options;
            opts.do_compress = 1;
            pdf_save_document(c, doc, path.c_str(), &opts);
        }
        fz_always(c)
        {
            fz_drop_image(c, image);
            fz_drop_pixmap(c, pix);
            fz_drop_buffer(c, contents);
            fz_drop_font(c, font);
            pdf_drop_document(c, doc);
        }
        fz_catch(c) fz_rethrow(c);
    });
}

// A page of a book: a heading and 48 lines of body text set with TJ kerning,
// as typesetters write it, and a page number (write the document with
// Helvetica-Bold in WinAnsi as its heading font).
inline std::string bookPage(int page)
{
    std::string c =
        "BT /F1 16 Tf 72 740 Td (Chapter " + std::to_string(page) + ") Tj ET\nBT /F2 10 Tf 12.5 TL 72 710 Td\n";
    Words words(static_cast<unsigned>(page));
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

// A page as reports are made: a heading, two columns of body text, a chart
// of filled and stroked shapes, and a photograph (/Im1: write the document
// with TextDocumentResources::picture).
inline std::string reportPage(int page)
{
    std::string c = "BT /F1 20 Tf 72 740 Td (Report page " + std::to_string(page) + ") Tj ET\n";
    Words words(static_cast<unsigned>(page));
    for (int column = 0; column < 2; ++column) {
        c += "BT /F2 9 Tf 11 TL " + std::to_string(72 + column * 240) + " 700 Td\n";
        for (int line = 0; line < 30; ++line) {
            c += "[(";
            for (int w = 0; w < 6; ++w) {
                c += words.next();
                c += w % 3 == 2 ? ") -120 (" : " ";
            }
            c += ")] TJ T*\n";
        }
        c += "ET\n";
    }
    c += "q 0.2 0.4 0.8 rg 0 0 0.3 RG 1.5 w\n";
    for (int bar = 0; bar < 12; ++bar) {
        const int height = 20 + static_cast<int>(words.below(120));
        c += std::to_string(72 + bar * 20) + " 180 14 " + std::to_string(height) + " re B\n";
    }
    c += "1 0.5 0 RG 2 w 72 250 m 150 330 230 200 312 300 c 400 380 480 220 540 320 c S Q\n";
    c += "q 200 0 0 140 340 140 cm /Im1 Do Q\n";
    return c;
}

// The pages' contents for a document of `pages` pages made by `page(n)`, n from 1.
template <class PageContent>
std::vector<std::string> pagesOf(int pages, PageContent&& page)
{
    std::vector<std::string> contents;
    contents.reserve(static_cast<size_t>(pages));
    for (int n = 1; n <= pages; ++n)
        contents.push_back(page(n));
    return contents;
}

// Writes a book of `pages` pages made by bookPage.
inline void writeBook(const std::string& path, int pages)
{
    writeTextDocument(path, pagesOf(pages, bookPage), {.headingFont = "Helvetica-Bold", .headingWinAnsi = true});
}

} // namespace kestrova::bench
