// Reads every element of every page of a long text document (every character
// with its Unicode text and position) and compares the time with MuPDF's own
// text extraction of the same file, `mutool draw -F txt`.
//
//   content_reading_bench [file.pdf]     without a file: a generated 150-page text document
#include "toolkit/content_reader.h"
#include "toolkit/document.h"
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

// A page of 56 lines of body text, set with TJ kerning as typesetters write it.
std::string pageContent(int page)
{
    std::string c =
        "BT /F1 18 Tf 72 760 Td (Chapter " + std::to_string(page) + ") Tj ET\nBT /F2 10 Tf 12 TL 72 730 Td\n";
    unsigned seed = static_cast<unsigned>(page) * 2654435761u;
    for (int line = 0; line < 56; ++line) {
        c += "[(";
        for (int w = 0; w < 11; ++w) {
            seed = seed * 1103515245u + 12345u;
            c += kWords[(seed >> 16) % (sizeof kWords / sizeof *kWords)];
            c += w % 3 == 2 ? ") -250 (" : " ";
        }
        c += ")] TJ T*\n";
    }
    return c + "ET\n";
}

std::string generate(const std::string& path, int pages)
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
            pdf_dict_put_name(c, helv, PDF_NAME(BaseFont), "Helvetica");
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
    return path;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
    if (!tk::initialise()) {
        std::fprintf(stderr, "toolkit initialisation failed\n");
        return 1;
    }
    std::string file;
    std::string generated;
    if (argc > 1) {
        file = argv[1];
    } else {
        generated = (std::filesystem::temp_directory_path() / "kestrova-content-bench.pdf").string();
        file = generate(generated, 150);
    }

    const int runs = 5;
    double ours = 1e9;
    Totals totals;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        totals = readAll(file);
        ours = std::min(ours, seconds(start));
    }

    double theirs = 1e9;
    std::string command = "mutool draw -q -F txt -o /dev/null '" + file + "' >/dev/null 2>&1";
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            theirs = 0;
            break;
        }
        theirs = std::min(theirs, seconds(start));
    }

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
