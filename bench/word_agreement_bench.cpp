// How well the words of the page model agree with what two other text
// extractions find, on documents that place their words in each of the ways
// producers do, and how fast the page conversion is beside Poppler's
// `pdftotext` in the same run.
//
// The page model's text is taken the reader's way: every page converted as
// the build thread converts it and indexed as the reader indexes it (blanks,
// word gaps and line ends become spaces). Its words are compared page by page
// with the words of `pdftotext` and of MuPDF's `mutool draw -F txt`: the
// agreement is the share of the peer's words that the page model has as
// words too (each word counted as often as it occurs), and the extra share
// the page model's words that the peer does not have. The speed ratio is
// pdftotext's processor time (user and system, the best of three runs) over
// the conversion's; above 1 the engine is faster.
//
//   word_agreement_bench [file.pdf ...]   without files: generated documents,
//                                         one per way of placing words, and a
//                                         TeX-made file and a file of overlays
//                                         of the corpus when it is there
//   word_agreement_bench --write FOLDER   writes the generated documents there
//                                         (STYLE.pdf) and compares nothing
//   word_agreement_bench --text FILE      prints the page model's text of every
//                                         page as the reader indexes it
#include "reader/document/text_index.h"

#include "quorvel/conversion.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "toolkit/text_encoding.h"
#include "bench_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench = kestrova::bench;

namespace {

using WordCounts = std::map<std::string, int>;

// The words of a text: what lies between blanks.
WordCounts wordsOf(const std::string& text)
{
    WordCounts words;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        const bool blank =
            c <= 32 || (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0);
        if (!blank) {
            word += static_cast<char>(c);
            continue;
        }
        if (!word.empty())
            ++words[word];
        word.clear();
        if (c == 0xC2)
            ++i;
    }
    return words;
}

// The pages of a peer's text, separated by form feeds.
std::vector<std::string> pagesOfText(const std::string& text)
{
    std::vector<std::string> pages(1);
    for (char c : text)
        if (c == '\f')
            pages.emplace_back();
        else
            pages.back() += c;
    return pages;
}

// The text of every page as the reader indexes the page model.
std::vector<std::string> modelPages(const std::string& path, bool* failed)
{
    std::vector<std::string> pages;
    std::u16string wide(path.begin(), path.end());
    PdfDocHandle handle{};
    PowerDoc model{};
    if (PdfDocInit(&handle, wide.c_str(), 0, nullptr, 1) != 1) {
        *failed = true;
        return pages;
    }
    PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
    const int count = PdfDocGetPageCount(&handle);
    std::vector<PowerDocPageInfo> infos(static_cast<size_t>(std::max(count, 1)));
    Pdf2PowerDocPageRangeInfo(&handle, 1, count, 1, 1, infos.data());
    for (int p = 1; p <= count; ++p) {
        int32_t result = 0;
        if (Pdf2PowerDocPageRange(&handle, &model, static_cast<uint32_t>(p), static_cast<uint32_t>(p), 1, 1, nullptr,
                                  &result, nullptr, 0, -1, 1, 1) != PDF_CONVERT_DONE)
            *failed = true;
        const kstv::TPageText text = kstv::IndexTextRuns(model.pages[model.pageCount - 1].textRunHead);
        pages.push_back(qv::toolkit::utf8FromUtf16(text.Text));
        PowerDocClearPages(&model);
    }
    PowerDocFree(&model);
    PdfDocFree(&handle);
    return pages;
}

// Converts every page as the reader's build thread does (the speed measure).
void convertAll(const std::string& path)
{
    std::u16string wide(path.begin(), path.end());
    PdfDocHandle handle{};
    PowerDoc model{};
    if (PdfDocInit(&handle, wide.c_str(), 0, nullptr, 1) != 1)
        return;
    PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0);
    const int count = PdfDocGetPageCount(&handle);
    for (int p = 1; p <= count; ++p) {
        int32_t result = 0;
        Pdf2PowerDocPageRange(&handle, &model, static_cast<uint32_t>(p), static_cast<uint32_t>(p), 1, 1, nullptr,
                              &result, nullptr, 0, -1, 1, 1);
        PowerDocClearPages(&model);
    }
    PowerDocFree(&model);
    PdfDocFree(&handle);
}

