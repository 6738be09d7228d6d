// Reads every element of every page of a long text document (every character
// with its Unicode text and position) and compares the time with MuPDF's own
// text extraction of the same file, `mutool draw -F txt`.
//
//   content_reading_bench [file.pdf]     without a file: a generated 150-page text document
#include "toolkit/content_reader.h"
#include "toolkit/document.h"
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
namespace bench = kestrova::bench;

namespace {

// A page of 56 lines of body text, set with TJ kerning as typesetters write it.
std::string pageContent(int page)
{
    std::string c =
        "BT /F1 18 Tf 72 760 Td (Chapter " + std::to_string(page) + ") Tj ET\nBT /F2 10 Tf 12 TL 72 730 Td\n";
    bench::Words words(static_cast<unsigned>(page));
    for (int line = 0; line < 56; ++line) {
        c += "[(";
        for (int w = 0; w < 11; ++w) {
            c += words.next();
            c += w % 3 == 2 ? ") -250 (" : " ";
        }
        c += ")] TJ T*\n";
    }
    return c + "ET\n";
}

struct Totals {
    size_t elements = 0;
    size_t characters = 0;
    size_t unicode = 0;
    double xsum = 0;
};

Totals readAll(const std::string& path)
{
    Totals t;
    tk::Document doc = tk::Document::openFile(path);
    int pages = doc.pageCount();
    for (int n = 1; n <= pages; ++n) {
        tk::ContentReader reader;
        reader.beginPage(doc, doc.pageObject(n));
        while (const tk::Element* e = reader.next()) {
            ++t.elements;
            if (e->type() != tk::ElementType::Text)
                continue;
            const auto& chars = e->text().chars;
            t.characters += chars.size();
            t.unicode += e->unicodeText().size();
            for (size_t i = 0; i < chars.size(); ++i)
                t.xsum += e->charOrigin(i).x;
        }
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    // This program and the peers it starts share one processor.
    bench::stayOnThisProcessor();
    if (!tk::initialise()) {
        std::fprintf(stderr, "toolkit initialisation failed\n");
        return 1;
    }
    std::string file;
    std::string generated;
    if (argc > 1) {
        file = argv[1];
    } else {
        generated = bench::generatedDocumentPath("kestrova-content-bench");
        bench::writeTextDocument(generated, bench::pagesOf(150, pageContent));
        file = generated;
    }

    const int runs = 5;
    Totals totals;
    const double ours = bench::bestOf(runs, [&] { totals = readAll(file); });
    const double theirs = bench::bestPeerTime({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", file}, runs);

    std::printf("file: %s\n", file.c_str());
    std::printf("elements %zu, characters %zu\n", totals.elements, totals.characters);
    std::printf("element reader: %.3f s (best of %d)\n", ours, runs);
    if (theirs > 0)
        std::printf("mutool draw -F txt: %.3f s (best of %d)\nratio: %.2f\n", theirs, runs, ours / theirs);
    else
        std::printf("mutool not available\n");
    if (!generated.empty())
        std::filesystem::remove(generated);
    tk::terminate();
    return 0;
}
