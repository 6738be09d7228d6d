// Merging files: runs of pages of several files, in entry order, into one
// new file.
#include "core/base/export_guard.h"
#include "quorvel/assembly.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "toolkit/page_import.h"
#include "toolkit/security_handlers.h"
#include "toolkit/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::assembly {
namespace {

using qv::toolkit::Document;

constexpr size_t kPathUnits = sizeof(PdfMergeEntry::path) / sizeof(char16_t);

// A step of the merge that cannot be done; the merge answers for it with the
// number of entries finished.
class MergeStepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry's fields, read without assuming the packed record's alignment.
struct Entry {
    std::u16string path;
    int32_t insertAt = 0;
    int32_t firstPage = 0;
    int32_t lastPage = 0;
    int32_t mode = 0;
};

Entry readEntry(const PdfMergeEntry* record)
{
    Entry e;
    char16_t path[kPathUnits];
    std::memcpy(path, reinterpret_cast<const char*>(record) + offsetof(PdfMergeEntry, path), sizeof path);
    const char16_t* end = std::find(path, path + kPathUnits, u'\0');
    if (end == path + kPathUnits)
        throw MergeStepFailure("an entry's path has no terminating zero");
    e.path.assign(path, static_cast<size_t>(end - path));
    auto field = [&](size_t offset) {
        int32_t value;
        std::memcpy(&value, reinterpret_cast<const char*>(record) + offset, sizeof value);
        return value;
    };
    e.insertAt = field(offsetof(PdfMergeEntry, insertAt));
    e.firstPage = field(offsetof(PdfMergeEntry, firstPage));
    e.lastPage = field(offsetof(PdfMergeEntry, lastPage));
    e.mode = field(offsetof(PdfMergeEntry, mode));
    return e;
}

bool isBase(const Entry& e) { return e.insertAt == 1 && e.firstPage == 1 && e.lastPage == -1; }

// A file opened as the merge opens its files: the security handler is asked
// as in an open without a password, and a file whose pages cannot be read
// without one is refused.
Document openForMerge(const std::u16string& path)
{
    Document doc = Document::openFile(path);
    toolkit::initSecurityHandler(doc);
    if (doc.needsPassword())
        throw MergeStepFailure("a source needs a password");
    return doc;
}

// The source now open; the importer goes before its document.
struct Source {
    std::u16string path;
    Document doc;
    int pageCount = 0;
    std::unique_ptr<toolkit::PageImporter> importer;
};

// The pages of the entry's run: firstPage .. min(lastPage, page count), where
// a lastPage of -1 is the source's last page; any other lastPage below
// firstPage makes the run empty.
std::vector<int> runOf(const Entry& e, int pageCount)
{
    const bool toTheEnd = e.lastPage == -1;
    if (!toTheEnd && e.lastPage < e.firstPage)
        return {};
    if (e.firstPage < 1 || e.firstPage > pageCount)
        throw MergeStepFailure("the run begins outside its source");
    const int last = toTheEnd ? pageCount : std::min(e.lastPage, pageCount);
    std::vector<int> pages;
    for (int n = e.firstPage; n <= last; ++n)
        pages.push_back(n);
    return pages;
}

void mergeEntry(const Entry& e, Document& destination, std::unique_ptr<Source>& source)
{
    if (!source || source->path != e.path) {
        source.reset();
        auto opened = std::make_unique<Source>();
        opened->path = e.path;
        opened->doc = openForMerge(e.path);
        opened->pageCount = opened->doc.pageCount();
        opened->importer = std::make_unique<toolkit::PageImporter>(opened->doc, destination);
        source = std::move(opened);
    }
    std::vector<int> run = runOf(e, source->pageCount);
    if (run.empty())
        return;
    // Inserting page by page (mode 1) at c, c + 1, ... and importing the run
    // in one step put the pages in the same places; both share what the
    // pages of one source share.
    int count = destination.pageCount();
    uint32_t at = static_cast<uint32_t>(e.insertAt);
    int position = at > static_cast<uint32_t>(count) ? count + 1 : std::max(1, e.insertAt);
    source->importer->importPages(run, position);
}

int32_t merge(const char16_t* outPath, uint32_t count, const PdfMergeEntry* entries, int32_t flags)
{
    Document destination;
    uint32_t next = 0;
    Entry first = core::failingWith(PDF_MERGE_FAILED, [&] { return readEntry(entries); });
    if (isBase(first)) {
        destination = core::failingWith(PDF_MERGE_FAILED, [&] { return openForMerge(first.path); });
        next = 1;
    } else {
        destination = Document::create();
        // A new document holds what the runs brought along and nothing else.
        destination.dropUnusedObjectsOnSave();
    }
    // Sources' streams written without a filter are compressed: the merged
    // file is no larger than what the runs need.
    destination.compressStreamsOnSave();
    std::unique_ptr<Source> source;
    int32_t finished = 0;
    for (uint32_t i = next; i < count; ++i, ++finished) {
        core::failingWith(PDF_MERGE_FAILED - finished, [&] {
            Entry e = i == 0 ? first : readEntry(entries + i);
            mergeEntry(e, destination, source);
        });
    }
    source.reset();
    core::failingWith(PDF_MERGE_FAILED - finished, [&] {
        // A file without pages is no document: nothing is written.
        if (destination.pageCount() < 1)
            throw MergeStepFailure("the runs hold no page");
        toolkit::saveDocument(destination, toolkit::utf16View(outPath), flags & toolkit::SaveFlag::mask);
    });
    return static_cast<int32_t>(count);
}

} // namespace
} // namespace qv::assembly

