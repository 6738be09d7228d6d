// The PowerDoc page model: creating, navigating, changing and freeing it.
//
// Everything here is plain memory on the engine heap (malloc/free): the page
// conversion, the markup exports and these exports all allocate and release
// the same blocks. No operation throws.
#include "core/page_model.h"

#include "core/annot_records.h"
#include "quorvel/annots.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qv::core {
namespace {

// Four bytes without a terminator, so they are compared with memcmp. A record with neither tag
// counts as uninitialised.
constexpr char kOwnedTag[4] = {'K', 'S', 'T', 'I'};
constexpr char kBorrowedTag[4] = {'B', 'R', 'N', 'I'};

// Results of the model's operations. Most answer a null record with -1 and
// an uninitialised one with -2; deleting and moving pages number theirs apart.
constexpr int32_t kDone = 1;
constexpr int32_t kNullRecord = -1;
constexpr int32_t kNotInitialised = -2;
constexpr int32_t kPageNumberZero = -3;
constexpr int32_t kPageNumberBeyondCount = -4;
// Several names share a number, such as -5 and -6, so a result has a meaning only together with
// the operation that returned it.
constexpr int32_t kPageNotFreed = -5;
constexpr int32_t kNullPath = -5;
constexpr int32_t kEmptyOrLongPath = -6;
constexpr int32_t kBorrowedRecord = -6;
constexpr int32_t kIndexOutOfRange = -6;
// PowerDocClearAll.
constexpr int32_t kPagesNotCleared = -1;
constexpr int32_t kFontsNotCleared = -2;
// PowerDocDeletePages and PowerDocMovePage.
constexpr int32_t kNullRecordOfRange = -2;
constexpr int32_t kNotInitialisedOfRange = -3;
constexpr int32_t kNoPageArray = -4;
constexpr int32_t kBadRange = -5;
// A failed allocation while growing the page or font array.
constexpr int32_t kOutOfMemory = -7;

// A link's GoToR target is a page of another file: deleting or moving pages of
// this document must not renumber it.
constexpr int32_t kActionGoToRemote = 2;

// The tag is read without a null check, so callers test the pointer first.
bool owns(const PowerDoc* doc) { return std::memcmp(doc->tag, kOwnedTag, 4) == 0; }
bool borrows(const PowerDoc* doc) { return std::memcmp(doc->tag, kBorrowedTag, 4) == 0; }
// Reading and navigating are allowed on a borrowed record; only the owner
// may change or free the shared arrays.
bool readable(const PowerDoc* doc) { return owns(doc) || borrows(doc); }

void freeTextRuns(PowerDocTextRun* run)
{
    while (run) {
        // Taken before the node is freed, since its link cannot be read afterwards.
        PowerDocTextRun* next = run->next;
        std::free(run->text);
        std::free(run->charX);
        std::free(run->charY);
        std::free(run);
        run = next;
    }
}

// Frees the list nodes alone and follows no other pointer in them.
void freeImages(PowerDocImage* image)
{
    while (image) {
        PowerDocImage* next = image->next;
        std::free(image);
        image = next;
    }
}

void startPage(PowerDocPage* page, int32_t width, int32_t height, int32_t scaleX, int32_t scaleY, int32_t pageId)
{
    // Overwrites the list heads without freeing them, so the slot must be new memory or a page
    // already released by PowerDocFreePage. The zeroes also put the crop area's first corner at 0
    // 0, which with the values below makes it the whole page.
    std::memset(page, 0, sizeof(*page));
    page->width = width;
    page->height = height;
    page->scaleX = scaleX;
    page->scaleY = scaleY;
    page->cropX2 = page->cropWidth = width;
    page->cropY2 = page->cropHeight = height;
    page->userValue2 = 250;
    page->pageId = pageId;
    page->currentItem = -1;
    page->reserved7 = -1;
}

// Gives a page its number and carries the number into its markup details.
void numberPage(PowerDocPage* page, int32_t number)
{
    page->pageNumber = number;
    for (PowerDocAnnot* annot = page->annotHead; annot; annot = annot->next) {
        if (annot->detail)
            annot->detail->page = number;
    }
}

bool targetsThisDocument(const PowerDocAnnot* annot)
{
    // Annotations that are not links pass as well. A `renumber` function therefore has to leave a
    // target of 0 alone, and both functions in use do.
    return !(annot->kind == POWERDOC_ANNOT_LINK && annot->action == kActionGoToRemote);
}

// Applies `renumber` to the target page of every annotation in the model.
template <class Renumber>
void renumberTargets(PowerDoc* doc, Renumber renumber)
{
    for (int32_t i = 0; i < doc->pageCount; ++i) {
        for (PowerDocAnnot* annot = doc->pages[i].annotHead; annot; annot = annot->next) {
            if (targetsThisDocument(annot))
                annot->destPage = renumber(annot->destPage);
        }
    }
}

// Copies at most size - 1 bytes and always terminates.
void copyText(char* dest, size_t size, const char* src)
{
    // The size must be at least 1, because 0 - 1 would wrap to the largest size_t. The cut counts
    // bytes, not characters.
    size_t length = std::strlen(src);
    if (length > size - 1)
        length = size - 1;
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

// The id as 16 lower-case hex digits. The name field has no room for a
// terminator and is followed directly by the first face name.
void writeFontName(char (&name)[16], int32_t id)
{
    static const char digits[] = "0123456789abcdef";
    // Going through uint32_t keeps a negative id from filling the upper half with ones: -1 becomes
    // 00000000ffffffff.
    uint64_t value = static_cast<uint64_t>(static_cast<uint32_t>(id));
    // Filled from the last digit backwards, so leading zeroes come by themselves: 26 gives
    // 000000000000001a.
    for (int i = 15; i >= 0; --i) {
        name[i] = digits[value & 0xF];
        value >>= 4;
    }
}

} // namespace

// Empties one slot but leaves the array and pageCount as they are, so the other indices stay
// valid. A borrowed record answers success with nothing freed, because its pages belong to the
// owner.
int32_t PowerDocFreePage(PowerDoc* doc, int32_t index) noexcept
{
    if (!doc)
        return kNullRecord;
    if (borrows(doc))
        return kDone;
    if (!owns(doc))
        return kNotInitialised;
    if (!doc->pages)
        return kDone;
    if (index < 0 || index >= doc->pageCount)
        return kIndexOutOfRange;
    PowerDocPage* page = &doc->pages[index];
    freeImages(page->imageHead);
    freeTextRuns(page->textRunHead);
    releaseAnnotList(page->annotHead);
    // Leaves no pointer to the freed lists behind, so freeing the same slot again does not release
    // them twice.
    std::memset(page, 0, sizeof(*page));
    return kDone;
}

PowerDocPage* currentPageRecord(PowerDoc* doc) noexcept
{
    if (!doc || !readable(doc) || !doc->pages)
        return nullptr;
    // currentPage counts from 1, and 0 means that no page was chosen yet. The upper bound is
    // needed because PowerDocDeletePages lowers pageCount without touching currentPage.
    if (doc->currentPage < 1 || doc->currentPage > doc->pageCount)
        return nullptr;
    return &doc->pages[doc->currentPage - 1];
}

} // namespace qv::core

