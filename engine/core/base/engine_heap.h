// The engine's heap: blocks the engine hands out or keeps in its records come
// from malloc and go back through free (or PdfZeroFree).
#pragma once

#include <cstddef>
#include <string_view>

namespace qv::core {

// When *address holds a block: overwrites the whole block (its usable size as
// the heap reports it, not a length the caller claims) with zeros, frees it
// when freeBlock is set, nulls the pointer when clearPointer is set, and
// returns true. Returns false for a null address or a null pointer.
bool PdfZeroFree(void** address, bool freeBlock, bool clearPointer);

// A heap copy of a NUL-terminated text (exactly length + 1 bytes), or null
// when the text is null or empty. Throws std::bad_alloc when out of memory.
char* heapCopyText(const char* text);
char* heapCopyText(const char* text, std::size_t length);
// A heap copy of UTF-16 text with its terminating zero (length + 1 units),
// also for an empty text. Throws std::bad_alloc when out of memory.
char16_t* heapCopyText(std::u16string_view text);

} // namespace qv::core
