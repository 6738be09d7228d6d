// The OCR bridge and the OCR overlay over 10 pages of text rendered at 300
// dpi, as a scanning program would use them: each page's bitmap is
// recognised (PdfOcrBmpToPumaXml over Tesseract), and its words become an
// invisible text layer over the page's picture on a new page of a document
// (PdfOverlayOcrPage). Prints the time of each step and how many words the
// bridge found beside the words of `tesseract` run on the same images from
// the command line.
//
//   ocr_overlay_bench
//
// The engine is loaded as its callers load it (the built libquorvel.so, with
// the OCR module beside it).
#include "platform/global_memory.h"
#include "platform/unicode_text.h"
#include "quorvel.h"
#include "toolkit/context.h"
#include "toolkit/private/mupdf_call.h"

#include "bench_support.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace tk = qv::toolkit;
namespace bench = kestrova::bench;

namespace {

constexpr int kPages = 10;
// At this resolution a page of 612 by 792 points becomes 2550 by 3300 pixels, as 612 / 72 * 300 =
// 2550. Rendering, the bitmap header and the conversion of word boxes back to points all use this
// one value, so they stay in step.
constexpr double kDpi = 300;
constexpr double kPageWidth = 612, kPageHeight = 792;

// Lines of ordinary English words, the same in every run.
std::vector<std::string> textLines(int count, std::mt19937& random)
{
    // The words hold no parentheses or backslashes, so textDocument can put them into PDF string
    // literals without escaping.
    static const char* const words[] = {
        "the",      "quick",   "brown",   "fox",      "jumps",    "over",     "lazy",    "dog",       "paper",
        "document", "letter",  "report",  "meeting",  "morning",  "evening",  "company", "market",    "price",
        "number",   "within",  "between", "against",  "because",  "through",  "people",  "country",   "history",
        "water",    "garden",  "window",  "station",  "village",  "mountain", "river",   "summer",    "winter",
        "should",   "would",   "could",   "never",    "always",   "often",    "without", "before",    "after",
        "general",  "public",  "office",  "service",  "question", "answer",   "example", "important", "possible",
        "working",  "reading", "writing", "printing", "scanning", "careful",  "simple",  "modern",    "ancient",
        "and",      "of",      "to",      "in",       "is",       "was",      "for",     "on",        "with",
    };
    // Both bounds of the distribution are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof *words - 1);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // The length is tested before a word is added, so a line ends with 70 to 79 characters: at
        // most 69, a space and a word of nine letters.
        while (line.size() < 70) {
            if (!line.empty())
                line += ' ';
            line += words[pick(random)];
        }
        lines.push_back(line);
    }
    return lines;
}