using namespace qv::core;

extern "C" {

// The tag is read before anything is set, so the record's memory must be initialised, for instance
// zeroed. A chance match with the owned tag would make PowerDocFree release stray pointers. The
// unnamed parameters are ignored.
QV_API int32_t PowerDocCreate(PowerDoc* doc, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t userValue, const uint8_t* userTable, int32_t userStamp) noexcept
{
    if (!doc)
        return kNullRecord;
    // Everything an initialised record holds is released first, the
    // information strings included.
    if (owns(doc))
        PowerDocFree(doc);
    doc->reserved1 = doc->reserved2 = doc->reserved3 = 0;
    std::memset(doc->templateFolder, 0, sizeof(doc->templateFolder));
    std::memset(doc->fontFolder, 0, sizeof(doc->fontFolder));
    doc->currentPage = doc->currentIndex = doc->pageCount = doc->nextPageId = 0;
    doc->reserved4 = 0;
    doc->fontsChanged = 0;
    // Whatever an owned record held is free by now. The pointers of a borrowed record are dropped
    // without being freed, since they belong to its owner.
    doc->pages = nullptr;
    doc->fonts = nullptr;
    doc->fontCount = 0;
    doc->author = doc->creator = doc->producer = nullptr;
    doc->title = doc->subject = doc->keywords = nullptr;
    std::memset(&doc->creationDate, 0, sizeof(doc->creationDate));
    std::memset(&doc->modDate, 0, sizeof(doc->modDate));
    doc->pageMode = 0;
    doc->userValue = userValue;
    doc->userStamp = userStamp;
    std::memcpy(doc->tag, kOwnedTag, 4);
    // A given table must hold at least as many bytes as the field; without one, all bytes of the
    // field are set to 1.
    if (userTable)
        std::memcpy(doc->userTable, userTable, sizeof(doc->userTable));
    else
        std::memset(doc->userTable, 1, sizeof(doc->userTable));
    return kDone;
}

// Releases what the record holds, not the record itself, which stays the caller's. A borrowed
// record is left as it is, its tag included.
QV_API void PowerDocFree(PowerDoc* doc) noexcept
{
    if (!doc || !owns(doc))
        return;
    PowerDocClearAll(doc);
    doc->reserved1 = doc->reserved2 = doc->reserved3 = 0;
    doc->userStamp = 0;
    // Has to come after PowerDocClearAll, which frees nothing unless the owned tag is still there.
    std::memset(doc->tag, 0, sizeof(doc->tag));
}

// A null record passes the first block and gets its refusal from PowerDocClearPages, so the answer
// is -1. On a borrowed record clearing the pages reports success but clearing the fonts does not,
// so the answer is -2 and nothing has been freed.
QV_API int32_t PowerDocClearAll(PowerDoc* doc) noexcept
{
    if (doc && owns(doc)) {
        for (char16_t** text :
             {&doc->author, &doc->creator, &doc->producer, &doc->title, &doc->subject, &doc->keywords}) {
            std::free(*text);
            *text = nullptr;
        }
    }
    if (PowerDocClearPages(doc) <= 0)
        return kPagesNotCleared;
    if (PowerDocClearFonts(doc) <= 0)
        return kFontsNotCleared;
    return kDone;
}

QV_API int32_t PowerDocClearPages(PowerDoc* doc) noexcept
{
    if (!doc)
        return kNullRecord;
    if (borrows(doc))
        return kDone;
    if (!owns(doc))
        return kNotInitialised;
    // The lists hang from the page records, so they have to go before the array that holds their
    // heads.
    for (int32_t i = 0; doc->pages && i < doc->pageCount; ++i)
        PowerDocFreePage(doc, i);
    std::free(doc->pages);
    doc->pages = nullptr;
    // Resetting nextPageId lets the ids of new pages start at 0 again.
    doc->currentPage = doc->currentIndex = doc->pageCount = doc->nextPageId = 0;
    return kDone;
}

QV_API int32_t PowerDocClearFonts(PowerDoc* doc) noexcept
{
    if (!doc)
        return kNullRecord;
    if (borrows(doc))
        return kBorrowedRecord;
    if (!owns(doc))
        return kNotInitialised;
    // The font records lie in one flat block. Their `key` pointers came from the caller and are
    // not freed.
    std::free(doc->fonts);
    doc->fonts = nullptr;
    doc->fontCount = 0;
    doc->fontsChanged = 0;
    return kDone;
}

// Returns the page that was current before, which is 0 on a new record, so success is any value
// from 0 up and errors are negative. A borrowed record may call it because only the record's own
// two position fields change.
QV_API int32_t PowerDocGoToPage(PowerDoc* doc, int32_t pageNumber) noexcept
{
    if (!doc)
        return kNullRecord;
    if (!readable(doc))
        return kNotInitialised;
    if (pageNumber < 1)
        return kPageNumberZero;
    if (pageNumber > doc->pageCount)
        return kPageNumberBeyondCount;
    int32_t previous = doc->currentPage;
    doc->currentPage = pageNumber;
    doc->currentIndex = pageNumber - 1;
    return previous;
}

QV_API int32_t PowerDocCreatePage(PowerDoc* doc, int32_t width, int32_t height, int32_t scaleX, int32_t scaleY) noexcept
{
    if (!doc)
        return kNullRecord;
    if (!owns(doc))
        return kNotInitialised;
    // Without an array the count is taken as 0, whatever pageCount says.
    size_t count = doc->pages ? static_cast<size_t>(doc->pageCount) : 0;
    auto* grown = static_cast<PowerDocPage*>(std::realloc(doc->pages, (count + 1) * sizeof(PowerDocPage)));
    if (!grown)
        return kOutOfMemory;
    // Stored only after success, so a failed realloc leaves the old pages in place. Growing may
    // move the array, which makes page pointers taken earlier invalid.
    doc->pages = grown;
    startPage(&grown[count], width, height, scaleX, scaleY, doc->nextPageId);
    doc->pageCount = static_cast<int32_t>(count + 1);
    // Ids come from their own counter, not from the count. After pages with ids 0, 1 and 2 and the
    // deletion of one, the next page gets id 3 although its index is 2.
    ++doc->nextPageId;
    // The new page becomes the current one, and the result is the number of the page left, 0 for
    // the first page.
    return PowerDocGoToPage(doc, doc->pageCount);
}

QV_API int32_t PowerDocReCreatePage(PowerDoc* doc, int32_t pageIndex, int32_t width, int32_t height, int32_t scaleX,
                                    int32_t scaleY) noexcept
{
    if (!doc)
        return kNullRecord;
    if (!owns(doc))
        return kNotInitialised;
    // PowerDocFreePage checks the index, so one outside the array ends here as kPageNotFreed and
    // startPage never writes to it.
    if (!doc->pages || PowerDocFreePage(doc, pageIndex) != kDone)
        return kPageNotFreed;
    startPage(&doc->pages[pageIndex], width, height, scaleX, scaleY, doc->nextPageId);
    return PowerDocGoToPage(doc, pageIndex + 1);
}

QV_API int32_t PowerDocDeletePages(PowerDoc* doc, int32_t firstIndex, int32_t lastIndex) noexcept
{
    if (!doc)
        return kNullRecordOfRange;
    if (!owns(doc))
        return kNotInitialisedOfRange;
    if (!doc->pages)
        return kNoPageArray;
    // Kept because pageCount changes before the targets are judged by the old numbering.
    const int32_t oldCount = doc->pageCount;
    // A whole, ordered range inside the pages, leaving at least one page.
    if (firstIndex < 0 || lastIndex < firstIndex || lastIndex >= oldCount || lastIndex - firstIndex + 1 >= oldCount)
        return kBadRange;
    const int32_t removed = lastIndex - firstIndex + 1;

    for (int32_t i = firstIndex; i <= lastIndex; ++i)
        PowerDocFreePage(doc, i);
    // The two ranges can overlap, which rules out memcpy. When the last page is among those
    // deleted, the length is 0 and nothing moves.
    std::memmove(&doc->pages[firstIndex], &doc->pages[lastIndex + 1],
                 static_cast<size_t>(oldCount - lastIndex - 1) * sizeof(PowerDocPage));
    // The vacated tail would otherwise hold second copies of the moved pages'
    // pointers.
    std::memset(&doc->pages[oldCount - removed], 0, static_cast<size_t>(removed) * sizeof(PowerDocPage));
    doc->pageCount = oldCount - removed;
    // Pages before the gap keep their numbers.
    for (int32_t i = firstIndex; i < doc->pageCount; ++i)
        numberPage(&doc->pages[i], i + 1);

    // With five pages and indices 1 to 2 deleted, target 1 stays, 2 and 3 become 0, 4 becomes 2
    // and 5 becomes 3. A target beyond the old count becomes 0 too, as it could otherwise come to
    // point at a page that it never named.
    renumberTargets(doc, [&](int32_t target) {
        if (target < firstIndex + 1)
            return target;
        if (target <= lastIndex + 1 || target > oldCount)
            return 0;
        return target - removed;
    });
    return kDone;
}

QV_API int32_t PowerDocMovePage(PowerDoc* doc, int32_t fromIndex, int32_t toIndex) noexcept
{
    if (!doc)
        return kNullRecordOfRange;
    if (!owns(doc))
        return kNotInitialisedOfRange;
    if (!doc->pages)
        return kNoPageArray;
    const int32_t count = doc->pageCount;
    if (count < 1 || fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count)
        return kBadRange;
    if (fromIndex == toIndex)
        return kDone;

    // A plain copy of the record: its list pointers move along to the new slot, so nothing is
    // freed and no list ends up with two owners.
    PowerDocPage moving = doc->pages[fromIndex];
    if (fromIndex < toIndex)
        std::memmove(&doc->pages[fromIndex], &doc->pages[fromIndex + 1],
                     static_cast<size_t>(toIndex - fromIndex) * sizeof(PowerDocPage));
    else
        std::memmove(&doc->pages[toIndex + 1], &doc->pages[toIndex],
                     static_cast<size_t>(fromIndex - toIndex) * sizeof(PowerDocPage));
    doc->pages[toIndex] = moving;

    // Only pages between the two positions shift, so pages and targets outside this range keep
    // their numbers.
    const int32_t low = fromIndex < toIndex ? fromIndex : toIndex;
    const int32_t high = fromIndex < toIndex ? toIndex : fromIndex;
    for (int32_t i = low; i <= high; ++i)
        numberPage(&doc->pages[i], i + 1);

    // Moving index 0 to 2 turns target 1 into 3, 2 into 1 and 3 into 2. The other way round, from
    // 2 to 0, 3 becomes 1, 1 becomes 2 and 2 becomes 3.
    renumberTargets(doc, [&](int32_t target) {
        const int32_t index = target - 1;
        if (index < low || index > high)
            return target;
        if (index == fromIndex)
            return toIndex + 1;
        return fromIndex < toIndex ? target - 1 : target + 1;
    });
    return kDone;
}

QV_API int32_t PowerDocAddFontFromFile(PowerDoc* doc, const char* path, const char* faceName, int32_t kind,
                                       int32_t flag, int32_t style, int32_t option, void* key, int32_t* found,
                                       int32_t* index) noexcept
{
    // Both outputs are set before any check, so a caller that gets an error never reads stale
    // values.
    if (found)
        *found = 0;
    if (index)
        *index = -1;
    if (!found || !index || !doc)
        return kNullRecord;
    if (!owns(doc))
        return kNotInitialised;
    if (!path)
        return kNullPath;
    // A path that does not fit the record is refused: cut short it would name
    // another file and never match itself again.
    const size_t pathLength = std::strlen(path);
    // A path as long as the field is refused as well, because the terminator needs the last byte.
    if (pathLength == 0 || pathLength >= sizeof(PowerDocFont::filePath))
        return kEmptyOrLongPath;

    // A font counts as known when a non-null key is the same pointer or the path is the same byte
    // for byte. A hit returns the existing id and ignores the face name, style and other settings
    // of this call.
    for (int32_t i = 0; doc->fonts && i < doc->fontCount; ++i) {
        const PowerDocFont& font = doc->fonts[i];
        if ((key && font.key == key) || std::strcmp(font.filePath, path) == 0) {
            *found = 1;
            *index = i;
            return font.id;
        }
    }

    size_t count = doc->fonts ? static_cast<size_t>(doc->fontCount) : 0;
    auto* grown = static_cast<PowerDocFont*>(std::realloc(doc->fonts, (count + 1) * sizeof(PowerDocFont)));
    if (!grown)
        return kOutOfMemory;
    doc->fonts = grown;
    PowerDocFont& font = grown[count];
    std::memset(&font, 0, sizeof(font));
    // The id is the index at which the font is appended, so ids start at 0 and cannot be confused
    // with the negative errors.
    font.id = static_cast<int32_t>(count);
    font.kind = kind;
    font.flag = flag;
    // Keeps the low 16 bits: 0x12345 is stored as 0x2345.
    font.style = style & 0xFFFF;
    font.option = option;
    font.active = 1;
    font.key = key;
    writeFontName(font.name, font.id);
    if (faceName) {
        // All slots get the same name, cut to the slot's size where needed. Without a face name
        // they stay empty from the memset.
        for (char* slot : font.faceNames)
            copyText(slot, sizeof(font.faceNames[0]), faceName);
    }
    // The extra byte is the terminator, and the length check above guarantees room for it.
    std::memcpy(font.filePath, path, pathLength + 1);

    *index = font.id;
    doc->fontCount = static_cast<int32_t>(count + 1);
    doc->fontsChanged = 1;
    // With no valid current page the font is still added, and just this mark is left out.
    if (PowerDocPage* current = currentPageRecord(doc))
        current->fontsAdded = 1;
    return font.id;
}

// The list still belongs to the record, so the pointer is good only until the page is freed. Null
// stands for a page without annotations as well as for a bad record or number.
QV_API PowerDocAnnot* PowerDocReturnPageAnnotsPtr(PowerDoc* doc, int32_t pageNumber) noexcept
{
    if (!doc || !readable(doc) || !doc->pages)
        return nullptr;
    if (pageNumber < 1 || pageNumber > doc->pageCount)
        return nullptr;
    return doc->pages[pageNumber - 1].annotHead;
}

} // extern "C"