struct Agreement {
    long peerWords = 0;
    long shared = 0;
    long ourWords = 0;
    bool available = false;

    double found() const { return peerWords ? 100.0 * shared / peerWords : 100.0; }
    double extra() const { return ourWords ? 100.0 * (ourWords - shared) / ourWords : 0.0; }
};

Agreement compare(const std::vector<std::string>& ours, const std::vector<std::string>& theirs)
{
    Agreement a;
    a.available = true;
    for (size_t p = 0; p < std::max(ours.size(), theirs.size()); ++p) {
        const WordCounts mine = p < ours.size() ? wordsOf(ours[p]) : WordCounts{};
        const WordCounts peer = p < theirs.size() ? wordsOf(theirs[p]) : WordCounts{};
        for (const auto& [word, n] : peer) {
            a.peerWords += n;
            if (const auto it = mine.find(word); it != mine.end())
                a.shared += std::min(n, it->second);
        }
        for (const auto& [word, n] : mine)
            a.ourWords += n;
    }
    return a;
}

Agreement compareWithPeer(const std::vector<std::string>& ours, const std::vector<std::string>& argv)
{
    std::string out;
    const std::optional<int> code = bench::runProgram(argv, &out);
    if (!code || *code != 0)
        return {};
    return compare(ours, pagesOfText(out));
}

