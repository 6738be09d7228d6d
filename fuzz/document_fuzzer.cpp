// libFuzzer target: a file goes the reader's way through the engine's
// exports, and an outside caller's way through the assembly, inspector,
// metadata and edit exports. It is opened and counted, its metadata and
// objects are read, its fields are set, pages are drawn and converted into
// the page model, its images are extracted, a page is edited (a deletion and
// a replacement), a note is added, its form data goes out to FDF and comes
// back in, pages are moved, deleted and copied out, it is merged with
// itself, and the document is saved with each save flag and reopened. Any
// crash, hang, leak or sanitizer report is a fault, and so is a broken
// promise of the exports:
//   - a document that opens has at least one page;
//   - a page change that fails leaves the page count as it was, one that
//     succeeds changes it as asked; an edit, an FDF import and the reading
//     of metadata, objects and images change no page count;
//   - a save that reports success wrote a file that opens again with the
//     document's pages, and so do a copy of pages and a merge that report
//     success (a merge with the pages of its runs);
//   - an inspector listing reports the records it made.
// Built only by a build configured with KESTROVA_FUZZ (clang); scripts/fuzz
// builds and runs it.
#include "platform/global_memory.h"
#include "quorvel/annots.h"
#include "quorvel/assembly.h"
#include "quorvel/conversion.h"
#include "quorvel/edit.h"
#include "quorvel/fields.h"
#include "quorvel/handle.h"
#include "quorvel/inspector.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "quorvel/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kRecordsInspected = 256;
constexpr int kInspectionDepth = 4;
constexpr int kObjectsTriedAsImages = 64;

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
        case PdfFieldTypeCheckBox: PdfSetButtonField(&h, node, PDF_BUTTON_TOGGLE, nullptr, 1); break;
        case PdfFieldTypeRadio: PdfSetButtonField(&h, node, PDF_BUTTON_ON, nullptr, 1); break;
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
    if (PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0) != POWERDOC_DONE)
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
    if (PdfDocExtractPages(&h, wide(copy).c_str(), 1, 1, 0, 0) == PDF_PAGES_DONE)
        expectEqual("a copy of one page shows it", 1, PdfGetPageCountFromFile(wide(copy).c_str()));
}

// The information, preferences, bookmarks and permissions, as the reader reads them.
void readMetadata(PdfDocHandle& h)
{
    const int pages = PdfDocGetPageCount(&h);
    PowerDoc model{};
    if (PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0) == POWERDOC_DONE) {
        Pdf2PowerDocExtractDocProperties(&h, &model);
        Pdf2PowerDocExtractDocPref(&h, &model);
        PowerDocFree(&model);
    }
    PowerDocBookmark* bookmarks = nullptr;
    Pdf2PowerDocExtractBookmarks(&h, &bookmarks);
    Pdf2PowerDocFreeBookmarks(&bookmarks);
    uint32_t permissions = 0;
    int32_t keyBits = 0, isAES = 0, revision = 0;
    Pdf2PowerDocGetPermissions(&h, &permissions, &keyBits, &isAES, &revision);
    Pdf2PowerDocSetDocProperties(&h, 1, u"Kestrova \u00E9");
    expectEqual("reading metadata keeps the page count", pages, PdfDocGetPageCount(&h));
}

// Lists the level below every container record, depth first, within a budget.
void inspectLevel(PdfDocHandle& h, const PdfObjInfo* parent, int depth, int& budget)
{
    PdfObjInfo* head = nullptr;
    const int32_t made = PdfGetPdfObjInfo(&h, 0, nullptr, parent, &head, depth == 0 ? 1 : 0);
    int listed = 0;
    for (const PdfObjInfo* r = head; r; r = r->next)
        ++listed;
    expectEqual("an inspector listing reports the records it made", listed, made < 0 ? -made : made);
    budget -= listed;
    for (PdfObjInfo* r = head; r && budget > 0 && depth < kInspectionDepth; r = r->next)
        if (r->container)
            inspectLevel(h, r, depth + 1, budget);
    PdfObjInfo* clone = head ? PdfClonePdfObjInfo(head, 0) : nullptr;
    PdfFreePdfObjInfo(&clone);
    expectEqual("an inspector list frees as many records as it holds", listed, PdfFreePdfObjInfo(&head));
}

void inspect(PdfDocHandle& h)
{
    int budget = kRecordsInspected;
    inspectLevel(h, nullptr, 0, budget);
}

void freeImageBlocks(PdfImageData& data)
{
    for (void** block : {&data.pixels, &data.raw, &data.mask, &data.softMask}) {
        platform::GlobalFree(*block);
        *block = nullptr;
    }
    if (data.colorKey) {
        platform::GlobalUnlock(data.colorKey);
        platform::GlobalFree(data.colorKey);
        data.colorKey = nullptr;
    }
}

