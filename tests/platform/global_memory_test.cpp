/*
 * Holds the GlobalAlloc handle functions to the Windows rules for locking, sizes and failure. Each
 * test allocates or fakes a handle and puts it through the lock, size and free calls, where a null
 * result from GlobalFree means success and the handle itself means failure.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using namespace platform;

TEST(GlobalMemoryTest, ZeroInitialisedBlockKeepsItsBytesAndSizeAcrossLocks)
{
    HGLOBAL block = GlobalAlloc(GHND, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
    std::memset(bytes, 0xAB, 100);

    // Locks nest: the block stays locked until the last unlock.
    EXPECT_EQ(GlobalLock(block), bytes);
    // Two locks are held here, so the first unlock answers true (one left) and the second answers
    // false, as the count reaches zero.
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)); // not locked any more

    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[99], 0xAB);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, EmptyAndNullHandles)
{
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    EXPECT_EQ(GlobalFree(empty), nullptr);

    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_FALSE(GlobalUnlock(nullptr));
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemoryTest, ForeignHandleIsRefused)
{
    alignas(std::max_align_t) unsigned char notABlock[64] = {};
    HGLOBAL foreign = notABlock;
    EXPECT_EQ(GlobalLock(foreign), nullptr);
    EXPECT_EQ(GlobalSize(foreign), 0u);
    EXPECT_EQ(GlobalFree(foreign), foreign);
    // A size no block can have must give null, not a small block from a wrapped sum.
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), nullptr);
}

} // namespace
