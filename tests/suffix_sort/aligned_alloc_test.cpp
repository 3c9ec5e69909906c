#include "aligned_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using suffix_sort::offset_aligned_alloc;
using suffix_sort::offset_aligned_free;

TEST(AlignedAlloc, AlignsAndStoresTheDistanceBelowTheBlock) {
  for (std::size_t alignment : {64u, 4096u}) {
    for (std::size_t size : {0u, 1u, 100u, 8192u, 266241u}) {
      auto *block = static_cast<unsigned char *>(offset_aligned_alloc(size, alignment));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
      std::int16_t distance;
      std::memcpy(&distance, block - 2, 2);
      EXPECT_GE(distance, 2);
      EXPECT_LE(distance, static_cast<std::int16_t>(alignment + 1));
      std::memset(block, 0xA5, size);  // the whole usable size is writable
      offset_aligned_free(block);
    }
  }
}

TEST(AlignedAlloc, NullIsSkipped) { offset_aligned_free(nullptr); }
