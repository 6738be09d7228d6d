// The PowerDoc page model: creating, navigating, changing and freeing it.
//
// Everything here is plain memory on the engine heap (malloc/free): the page
// conversion, the markup exports and these exports all allocate and release
// the same blocks. No operation throws.
#include "core/page_model/page_model.h"

#include "core/page_model/annot_records.h"
#include "quorvel/annots.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace qv::core {
namespace {

// Manages a PowerDoc record whose pages and fonts are heap arrays, with linked lists of text runs,
// images and annotations hanging from the pages. A four-byte tag decides what a call may do:
// creation writes the owner tag, calls that change the arrays demand it, and reading or navigating
// accepts the borrower tag too. Adding a page makes it current, and later calls find it through
// the one-based current page number. Deleting and moving shift page records in place, then rewrite
// page numbers and annotation targets. Freeing runs from lists to arrays to tag, because the lists
// are reached through the arrays and the clearing calls test the tag.
constexpr char kOwnedTag[4] = {'K', 'S', 'T', 'I'};
// Four characters without a terminator, so tags are compared with memcmp over 4 bytes and not as
// strings.
constexpr char kBorrowedTag[4] = {'B', 'R', 'N', 'I'};

// PowerDocFreePage: an index outside the pages.
constexpr int32_t kIndexOutOfRange = -6;

// A link's GoToR target is a page of another file: deleting or moving pages of
// this document must not renumber it.
constexpr int32_t kActionGoToRemote = 2;

// Reading and navigating are allowed on a borrowed record; only the owner
// may change or free the shared arrays.
bool borrows(const PowerDoc* doc) { return doc && std::memcmp(doc->tag, kBorrowedTag, 4) == 0; }

// The next pointer is read before the run is freed. A run that got no character positions has null
// charX and charY, which free accepts.
void freeTextRuns(PowerDocTextRun* run)
{
    while (run) {
        PowerDocTextRun* next = run->next;
        std::free(run->text);
        std::free(run->charX);
        std::free(run->charY);
        std::free(run);
        run = next;
    }
}

void freeImages(PowerDocImage* image)
{
    while (image) {
        PowerDocImage* next = image->next;
        std::free(image);
        image = next;
    }
}

// Expects a slot that owns nothing: either raw memory from realloc or a page already emptied by
// PowerDocFreePage. Lists still attached here would be lost.
void startPage(PowerDocPage* page, int32_t width, int32_t height, int32_t scaleX, int32_t scaleY, int32_t pageId)
{
    // Zeroing comes first because realloc leaves the new slot undefined, and the list heads must
    // be null before anything appends to or frees them.
    std::memset(page, 0, sizeof(*page));
    page->width = width;
    page->height = height;
    page->scaleX = scaleX;
    page->scaleY = scaleY;
    // The crop box starts out as the whole page: its other corner stays at the zeroes just
    // written, and its far corner and size equal the page size.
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
        // An annotation may have no detail record, and then there is no copy of the number to keep
        // in step.
        if (annot->detail)
            annot->detail->page = number;
    }
}

// The action counts for links alone; an annotation of another kind is renumbered whatever its
// action field holds.
bool targetsThisDocument(const PowerDocAnnot* annot)
{
    return !(annot->kind == POWERDOC_ANNOT_LINK && annot->action == kActionGoToRemote);
}

// Applies `renumber` to the target page of every annotation in the model.
template <class Renumber>
void renumberTargets(PowerDoc* doc, Renumber renumber)
{
    // Runs over the pages as they stand now, so callers rearrange the array and set pageCount
    // first; annotations of deleted pages are gone by then. The callback takes and returns
    // one-based page numbers.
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
    // The size must be at least 1, since size - 1 is unsigned and would wrap around at zero.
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
    // Going through uint32_t keeps a negative id from being sign-extended, so the upper eight
    // digits are zeroes.
    uint64_t value = static_cast<uint64_t>(static_cast<uint32_t>(id));
    // Filled from the right, lowest four bits first: id 26 gives "a", then "1", then zeroes, which
    // reads 000000000000001a.
    for (int i = 15; i >= 0; --i) {
        name[i] = digits[value & 0xF];
        value >>= 4;
    }
}

} // namespace

bool powerDocInitialised(const PowerDoc* doc) noexcept { return doc && std::memcmp(doc->tag, kOwnedTag, 4) == 0; }

bool powerDocReadable(const PowerDoc* doc) noexcept { return powerDocInitialised(doc) || borrows(doc); }

