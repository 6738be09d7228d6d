// Large blocks that MuPDF frees, kept for its next allocations of about
// their size.
//
// Drawing a page allocates scratch blocks of the same large sizes page after
// page (an image converted into the target's colours and scaled, a display
// list grown) and frees them at the page's end. The C library hands blocks of
// that size back to the system when they are freed, and the next page faults
// them in again one memory page at a time: on an image-heavy page that cost
// more than the drawing itself. The toolkit's allocator keeps such blocks
// instead, a few and up to a bounded total, and hands one out again for a
// request it fits without wasting more than half of it.
#pragma once

#include <cstddef>

namespace qv::toolkit {

// Blocks smaller than this are allocated and freed as usual.
inline constexpr std::size_t kKeptBlockMinimum = std::size_t{128} << 10;
// At most this many blocks and bytes are kept at a time.
inline constexpr int kKeptBlockCount = 8;
inline constexpr std::size_t kKeptBlockBytes = std::size_t{32} << 20;

// A block of at least `size` bytes: a kept one that fits, else a new one
// (null when none can be had). Thread-safe.
void* takeBlock(std::size_t size) noexcept;
// Keeps `block` (from takeBlock or realloc) for a later takeBlock, or frees
// it. Thread-safe; null is ignored.
void giveBlock(void* block) noexcept;
// Frees every kept block (the toolkit's termination).
void freeKeptBlocks() noexcept;
// The bytes kept now.
std::size_t keptBlockBytes() noexcept;

} // namespace qv::toolkit