// A document of `kPages` pages of 11-point Helvetica text.
std::string textDocument()
{
    // The fixed seed makes runs comparable. One generator serves all pages, so each page continues
    // the sequence and gets text of its own.
    std::mt19937 random(2024);
    std::vector<std::string> contents;
    for (int p = 0; p < kPages; ++p) {
        // Text starts one inch from the left and top edges with 14 points between baselines. The
        // last of the 46 lines sits at 720 - 45 * 14 = 90 points, still on the page.
        std::string content = "BT /F1 11 Tf 14 TL 72 720 Td\n";
        for (const std::string& line : textLines(46, random))
            content += "(" + line + ") Tj T*\n";
        contents.push_back(content + "ET\n");
    }
    fz_buffer* out = tk::call([&](fz_context* c) {
        pdf_document* doc = pdf_create_document(c);
        fz_buffer* result = nullptr;
        fz_try(c)
        {
            pdf_obj* font = pdf_add_new_dict(c, doc, 4);
            pdf_dict_put(c, font, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(c, font, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(c, font, PDF_NAME(BaseFont), "Helvetica");
            pdf_dict_put_name(c, font, PDF_NAME(Encoding), "WinAnsiEncoding");
            for (const std::string& text : contents) {
                pdf_obj* resources = pdf_new_dict(c, doc, 1);
                // The path form creates the Font dictionary on the way. F1 has to match the name
                // that the content stream selects with Tf.
                pdf_dict_putp(c, resources, "Font/F1", font);
                fz_buffer* content =
                    fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
                pdf_obj* page =
                    pdf_add_page(c, doc, fz_make_rect(0, 0, kPageWidth, kPageHeight), 0, resources, content);
                // pdf_add_page only creates the page object; this call links it into the page
                // tree. Position -1 appends, so page order follows the order of the contents.
                pdf_insert_page(c, doc, -1, page);
                pdf_drop_obj(c, page);
                fz_drop_buffer(c, content);
                pdf_drop_obj(c, resources);
            }
            result = fz_new_buffer(c, 1024);
            fz_output* o = fz_new_output_with_buffer(c, result);
            pdf_write_options options = pdf_default_write_options;
            pdf_write_document(c, doc, o, &options);
            // Closing flushes what the output still holds into the buffer, so it has to come
            // before the drop.
            fz_close_output(c, o);
            fz_drop_output(c, o);
            pdf_drop_obj(c, font);
        }
        fz_always(c) pdf_drop_document(c, doc);
        fz_catch(c) fz_rethrow(c);
        return result;
    });
    return tk::takeBufferBytes(out);
}

// A page rendered at 300 dpi: RGB rows, top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The PNG and the returned pixels come from the same pixmap, so the bridge and the command line
// program recognise the same picture. The PDF is opened afresh for each page, which falls outside
// the timed steps.
Picture render(const std::string& pdf, int index, const std::string& pngPath)
{
    Picture picture;
    tk::call([&](fz_context* c) {
        fz_buffer* bytes =
            fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
        fz_stream* stream = nullptr;
        fz_document* doc = nullptr;
        fz_pixmap* pixmap = nullptr;
        // MuPDF reports errors with longjmp. fz_var keeps these locals valid across the jump, so
        // that the cleanup block sees what was really opened.
        fz_var(stream);
        fz_var(doc);
        fz_var(pixmap);
        fz_try(c)
        {
            stream = fz_open_buffer(c, bytes);
            doc = fz_open_document_with_stream(c, "application/pdf", stream);
            // Page units are 1/72 inch, hence the scale of 300 / 72. The final 0 asks for no alpha
            // channel, and the copy below relies on that with its three bytes per pixel.
            pixmap = fz_new_pixmap_from_page_number(c, doc, index, fz_scale(kDpi / 72, kDpi / 72), fz_device_rgb(c), 0);
            fz_save_pixmap_as_png(c, pixmap, pngPath.c_str());
            picture.width = fz_pixmap_width(c, pixmap);
            picture.height = fz_pixmap_height(c, pixmap);
            picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
            // Rows are copied one at a time because the pixmap's stride may exceed width * 3,
            // while the picture's rows follow one another without padding.
            for (int y = 0; y < picture.height; ++y)
                std::memcpy(picture.rgb.data() + size_t(y) * size_t(picture.width) * 3,
                            fz_pixmap_samples(c, pixmap) + size_t(y) * size_t(fz_pixmap_stride(c, pixmap)),
                            size_t(picture.width) * 3);
        }
        fz_always(c)
        {
            // The drop functions accept null, so this block also serves when opening or rendering
            // failed half way.
            fz_drop_pixmap(c, pixmap);
            fz_drop_document(c, doc);
            fz_drop_stream(c, stream);
            fz_drop_buffer(c, bytes);
        }
        fz_catch(c) fz_rethrow(c);
    });
    return picture;
}

// The picture as a packed 24-bit device-independent bitmap in a global block.
platform::HGLOBAL dibOf(const Picture& p)
{
    // Bitmap rows are padded to a multiple of four bytes: 2550 pixels take 7650 bytes, rounded up
    // to 7652.
    const size_t stride = (size_t(p.width) * 3 + 3) / 4 * 4;
    // GHND asks for a movable, zeroed block. It therefore has to be locked to get an address, and
    // the row padding needs no writing. The caller frees the block.
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, 40 + stride * size_t(p.height));
    auto* bytes = static_cast<uint8_t*>(platform::GlobalLock(block));
    // The header gives resolution in pixels per metre: 300 / 0.0254 is 11811.02, rounded to 11811.
    const uint32_t perMetre = uint32_t(kDpi / 0.0254 + 0.5);
    // The fourth value packs two 16-bit fields, one plane in the low half and 24 bits per pixel in
    // the high half, which relies on little-endian order. The positive height declares the rows
    // bottom-up.
    const uint32_t header[10] = {40, uint32_t(p.width), uint32_t(p.height), 1 | (24 << 16), 0, 0, perMetre, perMetre, 0,
                                 0};
    std::memcpy(bytes, header, sizeof header);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.rgb.data() + size_t(y) * size_t(p.width) * 3;
        // The top row of the picture is stored last: with 3300 rows, row 0 goes to stored row
        // 3299.
        uint8_t* to = bytes + 40 + stride * size_t(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            // Bitmaps store blue first, so red and blue change places.
            to[3 * x] = row[3 * x + 2];
            to[3 * x + 1] = row[3 * x + 1];
            to[3 * x + 2] = row[3 * x];
        }
    }
    platform::GlobalUnlock(block);
    return block;
}

