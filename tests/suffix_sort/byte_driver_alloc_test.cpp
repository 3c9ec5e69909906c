// The byte driver obtains no memory: the failing allocator, linked in place
// of the sorter's pair, refuses every request and counts them, and the
// driver still sorts texts whose LMS substrings all differ.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_driver.h"
#include "failing_allocator.h"
#include "naive.h"

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(ByteDriverAllocation, NothingIsRequested) {
  // Each 2 is an LMS position with a substring of its own; 3 2 1 0 has none.
  bytes words{9};
  for (int a = 4; a < 200; ++a) words.insert(words.end(), {250, std::uint8_t(a), 3, 2});
  words.insert(words.end(), {2, 251, 1});
  const bytes strings{97, 0, 98, 97, 0, 99, 0};
  const struct {
    bytes text;
    std::int32_t sort_mode;
    std::int32_t interval;
  } cases[] = {{words, 0, 0},       {words, 1, 0},       {words, 1, 4},
               {{3, 2, 1, 0}, 0, 0}, {{3, 2, 1, 0}, 1, 2}, {strings, 2, 0}};
  for (const auto &c : cases) {
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    std::vector<std::int32_t> work(n + 16), table(suffix_sort::byte_bucket_table_entries);
    std::vector<std::int32_t> sampled(c.interval > 0 ? (n - 1) / c.interval + 1 : 0);
    failing_allocator::fail_from(0);
    const std::int32_t status = suffix_sort::induced_sort_bytes(
        c.text.data(), work.data(), n, table.data(), c.sort_mode, c.interval,
        c.interval > 0 ? sampled.data() : nullptr, 16, nullptr, 1, nullptr);
    EXPECT_EQ(failing_allocator::requests(), 0);
    EXPECT_GE(status, 0);
    if (c.sort_mode == 0) {
      const std::vector<std::int32_t> expected = naive::suffix_array(c.text);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin()));
    } else if (c.sort_mode == 2) {
      const std::vector<std::int32_t> expected = naive::suffix_array_multistring(c.text);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), work.begin()));
    } else if (c.interval > 0) {
      EXPECT_EQ(sampled, naive::sampled_indexes(naive::bwt(c.text), c.interval));
    } else {
      EXPECT_EQ(status + 1, naive::bwt(c.text).primary_index);
    }
  }
}

}  // namespace
