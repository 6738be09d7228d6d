/*
 * Provides the memory under the edit context: a table of record sizes and growth steps, an arena
 * for the records and growable arrays of pointers to them. The arena hands out zeroed blocks from
 * a chain of chunks and takes none back singly; all go together in arenaRelease. The arrays own
 * only their pointer buffers, so releasing an array leaves its records alone. An array needs a
 * nonzero step before it can grow.
 */
#include "edit/edit_memory.h"

#include <cstdlib>
#include <cstring>

namespace qv::edit {
namespace {

// `size` is in bytes, `step` in array entries. The row number is the kind, so rows can't be
// reordered.
struct KindInfo {
    uint32_t size;
    uint32_t step;
};

// Kinds 0 to 27: record size and the growth step of the kind's array (0 for
// the kinds without one).
constexpr KindInfo kKinds[] = {
    {sizeof(PdfEditElement), 16},        // 0 null element
    {sizeof(PdfEditPath), 2},            // 1 path
    {sizeof(PdfEditTextObject), 128},    // 2 text object
    {sizeof(PdfEditText), 8192},         // 3 text
    {sizeof(PdfEditCharacter), 8192},    // 4 character
    {sizeof(PdfEditNewLine), 128},       // 5 new line
    {sizeof(PdfEditTextEnd), 128},       // 6 text end
    {sizeof(PdfEditImage), 256},         // 7 image
    {sizeof(PdfEditElement), 16},        // 8 shading
    {sizeof(PdfEditForm), 32},           // 9 form
    {sizeof(PdfEditElement), 64},        // 10 group begin
    {sizeof(PdfEditElement), 64},        // 11 group end
    {sizeof(PdfEditElement), 64},        // 12 marked-content begin
    {sizeof(PdfEditElement), 64},        // 13 marked-content end
    {sizeof(PdfEditElement), 64},        // 14 marked-content point
    {sizeof(PdfEditElement), 2},         // 15 form end
    {sizeof(PdfEditCallerRecord), 16},   // 16 caller record
    {sizeof(PdfEditFontRef), 16},        // 17 font-list element
    {sizeof(PdfEditElement), 16},        // 18 caller record, header alone
    {sizeof(PdfEditTextLine), 128},      // 19 text line
    {sizeof(PdfEditLineMember), 0},      // 20 line member: in its line's members
    {sizeof(PdfEditCharacter), 0},       // 21 text-block character
    {sizeof(PdfEditRect), 0},            // 22 rectangle
    {sizeof(PdfEditImageChange), 0},     // 23 new image
    {sizeof(PdfEditImageChange), 0},     // 24 image data
    {sizeof(PdfEditRedaction), 0},       // 25 redaction
    {sizeof(PdfEditImageExtraction), 0}, // 26 image extraction
    {sizeof(PdfEditImageOperation), 0},  // 27 image operation
};

constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

// Both blocks are zero-filled, which is why new records start out empty. At all times used + free
// equals size.
PdfEditChunk* newChunk(uint32_t size)
{
    auto* node = static_cast<PdfEditChunk*>(std::calloc(1, sizeof(PdfEditChunk)));
    if (!node)
        return nullptr;
    node->buffer = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!node->buffer) {
        std::free(node);
        return nullptr;
    }
    node->size = size;
    node->free = size;
    return node;
}

} // namespace

// An unlisted kind, such as 28, gets the size of the bare header.
uint32_t recordSize(uint32_t kind)
{
    return kind < kKindCount ? kKinds[kind].size : static_cast<uint32_t>(sizeof(PdfEditElement));
}

// The 0 for a kind without an array makes PdfEditPtrArrayGrow refuse it.
uint32_t kindArrayStep(uint32_t kind) { return kind < PDF_EDIT_KIND_ARRAY_COUNT ? kKinds[kind].step : 0; }

bool arenaStart(PdfEditPage* page)
{
    PdfEditChunk* first = newChunk(kChunkSize);
    if (!first)
        return false;
    page->firstChunk = first;
    page->chunks = first;
    return true;
}