// Edges are in pixels of the recognised bitmap, with y counted downwards from the top; buildStream
// turns them into points.
struct Word {
    std::u16string text;
    int left, top, right, bottom;
};

// A missing attribute gives 0. xmlGetProp returns a copy, which has to be freed here.
int intProp(xmlNodePtr node, const char* name)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    int n = v ? std::atoi(reinterpret_cast<const char*>(v)) : 0;
    xmlFree(v);
    return n;
}

// The walk expects words exactly three levels below the root, and the document must have a root
// element. The text is copied, so the caller may free the XML afterwards.
std::vector<Word> wordsOf(xmlDocPtr doc)
{
    std::vector<Word> words;
    for (xmlNodePtr paragraph = xmlDocGetRootElement(doc)->children; paragraph; paragraph = paragraph->next)
        for (xmlNodePtr line = paragraph->children; line; line = line->next)
            for (xmlNodePtr word = line->children; word; word = word->next) {
                // Only the name at this level is checked, which also passes over whitespace nodes
                // between the words.
                if (std::strcmp(reinterpret_cast<const char*>(word->name), "word") != 0)
                    continue;
                xmlChar* value = xmlGetProp(word, reinterpret_cast<const xmlChar*>("value"));
                std::string utf8 = value ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                Word w{
                    {}, intProp(word, "left"), intProp(word, "top"), intProp(word, "right"), intProp(word, "bottom")};
                w.text = platform::Utf16FromUtf8(utf8);
                words.push_back(w);
            }
    return words;
}

// The drawing stream of invisible words over a page of `height` points.
struct Stream {
    std::string bytes;
    // Owns the characters that the run records in bytes point to, so it must stay unchanged until
    // the overlay call has returned.
    std::vector<std::u16string> texts;
    template <class T>
    void add(const T& record)
    {
        // The record's memory is appended as it stands, pointers included, so T has to be
        // trivially copyable and the stream is valid only within this process.
        bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
};

void buildStream(const std::vector<Word>& words, Stream& s)
{
    s.texts.clear();
    // Reserving is needed for correctness, not only speed. If the vector grew, its strings would
    // move, and short ones keep their characters inside the object, so pointers already written
    // into earlier runs would dangle.
    s.texts.reserve(words.size());
    s.bytes.clear();
    s.add(PdfOverlayStreamHeader{PdfOverlayStreamMark, 0});
    s.add(PdfOverlaySetColor{PdfOverlayOpSetColor, 0, 0xFF000000});
    s.add(PdfOverlayTextBegin{PdfOverlayOpTextBegin, 0});
    const double scale = 72 / kDpi;
    for (const Word& w : words) {
        const std::u16string& text = s.texts.emplace_back(w.text);
        PdfOverlayRun run{};
        run.opcode = PdfOverlayOpRun16;
        run.codes = text.data();
        run.count = static_cast<uint32_t>(text.size());
        // The height of the word's box serves as its font size. A box with left 300, top 300 and
        // bottom 350 gives size 50 * 0.24 = 12, x = 72 and y = 792 - 84 = 708, as PDF measures y
        // from the bottom.
        const double size = (w.bottom - w.top) * scale;
        run.textMatrix = PdfMatrix{size, size, 0, 0, w.left * scale, kPageHeight - w.bottom * scale};
        s.add(run);
    }
    s.add(PdfOverlaySimple{PdfOverlayOpTextEnd, 0});
    // The end mark is a bare 16-bit opcode with no fields after it.
    uint16_t end = PdfOverlayOpEnd;
    s.add(end);
}

// The time covers the whole process, with its start and the reading of the PNG, but not the
// counting. Words are runs of characters between whitespace. OpenMP is held to one thread.
size_t tesseractWords(const std::string& png, double& took)
{
    const auto start = bench::Clock::now();
    std::string text;
    bench::runProgram({"tesseract", png, "-", "--dpi", "300"}, &text, {"OMP_THREAD_LIMIT=1"});
    took = bench::secondsSince(start);
    std::istringstream in(text);
    size_t count = 0;
    for (std::string token; in >> token;)
        ++count;
    return count;
}

} // namespace

