/*
 * Checks the movable global memory blocks of the win32 layer, whose handles stay fixed while the
 * memory behind them may move. Contents are reached by locking a handle, and the pointer is
 * fetched again after a reallocation, since the earlier one may be stale. The tests follow a block
 * through growth, shrinking, nested locks, attribute changes and release, after which its handle
 * must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/kernel.h"

using namespace win32;

TEST(GlobalHeap, HandleSurvivesReallocationAndKeepsContents) {
    HGLOBAL block = GlobalAlloc(GHND, 16);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    std::memcpy(bytes, "0123456789abcdef", 16);
    GlobalUnlock(block);

    EXPECT_EQ(GlobalReAlloc(block, 100000, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 100000u);
    bytes = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(bytes, "0123456789abcdef", 16), 0);
    // The grown part reads as zeros, with or without GMEM_ZEROINIT.
    for (size_t i = 16; i < 100000; ++i) ASSERT_EQ(bytes[i], 0) << i;
    GlobalUnlock(block);

    EXPECT_EQ(GlobalReAlloc(block, 4, GMEM_MOVEABLE), block);
    bytes = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(bytes, "0123", 4), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalHeap, GlobalHandleFindsTheBlockOfALockedPointerAfterItMoved) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    void* first = GlobalLock(block);
    // GlobalHandle maps a locked address back to its handle; the lookup has to follow the block
    // when growth to 1 MB gives it another address.
    EXPECT_EQ(GlobalHandle(first), block);
    GlobalUnlock(block);
    GlobalReAlloc(block, 1 << 20, 0);
    void* second = GlobalLock(block);
    EXPECT_EQ(GlobalHandle(second), block);
    // One byte past the start is no match: the address must be exactly the one GlobalLock
    // returned.
    EXPECT_EQ(GlobalHandle(static_cast<char*>(second) + 1), nullptr);
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_EQ(GlobalHandle(second), nullptr);
}

TEST(GlobalHeap, LockCountsNest) {
    HGLOBAL block = GlobalAlloc(GHND, 1);
    GlobalLock(block);
    GlobalLock(block);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    EXPECT_TRUE(GlobalUnlock(block));   // still locked once
    EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(block));  // nothing to unlock
    GlobalFree(block);
}

TEST(GlobalHeap, ModifyChangesOnlyTheDiscardableAttribute) {
    HGLOBAL block = GlobalAlloc(GHND, 32);
    static_cast<char*>(GlobalLock(block))[0] = 'x';
    GlobalUnlock(block);
    // With GMEM_MODIFY the size argument is ignored, so the 0 here must not shrink the 32-byte
    // block.
    EXPECT_EQ(GlobalReAlloc(block, 0, GMEM_MODIFY | GMEM_DISCARDABLE | GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalFlags(block) & GMEM_DISCARDABLE, GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalSize(block), 32u);
    EXPECT_EQ(static_cast<char*>(GlobalLock(block))[0], 'x');
    GlobalUnlock(block);
    GlobalReAlloc(block, 0, GMEM_MODIFY | GMEM_MOVEABLE);
    EXPECT_EQ(GlobalFlags(block) & GMEM_DISCARDABLE, 0u);
    GlobalFree(block);
}

TEST(GlobalHeap, DeadHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GHND, 4);
    GlobalFree(block);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalReAlloc(block, 8, 0), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}
