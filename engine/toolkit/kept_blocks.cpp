/*
 * Keeps freed blocks in a small table of slots guarded by one mutex. giveBlock() fills a free slot
 * while the byte total allows, takeBlock() empties the best-fitting one, and both fall back to the
 * C allocator.
 */
#include "toolkit/kept_blocks.h"

#include <malloc.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace qv::toolkit {
namespace {

// A null block marks a free slot.
struct Kept {
    void* block = nullptr;
    std::size_t size = 0; // usable bytes
};

std::mutex keptMutex;
std::array<Kept, kKeptBlockCount> kept;
std::size_t keptBytes = 0;

} // namespace

void* takeBlock(std::size_t size) noexcept
{
    if (size >= kKeptBlockMinimum) {
        std::lock_guard guard(keptMutex);
        Kept* best = nullptr;
        // Picks the smallest block that fits. A request for 1 MiB accepts a kept block of 2 MiB
        // but not one of 3 MiB.
        for (Kept& k : kept)
            if (k.block && k.size >= size && k.size / 2 <= size && (!best || k.size < best->size))
                best = &k;
        if (best) {
            keptBytes -= best->size;
            return std::exchange(*best, Kept{}).block;
        }
    }
    return std::malloc(size);
}

void giveBlock(void* block) noexcept
{
    if (!block)
        return;
    // The usable size can exceed the size requested.
    const std::size_t size = malloc_usable_size(block);
    if (size >= kKeptBlockMinimum) {
        std::lock_guard guard(keptMutex);
        if (keptBytes + size <= kKeptBlockBytes) {
            for (Kept& k : kept) {
                if (!k.block) {
                    k = Kept{block, size};
                    keptBytes += size;
                    return;
                }
            }
        }
    }
    std::free(block);
}

void freeKeptBlocks() noexcept
{
    std::lock_guard guard(keptMutex);
    for (Kept& k : kept)
        std::free(std::exchange(k, Kept{}).block);
    keptBytes = 0;
}

std::size_t keptBlockBytes() noexcept
{
    std::lock_guard guard(keptMutex);
    return keptBytes;
}

} // namespace qv::toolkit