int32_t PowerDocFreePage(PowerDoc* doc, int32_t index) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    // A borrower does not own these lists, so the call reports success and leaves them alone.
    if (borrows(doc))
        return POWERDOC_DONE;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    if (!doc->pages)
        return POWERDOC_DONE;
    if (index < 0 || index >= doc->pageCount)
        return kIndexOutOfRange;
    PowerDocPage* page = &doc->pages[index];
    freeImages(page->imageHead);
    freeTextRuns(page->textRunHead);
    releaseAnnotList(page->annotHead);
    // Clears the list heads just freed, so freeing the same page again finds empty lists.
    std::memset(page, 0, sizeof(*page));
    return POWERDOC_DONE;
}

// The pointer aims into the pages array and goes stale when that array is reallocated or its
// records are shifted; fetch it again after adding, deleting or moving pages.
PowerDocPage* currentPageRecord(PowerDoc* doc) noexcept
{
    if (!doc || !powerDocReadable(doc) || !doc->pages)
        return nullptr;
    if (doc->currentPage < 1 || doc->currentPage > doc->pageCount)
        return nullptr;
    return &doc->pages[doc->currentPage - 1];
}

} // namespace qv::core

using namespace qv::core;

extern "C" {

// The unnamed integers are accepted and ignored. The tag is read before any field is written, so
// the record passed in must have defined tag bytes, zeroes for instance; with the owner tag in
// place its pointers are taken as real and freed.
QV_API int32_t PowerDocCreate(PowerDoc* doc, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t userValue, const uint8_t* userTable, int32_t userStamp) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    // Everything an initialised record holds is released first, the
    // information strings included.
    if (powerDocInitialised(doc))
        PowerDocFree(doc);
    // The fields are set one by one because the record may come in with any content; a stale
    // pointer left here would be freed later by the clearing calls.
    doc->reserved1 = doc->reserved2 = doc->reserved3 = 0;
    std::memset(doc->templateFolder, 0, sizeof(doc->templateFolder));
    std::memset(doc->fontFolder, 0, sizeof(doc->fontFolder));
    doc->currentPage = doc->currentIndex = doc->pageCount = doc->nextPageId = 0;
    doc->reserved4 = 0;
    doc->fontsChanged = 0;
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
    // Without a caller's table, each byte of the record's own table is set to 1, not 0.
    if (userTable)
        std::memcpy(doc->userTable, userTable, sizeof(doc->userTable));
    else
        std::memset(doc->userTable, 1, sizeof(doc->userTable));
    return POWERDOC_DONE;
}

QV_API void PowerDocFree(PowerDoc* doc) noexcept
{
    if (!doc || !powerDocInitialised(doc))
        return;
    // Must come before the tag is wiped: the clearing calls test the tag and would release nothing
    // without it. Once it is wiped, a second call returns at the check above.
    PowerDocClearAll(doc);
    doc->reserved1 = doc->reserved2 = doc->reserved3 = 0;
    doc->userStamp = 0;
    std::memset(doc->tag, 0, sizeof(doc->tag));
}

QV_API int32_t PowerDocClearAll(PowerDoc* doc) noexcept
{
    // The information strings are freed for an owner only, and set to null so that clearing twice
    // does not free them twice. The record keeps its tag and can take new pages and fonts
    // afterwards.
    if (doc && powerDocInitialised(doc)) {
        for (char16_t** text :
             {&doc->author, &doc->creator, &doc->producer, &doc->title, &doc->subject, &doc->keywords}) {
            std::free(*text);
            *text = nullptr;
        }
    }
    // Success is a positive code here; zero or less stops the sequence before the fonts are
    // touched.
    if (PowerDocClearPages(doc) <= 0)
        return POWERDOC_PAGES_NOT_CLEARED;
    if (PowerDocClearFonts(doc) <= 0)
        return POWERDOC_FONTS_NOT_CLEARED;
    return POWERDOC_DONE;
}

QV_API int32_t PowerDocClearPages(PowerDoc* doc) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    if (borrows(doc))
        return POWERDOC_DONE;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    // The lists are released before the array, which holds the only pointers to them.
    for (int32_t i = 0; doc->pages && i < doc->pageCount; ++i)
        PowerDocFreePage(doc, i);
    std::free(doc->pages);
    doc->pages = nullptr;
    // Page ids start from 0 again along with the counts, so an id is unique only between two
    // clearings.
    doc->currentPage = doc->currentIndex = doc->pageCount = doc->nextPageId = 0;
    return POWERDOC_DONE;
}

QV_API int32_t PowerDocClearFonts(PowerDoc* doc) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    if (borrows(doc))
        return POWERDOC_BORROWED;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    std::free(doc->fonts);
    doc->fonts = nullptr;
    doc->fontCount = 0;
    doc->fontsChanged = 0;
    return POWERDOC_DONE;
}

