// The integer-alphabet sorter's only allocation, the counter block of a
// one-counter level with too little free space, through an allocator that
// grants a given number of requests (all for -1) and refuses the rest.
//
// The program links the failing allocator in place of the sorter's own pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "naive.h"
#include "suffix_sort.h"

namespace {

using text32 = std::vector<std::int32_t>;

text32 permutation(std::size_t n, std::uint64_t seed) {
  text32 t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::int32_t>(i);
  std::shuffle(t.begin(), t.end(), std::mt19937_64(seed));
  return t;
}

// 1 a 1 b 1 c ...: an LMS position at every 1 but the first, so the reduced
// string has almost no free space. Every value of a occurs twice, except a
// run of `unique` consecutive values that occur once (whose positions the
// compaction removes).
text32 dense_pairs(std::size_t twice, std::size_t unique, std::uint64_t seed) {
  std::vector<std::int32_t> as;
  for (std::size_t i = 0; i < twice; ++i) {
    as.push_back(static_cast<std::int32_t>(2 + i));
    as.push_back(static_cast<std::int32_t>(2 + i));
  }
  std::shuffle(as.begin(), as.end(), std::mt19937_64(seed));
  for (std::size_t i = 0; i < unique; ++i)
    as.insert(as.begin() + static_cast<std::ptrdiff_t>(as.size() / 2),
              static_cast<std::int32_t>(2 + twice + i));
  text32 t;
  for (std::int32_t a : as) {
    t.push_back(1);
    t.push_back(a);
  }
  return t;
}

// A block of `block` random symbols below k repeated: few distinct names.
text32 repeated_block(std::size_t block, std::size_t copies, std::int32_t k) {
  std::mt19937_64 rng(block);
  text32 b(block);
  for (auto &s : b) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  text32 t;
  for (std::size_t i = 0; i < copies; ++i) t.insert(t.end(), b.begin(), b.end());
  return t;
}

std::int32_t alphabet_of(const text32 &t) {
  return *std::max_element(t.begin(), t.end()) + 1;
}

struct outcome {
  std::int32_t status;
  text32 text_after;
  text32 suffix_array;
};

outcome sort_with(const text32 &t, std::int32_t extra_space, int granted) {
  outcome o{0, t, text32(t.size() + static_cast<std::size_t>(extra_space), -7)};
  failing_allocator::fail_from(granted);
  o.status = suffix_array_int32(o.text_after.data(), o.suffix_array.data(),
                                static_cast<std::int32_t>(t.size()), alphabet_of(t), extra_space);
  o.suffix_array.resize(t.size());
  return o;
}

}  // namespace

TEST(IntAllocHook, SmallAlphabetsNeedNoBlockOnOneThread) {
  for (std::size_t n : {2u, 100u, 170u, 171u, 256u, 257u, 512u}) {
    const text32 t = permutation(n, n);
    const outcome o = sort_with(t, 0, 0);
    ASSERT_EQ(o.status, SORT_OK) << n;
    EXPECT_EQ(failing_allocator::requests(), 0) << n;
    EXPECT_EQ(o.suffix_array, naive::suffix_array_int32(t)) << n;
    EXPECT_EQ(o.text_after, t);
  }
}

TEST(IntAllocHook, OneCounterLevelWithoutFreeSpaceObtainsItsBlock) {
  const text32 t = permutation(2000, 3);
  const outcome o = sort_with(t, 0, -1);
  ASSERT_EQ(o.status, SORT_OK);
  EXPECT_EQ(o.suffix_array, naive::suffix_array_int32(t));
  ASSERT_EQ(failing_allocator::sizes().size(), 1u);
  EXPECT_EQ(failing_allocator::sizes()[0], 2000u * 4);
  EXPECT_EQ(failing_allocator::outstanding(), 0);

  // Free space for the k counters: no block.
  const outcome roomy = sort_with(t, 2000, 0);
  ASSERT_EQ(roomy.status, SORT_OK);
  EXPECT_EQ(roomy.suffix_array, naive::suffix_array_int32(t));
}

TEST(IntAllocHook, RefusedBlockAtEntryFailsWithTheTextIntact) {
  const text32 t = permutation(2000, 4);
  const outcome o = sort_with(t, 0, 0);
  EXPECT_EQ(o.status, SORT_ERR_MEMORY);
  EXPECT_EQ(failing_allocator::requests(), 1);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
  EXPECT_EQ(o.text_after, t);
}

// The top level holds a block, releases it before recursing, and the level
// below cannot obtain its own: the top level's text had removed LMS positions
// marked in bit 31 and must come back clean.
TEST(IntAllocHook, RefusedBlockInTheRecursionRestoresTheMarkedText) {
  const text32 t = dense_pairs(1500, 40, 5);
  ASSERT_GT(alphabet_of(t), 1024);

  const outcome full = sort_with(t, 0, -1);
  ASSERT_EQ(full.status, SORT_OK);
  EXPECT_EQ(full.suffix_array, naive::suffix_array_int32(t));
  EXPECT_EQ(full.text_after, t);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
  const int needed = failing_allocator::requests();
  ASSERT_GE(needed, 3);  // top level, the level below, the top level again

  for (int granted = 0; granted < needed; ++granted) {
    const outcome o = sort_with(t, 0, granted);
    EXPECT_EQ(o.status, SORT_ERR_MEMORY) << granted;
    EXPECT_EQ(failing_allocator::outstanding(), 0) << granted;
    EXPECT_EQ(o.text_after, t) << "granted " << granted;
  }
}

// The level below sorts in the scratch; only the top level's second request,
// after map back, is refused.
TEST(IntAllocHook, RefusedBlockAfterMapBackFailsCleanly) {
  const text32 t = repeated_block(100, 30, 1000);
  ASSERT_GT(alphabet_of(t), 512);
  const outcome full = sort_with(t, 0, -1);
  ASSERT_EQ(full.status, SORT_OK);
  EXPECT_EQ(full.suffix_array, naive::suffix_array_int32(t));
  ASSERT_EQ(failing_allocator::requests(), 2);

  const outcome o = sort_with(t, 0, 1);
  EXPECT_EQ(o.status, SORT_ERR_MEMORY);
  EXPECT_EQ(failing_allocator::requests(), 2);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
  EXPECT_EQ(o.text_after, t);
}
