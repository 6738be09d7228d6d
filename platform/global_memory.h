// Movable global memory (Win32 GlobalAlloc and friends): blocks that cross a
// module boundary by handle, such as the bitmaps the engine hands out and
// takes in. The caller that allocates a block, or receives one, frees it.
//
// A handle names its block by itself, so any module that links the platform
// layer (the engine library and its callers each carry their own copy) can
// lock, size and free a block another module allocated.
//
// Use:
//   HGLOBAL block = platform::GlobalAlloc(platform::GHND, size);
//   auto* bytes = static_cast<uint8_t*>(platform::GlobalLock(block));
//   ...
//   platform::GlobalUnlock(block);
//   platform::GlobalFree(block);
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using HGLOBAL = void*;

// GlobalAlloc flags, with their Win32 values. Every block is movable in the
// sense that callers reach it only through its handle; GMEM_ZEROINIT fills it
// with zeros.
inline constexpr unsigned GMEM_FIXED = 0x0000;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of `bytes` bytes (0 allowed); null when memory is exhausted.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// The block's bytes, and one more lock on it; null for a null or foreign handle.
void* GlobalLock(HGLOBAL block);
// Releases one lock: true while locks remain, false when none does (or the
// handle is null or foreign).
bool GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for a null or foreign handle.
std::size_t GlobalSize(HGLOBAL block);
// Frees the block: null when freed (also for a null handle), else the handle
// itself (a foreign handle).
HGLOBAL GlobalFree(HGLOBAL block);

} // namespace platform
