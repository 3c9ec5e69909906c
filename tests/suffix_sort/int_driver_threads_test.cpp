// The integer-alphabet driver with a team of threads: the regions it already
// runs in parallel (the six-counter marker shift over alphabets of 65536
// symbols and more) and the steps it takes only with several threads must
// leave the suffix array of one thread.
#include "int_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "naive.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

std::vector<std::int32_t> random_text(std::size_t n, std::int32_t k, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> t(n);
  for (auto &s : t) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  return t;
}

// Blocks of a few symbols repeated with changes, over a wide alphabet.
std::vector<std::int32_t> wide_repeats(std::size_t n, std::int32_t k, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::vector<std::int32_t> block = random_text(500, k, seed + 1);
  std::vector<std::int32_t> t;
  while (t.size() < n) {
    std::vector<std::int32_t> copy = block;
    copy[rng() % copy.size()] = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
    t.insert(t.end(), copy.begin(), copy.end());
  }
  t.resize(n);
  return t;
}

}  // namespace

TEST(IntDriverThreads, WideAlphabetsAndLongTextsMatchOneThread) {
  struct wide_case {
    std::string name;
    std::vector<std::int32_t> text;
    std::int32_t k;
  };
  const wide_case cases[] = {
      {"random 70000 symbols", random_text(90000, 70000, 1), 70000},
      {"repeats 70000 symbols", wide_repeats(90000, 70000, 2), 70000},
      {"random 3 symbols", random_text(70000, 3, 3), 3},
  };
  for (const wide_case &c : cases) {
    const std::vector<std::int32_t> expected = naive::suffix_array_int32(c.text);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    for (std::int32_t threads : {2, 4}) {
      for (std::int32_t extra : {6 * c.k + 2048, 4 * c.k, 0}) {
        std::vector<std::int32_t> text = c.text;
        std::vector<std::int32_t> sa(static_cast<std::size_t>(n) + extra, 5);
        ASSERT_EQ(suffix_array_int32_threads(text.data(), sa.data(), n, c.k, extra, threads),
                  SORT_OK)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), sa.begin()))
            << c.name << " threads " << threads << " extra " << extra;
      }
    }
  }
}
