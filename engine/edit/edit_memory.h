// The memory of a page edit context: the arena its records come from, its
// growable pointer arrays, and the size and growth step of each kind.
//
// Records are never freed one by one: they live in arena chunks that the
// context frees at its end. Arrays and chunks come from the C heap, because
// callers read the arrays' buffers in place.
#pragma once

#include "quorvel/edit.h"

#include <cstddef>
#include <cstdint>

namespace qv::edit {

// Chunk size of the arena; a larger request gets a chunk of its own.
inline constexpr uint32_t kChunkSize = 0x80000;
// Growth steps of `elements` and of the change lists.
inline constexpr uint32_t kElementsStep = 32768;
inline constexpr uint32_t kChangeListStep = 4096;
// Growth steps of a text line's arrays.
inline constexpr uint32_t kLineMembersStep = 128;
inline constexpr uint32_t kLineCharsStep = 4;

// The record size of kind `kind`: of the engine's kinds 0 to 20 and of the
// caller-built kinds 21 to 27; the header's size for any other kind.
uint32_t recordSize(uint32_t kind);
// The growth step of the kind array of kind 0 to 19.
uint32_t kindArrayStep(uint32_t kind);

// A zeroed block of `n` bytes from the context's arena, rounded up to 8 bytes
// so that every record is aligned for its doubles and pointers. Null for 0,
// or when memory is exhausted. Searches the chunks from the newest for room,
// else makes a chunk of kChunkSize (of the rounded size when n is larger)
// and puts it first.
void* PdfEditArenaAlloc(PdfEditPage* page, size_t n);
// Makes the first chunk of an empty arena; false when memory is exhausted.
bool arenaStart(PdfEditPage* page);
// Zeroes and frees every chunk, newest first, and empties the arena.
void arenaRelease(PdfEditPage* page) noexcept;

// Makes room for one more entry and returns the buffer, or null:
// - no buffer yet: allocates `step` zeroed entries (null when step is 0);
// - a buffer and step 0: frees the buffer and empties the array (how an array is freed);
// - full: grows by `step` entries; when that fails the old buffer stays.
PdfEditElement** PdfEditPtrArrayGrow(PdfEditPtrArray* array);
// Frees the buffer and empties the array, keeping nothing (step 0).
void ptrArrayRelease(PdfEditPtrArray* array) noexcept;
// Appends `record` (growing first); false when growing failed.
bool ptrArrayAppend(PdfEditPtrArray* array, PdfEditElement* record);
// A new array with the given step and capacity for `count` entries rounded
// up to whole steps, the length still 0; false when memory is exhausted.
bool ptrArrayReserve(PdfEditPtrArray* array, uint32_t step, uint32_t count);
// The entry at `position`, or null outside the array.
inline PdfEditElement* ptrArrayAt(const PdfEditPtrArray& array, uint32_t position)
{
    return array.buffer && position < array.length ? array.buffer[position] : nullptr;
}

} // namespace qv::edit
