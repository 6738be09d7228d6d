/*
 * Hands out heap blocks whose handle is the address of a header in front of the bytes. The other
 * calls first put the handle through one tag check and then use the header, so no table of blocks
 * is kept. The bytes do not move, and freeing does not consult the lock count.
 */
#include "platform/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

// The handle points at this header; the bytes follow it, aligned as malloc
// aligns. The tag tells a live block from anything else handed in.
struct alignas(std::max_align_t) Block {
    std::uint64_t tag;
    std::size_t size;
    std::atomic<int> locks;
};

constexpr std::uint64_t kLiveTag = 0x4b47'4c4f'4241'4c31; // "KGLOBAL1"

// The tag is read through the handle, so one that is not null must point at readable memory.
Block* blockOf(HGLOBAL handle)
{
    auto* block = static_cast<Block*>(handle);
    if (!block || block->tag != kLiveTag)
        return nullptr;
    return block;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes)
{
    // Keeps the sum with the header from wrapping round to a small allocation.
    if (bytes > SIZE_MAX - sizeof(Block))
        return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(Block) + bytes) : std::malloc(sizeof(Block) + bytes);
    if (!raw)
        return nullptr;
    auto* block = new (raw) Block{kLiveTag, bytes, {0}};
    return block;
}

void* GlobalLock(HGLOBAL handle)
{
    Block* block = blockOf(handle);
    if (!block)
        return nullptr;
    block->locks.fetch_add(1);
    return block + 1;
}

bool GlobalUnlock(HGLOBAL handle)
{
    Block* block = blockOf(handle);
    if (!block)
        return false;
    int expected = block->locks.load();
    // A failed exchange reloads expected, so the count stops at zero. From 2 locks the answer is
    // true, from 1 it is false.
    while (expected > 0 && !block->locks.compare_exchange_weak(expected, expected - 1)) {
    }
    return expected > 1;
}

std::size_t GlobalSize(HGLOBAL handle)
{
    Block* block = blockOf(handle);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (!handle)
        return nullptr;
    Block* block = blockOf(handle);
    if (!block)
        return handle;
    block->tag = 0;
    block->~Block();
    std::free(block);
    return nullptr;
}

} // namespace platform
