/*
 * Wipes and frees malloc blocks and makes terminated heap copies of text. The narrow copies give
 * null for empty text, while the UTF-16 copy always allocates.
 */
#include "core/base/engine_heap.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace qv::core {

bool PdfZeroFree(void** address, bool freeBlock, bool clearPointer)
{
    if (!address || !*address)
        return false;
    void* block = *address;
    // explicit_bzero: the point is that the bytes are gone, so the compiler
    // must not drop the write before free.
    explicit_bzero(block, malloc_usable_size(block));
    if (freeBlock)
        std::free(block);
    // With freeBlock set and clearPointer not, the caller's pointer still holds the freed address
    // and must not be followed.
    if (clearPointer)
        *address = nullptr;
    return true;
}

char* heapCopyText(const char* text, std::size_t length)
{
    if (!text || length == 0)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char16_t* heapCopyText(std::u16string_view text)
{
    // Sizes are in bytes: three units of text take (3 + 1) * 2 = 8.
    auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    return copy;
}

char* heapCopyText(const char* text) { return text ? heapCopyText(text, std::strlen(text)) : nullptr; }

} // namespace qv::core