extern "C" {

QV_API int32_t PdfMergeFiles(const char16_t* outPath, uint32_t count, const PdfMergeEntry* entries,
                             int32_t flags) noexcept
{
    using namespace qv::assembly;
    if (!outPath || !entries || count == 0)
        return PDF_MERGE_REFUSED;
    if (count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return PDF_MERGE_REFUSED;
    return qv::core::guarded<int32_t>(PDF_MERGE_FAILED, [&] { return merge(outPath, count, entries, flags); });
}

QV_API int32_t PdfMergeFilesSimple(const char16_t* outPath, const char16_t* pathList, int32_t count, int32_t insertAt,
                                   int32_t firstPage, int32_t lastPage) noexcept
{
    using namespace qv::assembly;
    if (!outPath || !pathList || count < 2 || (count == 2 && (firstPage < 1 || lastPage < 1)))
        return PDF_MERGE_REFUSED;
    return qv::core::guarded<int32_t>(PDF_MERGE_BUILD_FAILED, [&]() -> int32_t {
        std::vector<PdfMergeEntry> entries;
        try {
            entries.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return PDF_MERGE_NO_MEMORY;
        }
        const char16_t* at = pathList;
        int64_t pagesBefore = 0; // pages of the files from the second one to the one before
        for (int32_t i = 0; i < count; ++i) {
            std::u16string_view path = qv::toolkit::utf16View(at);
            at += path.size() + 1;
            if (path.size() >= kPathUnits)
                return PDF_MERGE_BUILD_FAILED - i;
            PdfMergeEntry& e = entries[static_cast<size_t>(i)];
            path.copy(e.path, path.size());
            e.path[path.size()] = 0;
            if (i == 0) {
                e.insertAt = 1;
                e.firstPage = 1;
                e.lastPage = -1;
            } else if (count == 2) {
                e.insertAt = insertAt;
                e.firstPage = firstPage;
                e.lastPage = lastPage;
            } else {
                // The later files follow one another from the first one's
                // position: 0 is the front, as 1 is, and a position beyond
                // the first file (negative ones included) appends each.
                const int64_t start = insertAt == 0 ? 1 : insertAt;
                const int64_t position = start < 0 ? start : start + pagesBefore;
                e.insertAt = static_cast<int32_t>(std::clamp<int64_t>(position, std::numeric_limits<int32_t>::min(),
                                                                      std::numeric_limits<int32_t>::max()));
                e.firstPage = 1;
                e.lastPage = -1;
            }
            e.mode = 0;
            if (count > 2 && i >= 1 && i < count - 1) {
                int32_t pages = PdfGetPageCountFromFile(e.path);
                if (pages < 0)
                    return PDF_MERGE_BUILD_FAILED - (i + 1);
                pagesBefore += pages;
            }
        }
        return PdfMergeFiles(outPath, static_cast<uint32_t>(count), entries.data(), PDF_SAVE_FULL);
    });
}

} // extern "C"
