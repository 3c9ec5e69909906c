// Every forward entry that takes a thread count gives exactly the result of
// one thread, for teams of 2 to 17 threads, on texts chosen to reach the
// sorter's different paths: each counter layout of the integer alphabet
// (chosen by the free space), scanned ranges on both sides of the team
// threshold, integer scans whose last chunk falls on either side of the
// one-thread limit or ends exactly on a chunk edge, alphabets of 65536
// symbols and more that are large next to n, and free space of none, a
// little and about three times the text.
//
// Every array has exactly the size the entry needs, so AddressSanitizer sees
// any access past the text, the work array or the sampled indexes. The same
// program also runs with the runtime's thread limit at 3 and with dynamic
// teams (see CMakeLists.txt), where the teams granted are smaller than asked.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_oracle.h"
#include "inverse_cases.h"
#include "naive.h"
#include "suffix_sort.h"
#include "thread_cases.h"

namespace {

using byte_oracle::bytes;
using thread_cases::chunk;

using inverse_cases::sanitized;

std::string label(const std::string &name, std::int32_t threads, std::int32_t extra) {
  return name + ", " + std::to_string(threads) + " threads, extra space " + std::to_string(extra);
}

// ------------------------------------------------------------ the entries

struct int_result {
  sort_status status;
  std::vector<std::int32_t> sa;  // n + extra entries
  bool text_restored;
};

int_result int32_run(const std::vector<std::int32_t> &text, std::int32_t k, std::int32_t extra,
                     std::int32_t threads) {
  std::vector<std::int32_t> copy = text;
  std::vector<std::int32_t> sa(text.size() + static_cast<std::size_t>(extra));
  const sort_status status = suffix_array_int32_threads(
      copy.data(), sa.data(), static_cast<std::int32_t>(text.size()), k, extra, threads);
  sa.resize(text.size());
  return {status, std::move(sa), copy == text};
}

enum class family { suffix_array, multistring, transform, sampled };

struct byte_result {
  sort_status status;
  std::vector<std::int32_t> sa;       // suffix arrays
  bytes output;                       // transforms
  std::vector<std::int32_t> sampled;  // sampled transform
  std::vector<std::int32_t> histogram;
  bool operator==(const byte_result &) const = default;
};

byte_result byte_run(family f, const bytes &text, std::int32_t extra, std::int32_t interval,
                     std::int32_t threads) {
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  byte_result r{0, {}, {}, {}, std::vector<std::int32_t>(256, -1)};
  std::vector<std::int32_t> array(static_cast<std::size_t>(n) + static_cast<std::size_t>(extra));
  switch (f) {
    case family::suffix_array:
      r.status = suffix_array_bytes_threads(text.data(), array.data(), n, extra,
                                            r.histogram.data(), threads);
      r.sa.assign(array.begin(), array.begin() + n);
      break;
    case family::multistring:
      r.status = suffix_array_multistring_threads(text.data(), array.data(), n, extra,
                                                  r.histogram.data(), threads);
      r.sa.assign(array.begin(), array.begin() + n);
      break;
    case family::transform:
      r.output.resize(n);
      r.status = bwt_forward_threads(text.data(), r.output.data(), array.data(), n, extra,
                                     r.histogram.data(), threads);
      break;
    case family::sampled:
      r.output.resize(n);
      r.sampled.resize(static_cast<std::size_t>((n - 1) / interval + 1));
      r.status = bwt_forward_sampled_threads(text.data(), r.output.data(), array.data(), n, extra,
                                             r.histogram.data(), interval, r.sampled.data(),
                                             threads);
      break;
  }
  return r;
}

// ---------------------------------------------------------------- texts

struct int_case {
  std::string name;
  std::vector<std::int32_t> text;
  std::int32_t k;
};

// Integer texts whose final scans over [0, n) end in a chunk of 16383
// entries (one thread), 16384 entries (the team) or exactly on a chunk edge,
// for a team of t; one just below and one at the scan threshold; and wide
// alphabets where n / 8192 < k.
std::vector<int_case> int_cases(std::int32_t t) {
  const std::size_t w = static_cast<std::size_t>(chunk(t));
  std::vector<int_case> cases = {
      {"short of the threshold", thread_cases::random_text(65535, 3, 1), 3},
      {"at the threshold", thread_cases::random_text(65536, 3, 2), 3},
      {"last chunk 16383, 5 symbols", thread_cases::random_text(w + 16383, 5, 3), 5},
      {"last chunk 16384, 70000 symbols", thread_cases::wide_repeats(w + 16384, 70000, 4), 70000},
      {"one whole chunk, 300 symbols", thread_cases::wide_repeats(w, 300, 5), 300},
  };
  if (!sanitized || t <= 4)
    cases.push_back({"two whole chunks, 65536 symbols", thread_cases::random_text(2 * w, 65536, 6),
                     65536});
  return cases;
}

// Free space for each counter layout: six, four, two and one per symbol.
std::vector<std::int32_t> layout_extras(std::int32_t k) {
  return {6 * k + 2048, 4 * k, 2 * k, 0};
}

struct byte_case {
  std::string name;
  bytes text;
};

std::vector<byte_case> byte_cases() {
  bytes runs;
  std::mt19937_64 rng(9);
  while (runs.size() < 180000) {
    // Long runs of one byte between random stretches: the scans skip empty
    // slots and cut the filled ones into runs of every length.
    const std::size_t length = 1 + rng() % 3000;
    const std::uint8_t b = static_cast<std::uint8_t>(rng() % 8);
    for (std::size_t i = 0; i < length; ++i)
      runs.push_back(rng() % 4 == 0 ? b : static_cast<std::uint8_t>(rng() % 256));
  }
  return {
      // About 87000 LMS positions, nearly all named apart: the reduced
      // string has an alphabet of more than 65536 names, large next to its
      // length.
      {"random 256", naive::random_bytes(262147, 256, 1)},
      {"random 4", naive::random_bytes(sanitized ? 150001 : 300001, 4, 2)},
      {"fibonacci", naive::fibonacci_word(sanitized ? 120000 : 200000)},
      {"distinct words", byte_oracle::distinct_words_text(150000, 3)},
      {"ac repeated", inverse_cases::periodic(98046, "ac")},
      {"runs", runs},
  };
}

class Teams : public ::testing::TestWithParam<std::int32_t> {};

}  // namespace