// Sizes are rounded up to a multiple of 8: 13 bytes take (13 + 7) & ~7 = 16. The upper limit on
// `n` keeps the rounded size within 32 bits.
void* PdfEditArenaAlloc(PdfEditPage* page, size_t n)
{
    if (!page || n == 0 || n > UINT32_MAX - 7)
        return nullptr;
    const uint32_t rounded = static_cast<uint32_t>((n + 7) & ~size_t{7});
    PdfEditChunk* chunk = page->chunks;
    // Searches from the newest chunk back to the oldest, so a small block may land in an older
    // chunk and addresses don't follow the order of creation.
    while (chunk && chunk->free < rounded)
        chunk = chunk->older;
    if (!chunk) {
        // The test is on `n` but `rounded` bytes are taken, so kChunkSize has to stay a multiple
        // of 8. A larger block gets a chunk of exactly its rounded size.
        chunk = newChunk(n <= kChunkSize ? kChunkSize : rounded);
        if (!chunk)
            return nullptr;
        chunk->older = page->chunks;
        if (page->chunks)
            page->chunks->newer = chunk;
        page->chunks = chunk;
        if (!page->firstChunk)
            page->firstChunk = chunk;
    }
    void* block = chunk->buffer + chunk->used;
    chunk->used += rounded;
    chunk->free -= rounded;
    return block;
}

void arenaRelease(PdfEditPage* page) noexcept
{
    PdfEditChunk* chunk = page->chunks;
    while (chunk) {
        // Read before the chunk is overwritten, or the rest of the chain would be lost.
        PdfEditChunk* older = chunk->older;
        std::memset(chunk->buffer, 0, chunk->size);
        std::free(chunk->buffer);
        std::memset(chunk, 0, sizeof *chunk);
        std::free(chunk);
        chunk = older;
    }
    page->chunks = nullptr;
    page->firstChunk = nullptr;
}

// Makes room for one more entry without changing the length; the caller stores the entry and
// counts it. With step 128, a full array of 128 goes to 256. The buffer may move, so its address
// must not be kept across a call.
PdfEditElement** PdfEditPtrArrayGrow(PdfEditPtrArray* array)
{
    if (!array)
        return nullptr;
    if (!array->buffer) {
        if (array->step == 0)
            return nullptr;
        array->buffer = static_cast<PdfEditElement**>(std::calloc(array->step, sizeof(PdfEditElement*)));
        array->length = 0;
        array->capacity = array->buffer ? array->step : 0;
        return array->buffer;
    }
    if (array->step == 0) {
        ptrArrayRelease(array);
        return nullptr;
    }
    if (array->length + uint64_t{1} > array->capacity) {
        const uint64_t capacity = uint64_t{array->capacity} + array->step;
        if (capacity > UINT32_MAX || capacity > SIZE_MAX / sizeof(PdfEditElement*))
            return nullptr;
        // Kept in a separate variable so that on failure the old buffer and its entries stay
        // valid.
        void* grown = std::realloc(array->buffer, capacity * sizeof(PdfEditElement*));
        if (!grown)
            return nullptr;
        array->buffer = static_cast<PdfEditElement**>(grown);
        // realloc leaves the added part unset; zeroing it makes unused slots null.
        std::memset(array->buffer + array->capacity, 0, (capacity - array->capacity) * sizeof(PdfEditElement*));
        array->capacity = static_cast<uint32_t>(capacity);
    }
    return array->buffer;
}

// Clears the step as well, so the array can't grow again until a new step is set.
void ptrArrayRelease(PdfEditPtrArray* array) noexcept
{
    std::free(array->buffer);
    array->buffer = nullptr;
    array->length = 0;
    array->capacity = 0;
    array->step = 0;
}

bool ptrArrayAppend(PdfEditPtrArray* array, PdfEditElement* record)
{
    PdfEditElement** buffer = PdfEditPtrArrayGrow(array);
    if (!buffer)
        return false;
    buffer[array->length++] = record;
    return true;
}

// Rounds `count` up to whole steps: 130 with step 128 gives (130 + 127) / 128 * 128 = 256. A count
// of 0 still gets one step. The old buffer pointer is overwritten without being freed, so pass
// only a new or released array.
bool ptrArrayReserve(PdfEditPtrArray* array, uint32_t step, uint32_t count)
{
    array->buffer = nullptr;
    array->length = 0;
    array->capacity = 0;
    array->step = step;
    if (step == 0)
        return false;
    const uint64_t capacity = (uint64_t{count} + step - 1) / step * step;
    if (capacity == 0)
        return PdfEditPtrArrayGrow(array) != nullptr;
    if (capacity > UINT32_MAX)
        return false;
    array->buffer = static_cast<PdfEditElement**>(std::calloc(capacity, sizeof(PdfEditElement*)));
    if (!array->buffer)
        return false;
    array->capacity = static_cast<uint32_t>(capacity);
    return true;
}

} // namespace qv::edit