// Advances of Liberation Serif (the generated documents' F2), per character,
// in thousandths of the font size: what a producer measures words with.
class SerifWidths {
public:
    SerifWidths()
    {
        qv::toolkit::call([&](fz_context* c) {
            fz_font* font = fz_new_font_from_file(
                c, nullptr, "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0, 0);
            for (int ch = 32; ch < 127; ++ch)
                widths_[static_cast<size_t>(ch)] =
                    1000.0 * fz_advance_glyph(c, font, fz_encode_character(c, font, ch), 0);
            fz_drop_font(c, font);
        });
    }
    double of(char ch) const { return widths_[static_cast<unsigned char>(ch) & 0x7F]; }
    // The width of `word` at `size` points.
    double of(const std::string& word, double size) const
    {
        double w = 0;
        for (char ch : word)
            w += of(ch);
        return w * size / 1000.0;
    }

private:
    std::array<double, 128> widths_{};
};

constexpr double kSize = 10;
constexpr double kLeft = 72;
constexpr double kLineWidth = 460;
constexpr int kLines = 44;

// The words of one line of page `page`, as many as fit the line at the given
// width of a word gap.
std::vector<std::string> lineWords(bench::Words& words, const SerifWidths& widths, double gap)
{
    std::vector<std::string> line;
    double x = 0;
    for (;;) {
        std::string w = words.next();
        const double width = widths.of(w, kSize);
        if (!line.empty() && x + gap + width > kLineWidth)
            return line;
        x += (line.empty() ? 0 : gap) + width;
        line.push_back(std::move(w));
    }
}

std::string lineY(int line) { return std::to_string(740 - 16 * line); }

struct Style {
    const char* name;
    const char* how;
    std::string (*page)(int page, const SerifWidths& widths);
};

const Style kStyles[] = {
    {"blanks", "blanks drawn as characters, one Tj per line",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             std::string text;
             for (const std::string& w : lineWords(words, widths, 2.5))
                 text += (text.empty() ? "" : " ") + w;
             c += "(" + text + ") Tj T*\n";
         }
         return c + "ET\n";
     }},
    {"tj-gaps", "one TJ per line, blanks as adjustments of a justified line (0.17 to 0.38 em), kerning inside words",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             c += "[";
             bool first = true;
             for (const std::string& w : lineWords(words, widths, 3.3)) {
                 if (!first)
                     c += std::to_string(-(167 + static_cast<int>(words.below(209)))) + " ";
                 first = false;
                 // Kerning: the third letter of a longer word pulled in or set off a little.
                 static const char* const kKerns[] = {")28(", ")-28(", ")83(", ")-78("};
                 if (w.size() > 3)
                     c.append("(").append(w, 0, 2).append(kKerns[words.below(4)]).append(w, 2).append(")");
                 else
                     c += "(" + w + ")";
             }
             c += "] TJ T*\n";
         }
         return c + "ET\n";
     }},
    {"slanted", "one TJ per line in a face slanted by the text matrix (no character positions), blanks as adjustments",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf\n";
         for (int l = 0; l < kLines; ++l) {
             c += "1 0 0.167 1 " + std::to_string(kLeft) + " " + lineY(l) + " Tm [";
             bool first = true;
             for (const std::string& w : lineWords(words, widths, 2.5)) {
                 c += (first ? "(" : "-250 (") + w + ")";
                 first = false;
             }
             c += "] TJ\n";
         }
         return c + "ET\n";
     }},
    {"tj-per-word", "one Tj per word, each placed with Tm a blank's width after the last",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf\n";
         for (int l = 0; l < kLines; ++l) {
             double x = kLeft;
             const double blank = widths.of(' ') * kSize / 1000.0;
             for (const std::string& w : lineWords(words, widths, blank)) {
                 c += "1 0 0 1 " + std::to_string(x) + " " + lineY(l) + " Tm (" + w + ") Tj\n";
                 x += widths.of(w, kSize) + blank;
             }
         }
         return c + "ET\n";
     }},
    {"tj-per-char", "one Tj per character, each placed with Tm, words a blank's width apart",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf\n";
         for (int l = 0; l < kLines; ++l) {
             double x = kLeft;
             const double blank = widths.of(' ') * kSize / 1000.0;
             for (const std::string& w : lineWords(words, widths, blank)) {
                 for (char ch : w) {
                     c += "1 0 0 1 " + std::to_string(x) + " " + lineY(l) + " Tm (" + std::string(1, ch) + ") Tj\n";
                     x += widths.of(ch) * kSize / 1000.0;
                 }
                 x += blank;
             }
         }
         return c + "ET\n";
     }},
    {"tj-back", "one TJ per line written right half first, a large positive adjustment back to the left half",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             const std::vector<std::string> line = lineWords(words, widths, 3.3);
             const size_t half = line.size() / 2;
             double leftWidth = 0;
             for (size_t i = 0; i < half; ++i)
                 leftWidth += widths.of(line[i], kSize) + 3.3;
             double drawn = 0;
             c.append("[").append(std::to_string(-leftWidth * 100)).append(" ");
             for (size_t i = half; i < line.size(); ++i) {
                 c += (i > half ? "-330 (" : "(") + line[i] + ")";
                 drawn += widths.of(line[i], kSize) + (i > half ? 3.3 : 0);
             }
             c.append(" ").append(std::to_string((leftWidth + drawn) * 100)).append(" ");
             for (size_t i = 0; i < half; ++i)
                 c += (i ? "-330 (" : "(") + line[i] + ")";
             c += "] TJ T*\n";
         }
         return c + "ET\n";
     }},
    {"blank-no-width", "blanks drawn with a glyph of no width, the gap made by an adjustment",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F3 10 Tf 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             c += "[";
             bool first = true;
             for (const std::string& w : lineWords(words, widths, 2.5)) {
                 c += first ? "(" + w + ")" : "( ) -250 (" + w + ")";
                 first = false;
             }
             c += "] TJ T*\n";
         }
         return c + "ET\n";
     }},
    {"tracked", "letter-spaced with Tc, gaps as adjustments",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf 0.8 Tc 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             c += "[";
             bool first = true;
             for (const std::string& w : lineWords(words, widths, 9)) {
                 c += (first ? "(" : "-350 (") + w + ")";
                 first = false;
             }
             c += "] TJ T*\n";
         }
         return c + "ET\n";
     }},
    {"word-spaced", "blanks widened with Tw, one Tj per line",
     [](int page, const SerifWidths& widths) {
         bench::Words words(static_cast<unsigned>(page));
         std::string c = "BT /F2 10 Tf 4 Tw 16 TL 72 740 Td\n";
         for (int l = 0; l < kLines; ++l) {
             std::string text;
             for (const std::string& w : lineWords(words, widths, 6.5))
                 text += (text.empty() ? "" : " ") + w;
             c += "(" + text + ") Tj T*\n";
         }
         return c + "ET\n";
     }},
};

