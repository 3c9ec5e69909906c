// The integer-alphabet driver with a team of threads: the regions it already
// runs in parallel (the six-counter marker shift over alphabets of 65536
// symbols and more) and the steps it takes only with several threads must
// leave the suffix array of one thread.
#include "int_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "naive.h"
#include "suffix_sort.h"
#include "thread_cases.h"

using namespace suffix_sort;

using thread_cases::random_text;
using thread_cases::wide_repeats;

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
