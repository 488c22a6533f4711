/*
 * Checks the Global* memory calls through one handle at a time: allocate, lock for a pointer,
 * unlock, then free. Movable blocks have a handle apart from their address and a lock count that
 * decides whether they may grow, while a fixed block's handle is its address.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/Errors.h"
#include "platform/core/GlobalMemory.h"

TEST(GlobalMemory, SizeIsExactAndZeroInitClears) {
  // Zero bytes must still give a handle that locks to a non-null pointer.
  for (SIZE_T n : {SIZE_T{0}, SIZE_T{1}, SIZE_T{7}, SIZE_T{4097}}) {
    HGLOBAL h = GlobalAlloc(GHND, n);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), n);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_TRUE(p);
    for (SIZE_T i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

TEST(GlobalMemory, MovableBlocksCountLocksAndKeepTheirHandleWhenResized) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_TRUE(h);
  auto* p = static_cast<char*>(GlobalLock(h));
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_TRUE(GlobalUnlock(h));
  // The count goes 2, 1, 0: the first unlock returns true as one lock remains, the second false,
  // with NO_ERROR telling that from a failure.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  // Grows with zeros after the old bytes, same handle.
  EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 10u);
  p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0\0\0", 10), 0);
  // A locked block may not move to grow.
  EXPECT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 10u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedBlocksAreTheirAddressAndBadHandlesAreRefused) {
  HGLOBAL f = GlobalAlloc(GPTR, 16);
  ASSERT_TRUE(f);
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_EQ(GlobalFree(f), nullptr);
  // Freed (or never made) handles are errors, not crashes.
  EXPECT_EQ(GlobalLock(f), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(f), 0u);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(f), f);
  EXPECT_EQ(GlobalFlags(f), GMEM_INVALID_HANDLE);
}
