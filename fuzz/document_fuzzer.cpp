// libFuzzer target: a file goes the reader's way through the engine's
// exports. It is opened and counted, its fields are set, pages are drawn and
// converted into the page model, a note is added, pages are moved, deleted
// and copied out, and the document is saved with each save flag and reopened.
// Any crash, hang, leak or sanitizer report is a fault, and so is a broken
// promise of the exports:
//   - a document that opens has at least one page;
//   - a page change that fails leaves the page count as it was, one that
//     succeeds changes it as asked;
//   - a save that reports success wrote a file that opens again with the
//     document's pages, and so does a copy of pages that reports success.
// Built only by a build configured with KESTROVA_FUZZ (clang); scripts/fuzz
// builds and runs it.
#include "quorvel/annots.h"
#include "quorvel/conversion.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The pages, fields and saves an input may cost: enough to reach every path,
// few enough to keep inputs fast.
constexpr int kPagesDrawn = 2;
constexpr int kPagesConverted = 3;
constexpr int kPagesMeasured = 64;
constexpr int kFieldsSet = 16;
constexpr int kOptionsSelected = 1024;
constexpr int kSaveFlags[] = {0, 1, 2, 3, 4, 8, 16, 31};

std::string folder; // private to this process, removed at exit

std::u16string wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

[[noreturn]] void broken(const char* promise, int expected, int got)
{
    std::fprintf(stderr, "document_fuzzer: %s (expected %d, got %d)\n", promise, expected, got);
    std::abort();
}

void expectEqual(const char* promise, int expected, int got)
{
    if (expected != got)
        broken(promise, expected, got);
}

void removeFolder()
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A file that a save or a copy reported written opens with `pages` pages.
void expectOpens(const std::string& path, int pages)
{
    PdfDocHandle h{};
    int opened = PdfDocInit(&h, wide(path).c_str(), 0, nullptr, 1);
    expectEqual("a written file opens again", 1, opened);
    expectEqual("a written file shows the document's pages", pages, PdfDocGetPageCount(&h));
    expectEqual("an open document closes", 1, PdfDocFree(&h));
}

void setFields(PdfDocHandle& h)
{
    int set = 0;
    for (PdfFieldNode* node = PdfGetFirstField(&h); node && set < kFieldsSet; node = node->next, ++set) {
        switch (node->fieldType) {
        case PdfFieldTypeText: PdfSetTextField(&h, node, "Kestrova \xC3\xA9t\xC3\xA9 \xE2\x9C\x93 (1)", 1); break;
        case PdfFieldTypeCheckBox: PdfSetButtonField(&h, node, 2, nullptr, 1); break;
        case PdfFieldTypeRadio: PdfSetButtonField(&h, node, 1, nullptr, 1); break;
        case PdfFieldTypeChoice: {
            auto* info = static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
            if (!info || info->optionCount < 0 || info->optionCount > kOptionsSelected)
                break;
            std::vector<int32_t> selection(static_cast<size_t>(info->optionCount), 0);
            if (!selection.empty())
                selection.back() = 1;
            PdfSetChoiceField(&h, node, 0, selection.empty() ? nullptr : selection.data(), "typed", 1);
            break;
        }
        default: break;
        }
    }
}

// One small tile, as the reader's render thread draws it.
void drawPage(PdfDocHandle& h, int page)
{
    PdfBmpBuffer* context = nullptr;
    PdfToBmpBufferInit(h.document, page, &context, 1, 1, 1, 1, 0, 0.0);
    if (!context)
        return;
    std::vector<uint8_t> tile(64 * 96 * 4, 0xFF);
    PdfToBmpBufferOldStyle(context, tile.data() + 63 * 96 * 4, 92, 119, 96, 64, -96 * 4, 0, 0, 0, 0.15, 1, nullptr);
    PdfToBmpBufferFree(&context);
}

void convertPages(PdfDocHandle& h, int pages)
{
    std::vector<PowerDocPageInfo> infos(static_cast<size_t>(std::min(pages, kPagesMeasured)));
    Pdf2PowerDocPageRangeInfo(&h, 1, static_cast<int32_t>(infos.size()), 1, 1, infos.data());
    PowerDoc model{};
    if (PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0) != 1)
        return;
    const uint32_t last = static_cast<uint32_t>(std::min(pages, kPagesConverted));
    std::vector<int32_t> results(last), times(last);
    Pdf2PowerDocPageRange(&h, &model, 1, last, 1, 1, nullptr, results.data(), times.data(), 0, -1, 1, 1);
    Pdf2PowerDocRePageRange(&h, &model, 1, 1, 2, 2, nullptr, results.data(), times.data(), 0, -1, 1, 0);
    PowerDocFree(&model);
}