void extractImages(PdfDocHandle& h)
{
    for (int32_t num = 1; num <= kObjectsTriedAsImages; ++num) {
        PdfEditImageExtraction record{};
        record.data.rawRequested = 1;
        PdfImageExtractBySDFObjNum(&h, num, &record);
        freeImageBlocks(record.data);
    }
}

// A page edit as an outside caller makes it: the first character removed,
// the last replaced, executed, and the file saved and opened again.
void editPage(PdfDocHandle& h)
{
    const int pages = PdfDocGetPageCount(&h);
    PdfEditPage* page = nullptr;
    if (PdfEditPageBegin(&h, 1, &page) != 1 || !page) {
        expectEqual("a failed edit keeps the page count", pages, PdfDocGetPageCount(&h));
        return;
    }
    const PdfEditPtrArray& chars = page->kinds[PDF_EDIT_KIND_CHARACTER];
    if (chars.length >= 2) {
        auto* first = reinterpret_cast<PdfEditCharacter*>(chars.buffer[0]);
        first->header.flags |= PDF_EDIT_CHANGE_REMOVE;
        PdfEditAddToChangeList(&h, page, &page->changeList, &first->header);
        const int32_t result = PdfEditExecuteChangeList(&h, page);
        if (result == 1 || result == 2) {
            // A context executes once: the replacement is made on the page read anew.
            PdfEditPageEnd(&h, &page);
            if (PdfEditPageBegin(&h, 1, &page) == 1 && page && page->kinds[PDF_EDIT_KIND_CHARACTER].length > 0) {
                const PdfEditPtrArray& again = page->kinds[PDF_EDIT_KIND_CHARACTER];
                auto* last = reinterpret_cast<PdfEditCharacter*>(again.buffer[again.length - 1]);
                last->charCode = 'K';
                last->header.flags |= PDF_EDIT_CHANGE_REPLACE;
                PdfEditAddToChangeList(&h, page, &page->changeList, &last->header);
                PdfEditExecuteChangeList(&h, page);
            }
        }
    }
    if (page)
        PdfEditPageEnd(&h, &page);
    expectEqual("an edit keeps the page count", pages, PdfDocGetPageCount(&h));
}

// Form data and annotations out to FDF and back in.
void fdfRoundTrip(PdfDocHandle& h)
{
    const int pages = PdfDocGetPageCount(&h);
    const std::string fdf = folder + "/data.fdf";
    if (PdfDocExportFDF(&h, wide(fdf).c_str(), "input.pdf", nullptr, nullptr, 1, 1, 0, nullptr, 0, 0, 0, 0, 1, 1) ==
        PDF_FDF_DONE)
        PdfDocImportFDF(&h, wide(fdf).c_str(), 1, 1, 1);
    expectEqual("an FDF round trip keeps the page count", pages, PdfDocGetPageCount(&h));
}

// The input merged with itself: all of it as the base, its first two pages appended.
void mergeWithItself(const std::string& input, int pages)
{
    const std::string merged = folder + "/merged.pdf";
    std::vector<PdfMergeEntry> entries(2);
    std::memset(entries.data(), 0, entries.size() * sizeof(PdfMergeEntry));
    const std::u16string path = wide(input);
    if (path.size() >= sizeof(entries[0].path) / sizeof(char16_t))
        return;
    for (PdfMergeEntry& e : entries)
        path.copy(e.path, path.size());
    entries[0].insertAt = 1;
    entries[0].firstPage = 1;
    entries[0].lastPage = -1;
    entries[1].insertAt = 0x7FFFFFFF;
    entries[1].firstPage = 1;
    entries[1].lastPage = 2;
    if (PdfMergeFiles(wide(merged).c_str(), 2, entries.data(), 0) == 2)
        expectOpens(merged, pages + std::min(pages, 2));
}

void saveAndReopen(PdfDocHandle& h, const std::string& input)
{
    const int pages = PdfDocGetPageCount(&h);
    std::string saved = folder + "/saved.pdf";
    for (int flags : kSaveFlags) {
        if (PdfDocSaveToFile(&h, wide(saved).c_str(), flags) == PDF_DOC_DONE)
            expectOpens(saved, pages);
    }
    // Saving over the file the document reads from, as the reader's Save does.
    if (PdfDocSaveToFile(&h, wide(input).c_str(), PDF_SAVE_INCREMENTAL) == PDF_DOC_DONE)
        expectOpens(input, pages);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (PdfInit() != PDF_INIT_DONE) {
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

    // The merge reads the input as it came, before anything saves over it.
    mergeWithItself(input, pages);
    readMetadata(h);
    inspect(h);
    setFields(h);
    for (int page = 1; page <= std::min(pages, kPagesDrawn); ++page)
        drawPage(h, page);
    if (pages > kPagesDrawn)
        drawPage(h, pages);
    convertPages(h, pages);
    extractImages(h);
    editPage(h);
    addNote(h);
    fdfRoundTrip(h);
    changePages(h);
    copyPages(h);
    saveAndReopen(h, input);
    expectEqual("an open document closes", 1, PdfDocFree(&h));
    return 0;
}