// Returns the page number that was current before, so a caller can go back to it; 0 means no page
// had been chosen. Only the record's own position changes, which is why a borrowed record is
// accepted.
QV_API int32_t PowerDocGoToPage(PowerDoc* doc, int32_t pageNumber) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    if (!powerDocReadable(doc))
        return POWERDOC_NOT_INITIALISED;
    if (pageNumber < 1)
        return POWERDOC_PAGE_BELOW_ONE;
    if (pageNumber > doc->pageCount)
        return POWERDOC_PAGE_BEYOND_COUNT;
    int32_t previous = doc->currentPage;
    doc->currentPage = pageNumber;
    // The zero-based twin of currentPage; the two are set together.
    doc->currentIndex = pageNumber - 1;
    return previous;
}

QV_API int32_t PowerDocCreatePage(PowerDoc* doc, int32_t width, int32_t height, int32_t scaleX, int32_t scaleY) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    size_t count = doc->pages ? static_cast<size_t>(doc->pageCount) : 0;
    // The array grows by one record per call and may move, which invalidates pointers to earlier
    // pages. On failure realloc leaves the old block intact, so the document is unchanged.
    auto* grown = static_cast<PowerDocPage*>(std::realloc(doc->pages, (count + 1) * sizeof(PowerDocPage)));
    if (!grown)
        return POWERDOC_OUT_OF_MEMORY;
    doc->pages = grown;
    startPage(&grown[count], width, height, scaleX, scaleY, doc->nextPageId);
    doc->pageCount = static_cast<int32_t>(count + 1);
    ++doc->nextPageId;
    // The new page becomes current and the previous page number is returned: with two pages and
    // page 1 current, the new page is 3 and the result is 1. For the first page the result is 0.
    return PowerDocGoToPage(doc, doc->pageCount);
}

QV_API int32_t PowerDocReCreatePage(PowerDoc* doc, int32_t pageIndex, int32_t width, int32_t height, int32_t scaleX,
                                    int32_t scaleY) noexcept
{
    if (!doc)
        return POWERDOC_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    // PowerDocFreePage also does the range check. The array is tested separately because that call
    // reports success when there is none.
    if (!doc->pages || PowerDocFreePage(doc, pageIndex) != POWERDOC_DONE)
        return POWERDOC_NO_SUCH_PAGE;
    startPage(&doc->pages[pageIndex], width, height, scaleX, scaleY, doc->nextPageId);
    return PowerDocGoToPage(doc, pageIndex + 1);
}

QV_API int32_t PowerDocDeletePages(PowerDoc* doc, int32_t firstIndex, int32_t lastIndex) noexcept
{
    if (!doc)
        return POWERDOC_RANGE_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return POWERDOC_RANGE_NOT_INITIALISED;
    if (!doc->pages)
        return POWERDOC_RANGE_NO_PAGE_ARRAY;
    const int32_t oldCount = doc->pageCount;
    // A whole, ordered range inside the pages, leaving at least one page.
    if (firstIndex < 0 || lastIndex < firstIndex || lastIndex >= oldCount || lastIndex - firstIndex + 1 >= oldCount)
        return POWERDOC_RANGE_BAD;
    const int32_t removed = lastIndex - firstIndex + 1;

    // Has to precede the shift, which overwrites these records and with them the pointers to their
    // lists.
    for (int32_t i = firstIndex; i <= lastIndex; ++i)
        PowerDocFreePage(doc, i);
    // With 5 pages and indexes 1 to 2 deleted, the two records from index 3 on move to index 1,
    // slots 3 and 4 are zeroed and the count becomes 3. The array is not shrunk, and memmove is
    // needed because source and destination can overlap.
    std::memmove(&doc->pages[firstIndex], &doc->pages[lastIndex + 1],
                 static_cast<size_t>(oldCount - lastIndex - 1) * sizeof(PowerDocPage));
    // The vacated tail would otherwise hold second copies of the moved pages'
    // pointers.
    std::memset(&doc->pages[oldCount - removed], 0, static_cast<size_t>(removed) * sizeof(PowerDocPage));
    doc->pageCount = oldCount - removed;
    // Pages before the range keep their numbers, so numbering starts at the first shifted record.
    for (int32_t i = firstIndex; i < doc->pageCount; ++i)
        numberPage(&doc->pages[i], i + 1);

    // Targets are one-based while the range is zero-based. In the same example, target 1 stays, 2
    // and 3 become 0 because their pages are gone, 4 becomes 2 and 5 becomes 3; a target of 6,
    // beyond the old count, also becomes 0.
    renumberTargets(doc, [&](int32_t target) {
        if (target < firstIndex + 1)
            return target;
        if (target <= lastIndex + 1 || target > oldCount)
            return 0;
        return target - removed;
    });
    return POWERDOC_RANGE_DONE;
}