void addNote(PdfDocHandle& h)
{
    std::string subtype = "Text";
    std::u16string nm = u"fuzz-note", author = u"Kestrova", subject = u"Note", text = u"A note \u00E9\u2713",
                   date = u"D:20240102030405Z";
    PowerDocAnnotDetail d{};
    d.page = 1;
    d.kind = POWERDOC_ANNOT_TEXT;
    d.defaultFlags = static_cast<uint32_t>(PdfGetAnnotMarkupDefaultFlags(POWERDOC_ANNOT_TEXT));
    d.flags = 4;
    d.rect = PdfRect{100, 200, 124, 230};
    d.subtype = subtype.data();
    d.nm = nm.data();
    d.t = author.data();
    d.subj = subject.data();
    d.contents = text.data();
    d.creationDateText = date.data();
    d.modDateText = date.data();
    d.popupRect = PdfRect{130, 200, 300, 300};
    d.popupFlags = 28;
    PowerDocAnnot* markup = nullptr;
    PowerDocAnnot* popup = nullptr;
    PdfAddMarkupAnnot(&h, nullptr, &d, 1, &markup, &popup);
    PdfFreeMarkupAnnotPointers(&markup, &popup);
}

// Moves the first page to the end and back, deletes the last page, rotates
// the first: each change is all or nothing.
void changePages(PdfDocHandle& h)
{
    int pages = PdfDocGetPageCount(&h);
    if (pages < 2)
        return;
    PdfDocMovePage(&h, 1, pages);
    expectEqual("a move keeps the page count", pages, PdfDocGetPageCount(&h));
    PdfDocMovePage(&h, pages, 1);
    expectEqual("a move keeps the page count", pages, PdfDocGetPageCount(&h));
    int deleted = PdfDocDeletePages(&h, pages, pages);
    expectEqual("a delete removes the pages it reports", deleted == 1 ? pages - 1 : pages, PdfDocGetPageCount(&h));
    PdfRotatePage(&h, 1, 90);
}

void copyPages(PdfDocHandle& h)
{
    std::string copy = folder + "/copy.pdf";
    if (PdfDocExtractPages(&h, wide(copy).c_str(), 1, 1, 0, 0) == 1)
        expectEqual("a copy of one page shows it", 1, PdfGetPageCountFromFile(wide(copy).c_str()));
}

void saveAndReopen(PdfDocHandle& h, const std::string& input)
{
    const int pages = PdfDocGetPageCount(&h);
    std::string saved = folder + "/saved.pdf";
    for (int flags : kSaveFlags) {
        if (PdfDocSaveToFile(&h, wide(saved).c_str(), flags) == 1)
            expectOpens(saved, pages);
    }
    // Saving over the file the document reads from, as the reader's Save does.
    if (PdfDocSaveToFile(&h, wide(input).c_str(), 1) == 1)
        expectOpens(input, pages);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (PdfInit() != 1) {
        std::fprintf(stderr, "document_fuzzer: the engine did not initialise\n");
        std::exit(1);
    }
    std::string pattern = (fs::temp_directory_path() / "kestrova-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "document_fuzzer: no temporary folder\n");
        std::exit(1);
    }
    folder = pattern;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = folder + "/input.pdf";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }
    PdfGetPageCountFromFile(wide(input).c_str());

    PdfDocHandle h{};
    int opened = PdfDocInit(&h, wide(input).c_str(), 0, nullptr, 1);
    if (opened != 1) {
        if (h.document)
            PdfDocFree(&h);
        return 0;
    }
    int pages = PdfDocGetPageCount(&h);
    if (pages < 1)
        broken("a document that opens has pages", 1, pages);

    setFields(h);
    for (int page = 1; page <= std::min(pages, kPagesDrawn); ++page)
        drawPage(h, page);
    if (pages > kPagesDrawn)
        drawPage(h, pages);
    convertPages(h, pages);
    addNote(h);
    changePages(h);
    copyPages(h);
    saveAndReopen(h, input);
    expectEqual("an open document closes", 1, PdfDocFree(&h));
    return 0;
}