TEST_P(Teams, Int32SuffixArrayInEveryLayout) {
  const std::int32_t threads = GetParam();
  for (const int_case &c : int_cases(threads)) {
    for (std::int32_t extra : layout_extras(c.k)) {
      const int_result one = int32_run(c.text, c.k, extra, 1);
      ASSERT_EQ(one.status, SORT_OK) << label(c.name, 1, extra);
      const int_result team = int32_run(c.text, c.k, extra, threads);
      ASSERT_EQ(team.status, SORT_OK) << label(c.name, threads, extra);
      EXPECT_TRUE(team.text_restored) << label(c.name, threads, extra);
      ASSERT_EQ(team.sa, one.sa) << label(c.name, threads, extra);
    }
  }
}

TEST_P(Teams, ByteSuffixArrayAndTransforms) {
  const std::int32_t threads = GetParam();
  for (const byte_case &c : byte_cases()) {
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    for (std::int32_t extra : {0, 64, 3 * n}) {
      for (family f : {family::suffix_array, family::transform}) {
        const byte_result one = byte_run(f, c.text, extra, 0, 1);
        ASSERT_GE(one.status, 0) << label(c.name, 1, extra);
        EXPECT_EQ(byte_run(f, c.text, extra, 0, threads), one) << label(c.name, threads, extra);
      }
    }
    for (std::int32_t interval : {2, 32}) {
      const std::int32_t extra = interval == 2 ? 0 : 3 * n;
      const byte_result one = byte_run(family::sampled, c.text, extra, interval, 1);
      ASSERT_EQ(one.status, SORT_OK) << label(c.name, 1, extra);
      EXPECT_EQ(byte_run(family::sampled, c.text, extra, interval, threads), one)
          << label(c.name, threads, extra) << ", interval " << interval;
    }
  }
}

TEST_P(Teams, MultistringSuffixArray) {
  const std::int32_t threads = GetParam();
  const bytes texts[] = {byte_oracle::multistring_text(sanitized ? 15000 : 30000, 12, 3, 1),
                         byte_oracle::multistring_text(20000, 20, 255, 2)};
  for (const bytes &text : texts) {
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    for (std::int32_t extra : {0, 3 * n}) {
      const byte_result one = byte_run(family::multistring, text, extra, 0, 1);
      ASSERT_EQ(one.status, SORT_OK);
      EXPECT_EQ(byte_run(family::multistring, text, extra, 0, threads), one)
          << label("strings", threads, extra);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, Teams, ::testing::ValuesIn(thread_cases::team_sizes));

// The text "ac" repeated r times gives the right-to-left scan of the sampled
// transform, which stages two pairs per entry, a run of r entries. Just below
// 8 * t * (1536 - t) entries the last share of such a run outgrows its stage
// buffer by up to 16 * t - 32 pairs unless the run is cut shorter; the teams
// of 20 and 33 threads then write past the block of all stage buffers.
TEST(TeamsSampledRuns, LongestRunsOfTwoPairsPerEntry) {
  for (std::int32_t threads : {4, 20, 33}) {
    const std::size_t r = 8 * static_cast<std::size_t>(threads) * (1536 - threads) - 1;
    const bytes text = inverse_cases::periodic(2 * r, "ac");
    const byte_result one = byte_run(family::sampled, text, 0, 2, 1);
    ASSERT_EQ(one.status, SORT_OK);
    EXPECT_EQ(byte_run(family::sampled, text, 0, 2, threads), one) << threads << " threads";
  }
}

// Calls from inside a parallel region: with nesting off the inner regions
// get one thread each; with nesting on, two calls run their own teams at the
// same time on separate arrays.
TEST(TeamsNested, CallsFromInsideARegion) {
  const bytes text = naive::random_bytes(sanitized ? 100000 : 200000, 5, 11);
  const std::vector<std::int32_t> ints = thread_cases::wide_repeats(120000, 70000, 12);
  const byte_result one = byte_run(family::transform, text, 0, 0, 1);
  const int_result int_one = int32_run(ints, 70000, 0, 1);
  const int was_levels = omp_get_max_active_levels();
  for (int levels : {1, 2}) {
    omp_set_max_active_levels(levels);
    byte_result inner;
    int_result int_inner;
#pragma omp parallel num_threads(2)
    for (int job = omp_get_thread_num(); job < 2; job += omp_get_num_threads()) {
      if (job == 0)
        inner = byte_run(family::transform, text, 0, 0, 3);
      else
        int_inner = int32_run(ints, 70000, 0, 3);
    }
    EXPECT_EQ(inner, one) << "active levels " << levels;
    EXPECT_EQ(int_inner.sa, int_one.sa) << "active levels " << levels;
  }
  omp_set_max_active_levels(was_levels);
}