QV_API int32_t PowerDocMovePage(PowerDoc* doc, int32_t fromIndex, int32_t toIndex) noexcept
{
    if (!doc)
        return POWERDOC_RANGE_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return POWERDOC_RANGE_NOT_INITIALISED;
    if (!doc->pages)
        return POWERDOC_RANGE_NO_PAGE_ARRAY;
    const int32_t count = doc->pageCount;
    if (count < 1 || fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count)
        return POWERDOC_RANGE_BAD;
    if (fromIndex == toIndex)
        return POWERDOC_RANGE_DONE;

    // A plain copy carries the list pointers along. The shift overwrites the old slot and the copy
    // goes into the one left over, so each list still has one owner and nothing is freed.
    PowerDocPage moving = doc->pages[fromIndex];
    if (fromIndex < toIndex)
        std::memmove(&doc->pages[fromIndex], &doc->pages[fromIndex + 1],
                     static_cast<size_t>(toIndex - fromIndex) * sizeof(PowerDocPage));
    else
        std::memmove(&doc->pages[toIndex + 1], &doc->pages[toIndex],
                     static_cast<size_t>(fromIndex - toIndex) * sizeof(PowerDocPage));
    doc->pages[toIndex] = moving;

    // Only records between the two positions changed place, so numbers and targets outside this
    // span stay valid.
    const int32_t low = fromIndex < toIndex ? fromIndex : toIndex;
    const int32_t high = fromIndex < toIndex ? toIndex : fromIndex;
    for (int32_t i = low; i <= high; ++i)
        numberPage(&doc->pages[i], i + 1);

    // Moving index 1 to 3 turns target 2 into 4, while 3 and 4 step down to 2 and 3. Moving index
    // 3 to 1 turns 4 into 2, while 2 and 3 step up. Targets outside the span, 0 included, are
    // returned as they are.
    renumberTargets(doc, [&](int32_t target) {
        const int32_t index = target - 1;
        if (index < low || index > high)
            return target;
        if (index == fromIndex)
            return toIndex + 1;
        return fromIndex < toIndex ? target - 1 : target + 1;
    });
    return POWERDOC_RANGE_DONE;
}

QV_API int32_t PowerDocAddFontFromFile(PowerDoc* doc, const char* path, const char* faceName, int32_t kind,
                                       int32_t flag, int32_t style, int32_t option, void* key, int32_t* found,
                                       int32_t* index) noexcept
{
    // The outputs get their "nothing found" values before any check, so they are defined on every
    // error return for which the caller supplied them.
    if (found)
        *found = 0;
    if (index)
        *index = -1;
    if (!found || !index || !doc)
        return POWERDOC_NULL_RECORD;
    if (!powerDocInitialised(doc))
        return POWERDOC_NOT_INITIALISED;
    if (!path)
        return POWERDOC_NULL_PATH;
    // A path that does not fit the record is refused: cut short it would name
    // another file and never match itself again.
    const size_t pathLength = std::strlen(path);
    // Equal length is refused too, since the terminator needs a byte of the field.
    if (pathLength == 0 || pathLength >= sizeof(PowerDocFont::filePath))
        return POWERDOC_BAD_PATH;

    // A font counts as known when its key or its exact path matches, whichever entry comes first.
    // A null key matches nothing, leaving the path to decide. A hit changes neither the document
    // nor the stored font.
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
        return POWERDOC_OUT_OF_MEMORY;
    doc->fonts = grown;
    PowerDocFont& font = grown[count];
    // Without a face name the name slots stay as the empty strings written here.
    std::memset(&font, 0, sizeof(font));
    // The id is the position in the array, so the first font gets 0; the count is raised only
    // after the record is complete.
    font.id = static_cast<int32_t>(count);
    font.kind = kind;
    font.flag = flag;
    // Only the low 16 bits of the style are kept.
    font.style = style & 0xFFFF;
    font.option = option;
    font.active = 1;
    font.key = key;
    writeFontName(font.name, font.id);
    if (faceName) {
        for (char* slot : font.faceNames)
            copyText(slot, sizeof(font.faceNames[0]), faceName);
    }
    std::memcpy(font.filePath, path, pathLength + 1);

    *index = font.id;
    doc->fontCount = static_cast<int32_t>(count + 1);
    doc->fontsChanged = 1;
    // The mark goes on the page that is current at this moment; with no valid current page the
    // font is still added.
    if (PowerDocPage* current = currentPageRecord(doc))
        current->fontsAdded = 1;
    return font.id;
}

// The list still belongs to the document and lasts until its page is freed. Null can mean a page
// without annotations as well as a bad record or page number.
QV_API PowerDocAnnot* PowerDocReturnPageAnnotsPtr(PowerDoc* doc, int32_t pageNumber) noexcept
{
    if (!doc || !powerDocReadable(doc) || !doc->pages)
        return nullptr;
    if (pageNumber < 1 || pageNumber > doc->pageCount)
        return nullptr;
    return doc->pages[pageNumber - 1].annotHead;
}

} // extern "C"