int main()
{
    // RTLD_LOCAL keeps the engine's symbols out of the global scope, so its functions are reached
    // through the pointers bound below.
    void* engine = dlopen(QUORVEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!engine) {
        std::fprintf(stderr, "cannot load the engine: %s\n", dlerror());
        return 1;
    }
// Each local pointer takes its function's name, so calls read as usual. decltype only borrows the
// type from the header and creates no link dependency on the engine.
#define BIND(name) auto name = reinterpret_cast<decltype(&::name)>(dlsym(engine, #name));
    BIND(PdfInit)
    BIND(PdfTerminate)
    BIND(PdfDocInit)
    BIND(PdfDocFree)
    BIND(PdfDocSaveToFile)
    BIND(PdfOcrBmpToPumaXml)
    BIND(PdfOverlayOcrPage)
#undef BIND
    if (!tk::initialise() || PdfInit() != PDF_INIT_DONE) {
        std::fprintf(stderr, "the engine did not initialise\n");
        return 1;
    }
    const bool haveCli = bench::runProgram({"tesseract", "--version"}) == 0;

    // The process number keeps simultaneous runs out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("ocr_overlay_bench_" + std::to_string(static_cast<long>(::getpid())));
    fs::create_directories(dir);
    const std::string pdf = textDocument();
    // The scanned document begins as one blank page; each page's layer goes on a page of its own after it.
    {
        // The file has no cross-reference table, so opening it depends on the engine finding the
        // objects by itself.
        const std::string blank = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                  "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                  "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<<>>>>endobj\n"
                                  "trailer<</Root 1 0 R>>\n%%EOF\n";
        std::FILE* f = std::fopen((dir / "scan.pdf").c_str(), "wb");
        std::fwrite(blank.data(), 1, blank.size(), f);
        // Closing writes the data out before PdfDocInit opens the same path.
        std::fclose(f);
    }
    const std::u16string scanPath = (dir / "scan.pdf").u16string();
    PdfDocHandle handle{};
    if (PdfDocInit(&handle, scanPath.c_str(), 0, nullptr, 0) != 1) {
        std::fprintf(stderr, "cannot open the scan document\n");
        return 1;
    }

    double bridgeTime = 0, overlayTime = 0, cliTime = 0;
    size_t bridgeWords = 0, cliWords = 0;
    std::printf("page  bridge s  overlay s  words  tesseract words\n");
    for (int p = 0; p < kPages; ++p) {
        const std::string png = (dir / ("page" + std::to_string(p) + ".png")).string();
        Picture picture = render(pdf, p, png);
        platform::HGLOBAL dib = dibOf(picture);

        PdfOcrOptions options{};
        xmlDocPtr xml = nullptr;
        // Rendering and building the bitmap stay outside the bridge's time.
        auto start = bench::Clock::now();
        int32_t recognised = PdfOcrBmpToPumaXml(dib, &options, &xml);
        const double bridge = bench::secondsSince(start);
        platform::GlobalFree(dib);
        if (recognised != 1 || !xml) {
            std::fprintf(stderr, "page %d: PdfOcrBmpToPumaXml gave %d (is tesseract-ocr-eng installed?)\n", p + 1,
                         recognised);
            return 1;
        }
        const std::vector<Word> words = wordsOf(xml);
        xmlFreeDoc(xml);

        // The layer: the page's picture (JPEG) and its words, invisible, on a new page.
        start = bench::Clock::now();
        // Building the command stream counts towards the overlay's time.
        Stream stream;
        buildStream(words, stream);
        PdfOverlayOptions layer{};
        layer.flags = PdfOverlayNewPageAtEnd | PdfOverlayMarkOcrLayer;
        layer.pageWidth = kPageWidth;
        layer.pageHeight = kPageHeight;
        layer.imageWidth = picture.width;
        layer.imageHeight = picture.height;
        // Stretches the picture over the full page, so that it lines up with words placed by their
        // pixel positions.
        layer.imageMatrix = PdfMatrix{kPageWidth, kPageHeight, 0, 0, 0, 0};
        layer.imageDataKind = 0;
        // Three bytes per pixel, as render leaves them.
        layer.imageBitsPerPixel = 24;
        layer.imageEncoding[2] = PdfOverlayImageEncoding{8, 75, 0, 0};
        layer.imageData = picture.rgb.data();
        // A page takes 2550 * 3300 * 3 = 25,245,000 bytes, well within 32 bits.
        layer.imageDataSize = static_cast<uint32_t>(picture.rgb.size());
        layer.fonts[0] = PdfOverlayFont{16, 0x1, nullptr, 0};
        // The layer only borrows this memory: the commands point into stream.texts, so stream and
        // picture have to outlive the call below.
        layer.commands = stream.bytes.data();
        layer.commandsSize = static_cast<uint32_t>(stream.bytes.size());
        int32_t drawn = PdfOverlayOcrPage(nullptr, &handle, 0, &layer);
        const double overlay = bench::secondsSince(start);
        if (drawn != 1) {
            std::fprintf(stderr, "page %d: PdfOverlayOcrPage gave %d\n", p + 1, drawn);
            return 1;
        }

        double cli = 0;
        // Runs after both timed steps, so the other program adds nothing to their times.
        const size_t cliCount = haveCli ? tesseractWords(png, cli) : 0;
        std::printf("%4d  %8.3f  %9.3f  %5zu  %15zu\n", p + 1, bridge, overlay, words.size(), cliCount);
        bridgeTime += bridge;
        overlayTime += overlay;
        cliTime += cli;
        bridgeWords += words.size();
        cliWords += cliCount;
    }
    // Saving is timed apart from the overlay, once for the whole document.
    auto start = bench::Clock::now();
    const std::u16string outPath = (dir / "scanned.pdf").u16string();
    const int32_t saved = PdfDocSaveToFile(&handle, outPath.c_str(), 2);
    const double saveTime = bench::secondsSince(start);
    PdfDocFree(&handle);

    std::printf("\n%d pages at %.0f dpi\n", kPages, kDpi);
    std::printf("bridge (Tesseract and the XML):  %8.3f s\n", bridgeTime);
    std::printf("overlay (picture and text):      %8.3f s  = %.1f %% of the bridge\n", overlayTime,
                100 * overlayTime / bridgeTime);
    // The size is asked for only after a successful save, since file_size throws when the file is
    // missing.
    std::printf("saving the document:             %8.3f s  (result %d, %ju bytes)\n", saveTime, saved,
                static_cast<uintmax_t>(saved == 1 ? fs::file_size(dir / "scanned.pdf") : 0));
    if (haveCli) {
        std::printf("tesseract on the command line:   %8.3f s\n", cliTime);
        // The counts become doubles before the subtraction, because unsigned values would wrap
        // when the bridge found fewer words. For 4900 against 5000 this prints -2.00.
        std::printf("words: bridge %zu, tesseract %zu, difference %.2f %%\n", bridgeWords, cliWords,
                    cliWords ? 100.0 * (double(bridgeWords) - double(cliWords)) / double(cliWords) : 0.0);
    } else {
        std::printf("tesseract (tesseract-ocr) is not installed: no word comparison\n");
    }
    fs::remove_all(dir);
    // The engine is shut down while its library is still loaded; after dlclose the bound pointers
    // are no longer valid.
    PdfTerminate();
    tk::terminate();
    dlclose(engine);
    return 0;
}