void report(const char* name, const char* how, const std::string& file, int runs)
{
    bool failed = false;
    const std::vector<std::string> ours = modelPages(file, &failed);
    const Agreement poppler = compareWithPeer(ours, {"pdftotext", "-q", file, "-"});
    const Agreement mupdf = compareWithPeer(ours, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", file});
    const double conversion = bench::bestCpuOf(runs, [&] { convertAll(file); });
    const double pdftotext = bench::bestPeerTime({"pdftotext", "-q", file, "/dev/null"}, runs, {}, bench::Measure::Cpu);

    std::printf("%s: %s%s\n", name, how, failed ? " (some pages failed)" : "");
    std::printf("  pages %zu, words of pdftotext %ld\n", ours.size(), poppler.peerWords);
    if (poppler.available)
        std::printf("  words agreeing with pdftotext:        %6.1f %%  (model's words it lacks: %.1f %%)\n",
                    poppler.found(), poppler.extra());
    else
        std::printf("  pdftotext: not available (poppler-utils)\n");
    if (mupdf.available)
        std::printf("  words agreeing with mutool draw -F txt: %6.1f %%  (model's words it lacks: %.1f %%)\n",
                    mupdf.found(), mupdf.extra());
    else
        std::printf("  mutool: not available (mupdf-tools)\n");
    if (pdftotext > 0)
        std::printf("  page conversion %.3f s CPU, pdftotext %.3f s CPU: ratio %.2f\n", conversion, pdftotext,
                    pdftotext / conversion);
    else
        std::printf("  page conversion %.3f s CPU\n", conversion);
}

} // namespace

int main(int argc, char** argv)
{
    if (PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "engine initialisation failed\n");
        return 1;
    }
    const std::vector<std::string> files(argv + 1, argv + argc);
    if (files.size() == 2 && files[0] == "--write") {
        const SerifWidths widths;
        for (const Style& style : kStyles)
            bench::writeTextDocument(files[1] + "/" + style.name + ".pdf",
                                     bench::pagesOf(100, [&](int p) { return style.page(p, widths); }),
                                     {.blankWithoutWidth = true});
    } else if (files.size() == 2 && files[0] == "--text") {
        bool failed = false;
        for (const std::string& page : modelPages(files[1], &failed))
            std::printf("%s\f\n", page.c_str());
    } else if (!files.empty()) {
        for (const std::string& file : files)
            report(file.c_str(), "", file, 3);
    } else {
        const SerifWidths widths;
        const std::string generated = bench::generatedDocumentPath("kestrova-word-agreement-bench");
        for (const Style& style : kStyles) {
            bench::writeTextDocument(generated, bench::pagesOf(100, [&](int p) { return style.page(p, widths); }),
                                     {.blankWithoutWidth = true});
            report(style.name, style.how, generated, 3);
        }
        std::filesystem::remove(generated);
        // Real files of the corpus, where it is there.
        struct CorpusFile {
            const char* name;
            const char* how;
            const char* file;
        };
        // A document set by LaTeX in Times: blanks as moves, words in a
        // typewriter font among them, accents drawn over letters, the LaTeX
        // logo's raised and lowered letters. Pages with qpdf's overlays and
        // underlays: other pages' text set over the page's own.
        const CorpusFile corpusFiles[] = {
            {"corpus-latex", "a LaTeX document (issue-202.pdf of the corpus)", "qpdf__qtest__qpdf__issue-202.pdf"},
            {"corpus-overlay", "qpdf's underlays and overlays (job-json-underlay-overlay.pdf of the corpus)",
             "qpdf__qtest__qpdf__job-json-underlay-overlay.pdf"},
        };
        for (const CorpusFile& c : corpusFiles) {
            const std::filesystem::path path =
                std::filesystem::path(KESTROVA_SOURCE_DIR) / "../shared/corpus/qpdf" / c.file;
            if (std::filesystem::exists(path))
                report(c.name, c.how, std::filesystem::canonical(path).string(), 3);
        }
    }
    PdfTerminate();
    return 0;
}
