// The integer-alphabet driver against a naive suffix sort, on texts and free
// space chosen so that every counter layout runs, at the top level and in the
// recursion.
#include "int_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "int_phases.h"
#include "naive.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

using text32 = std::vector<std::int32_t>;

struct named_text {
  std::string name;
  text32 text;
  std::int32_t k;
};

text32 random_text(std::size_t n, std::int32_t k, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  text32 t(n);
  for (auto &s : t) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  return t;
}

// Copies of one random block with a few symbols changed in each copy: many
// equal LMS substrings, hence recursion several levels deep.
text32 mutated_repeats(std::size_t n, std::size_t block, std::int32_t k, unsigned changes,
                       std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  text32 base = random_text(block, k, seed + 1);
  text32 t;
  while (t.size() < n) {
    text32 copy = base;
    for (unsigned j = 0; j < changes; ++j)
      copy[rng() % block] = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
    t.insert(t.end(), copy.begin(), copy.end());
  }
  t.resize(n);
  return t;
}

// A byte word with its two letters replaced by the symbols lo and hi.
text32 word_over(const std::vector<std::uint8_t> &w, std::int32_t lo, std::int32_t hi) {
  text32 t(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) t[i] = w[i] == 'a' ? lo : hi;
  return t;
}

text32 permutation(std::size_t n, std::uint64_t seed) {
  text32 t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<std::int32_t>(i);
  std::shuffle(t.begin(), t.end(), std::mt19937_64(seed));
  return t;
}

// Every LMS substring is 1 a 1 (a > 1): the dense case, each value of a
// occurring `copies` times in a random order.
text32 dense_lms(std::size_t pairs, std::int32_t values, unsigned copies, std::uint64_t seed) {
  std::vector<std::int32_t> as;
  for (std::size_t i = 0; as.size() < pairs; ++i)
    for (unsigned c = 0; c < copies && as.size() < pairs; ++c)
      as.push_back(2 + static_cast<std::int32_t>(i % static_cast<std::size_t>(values)));
  std::shuffle(as.begin(), as.end(), std::mt19937_64(seed));
  text32 t;
  for (std::int32_t a : as) {
    t.push_back(1);
    t.push_back(a);
  }
  return t;
}

std::vector<named_text> texts_over(std::int32_t k) {
  std::vector<named_text> v;
  auto add = [&](std::string name, text32 t) { v.push_back({std::move(name), std::move(t), k}); };
  add("random", random_text(3000, k, 11 + k));
  add("random-binary-spread", word_over(naive::random_bytes(3000, 2, 5), 0, k - 1));
  add("mutated-repeats", mutated_repeats(2500, 97, k, 2, 7 + k));
  add("mutated-repeats-short", mutated_repeats(2500, 13, k, 1, 3 + k));
  add("fibonacci", word_over(naive::fibonacci_word(2000), k / 3, k - 1));
  add("thue-morse", word_over(naive::thue_morse_word(2000), 0, k / 2));
  add("period-doubling", word_over(naive::period_doubling_word(2000), k - 2 > 0 ? k - 2 : 0,
                                   k - 1));
  text32 run(1000, k - 1);
  add("one-symbol", run);
  text32 descending(600);
  for (std::size_t i = 0; i < descending.size(); ++i)
    descending[i] = static_cast<std::int32_t>((descending.size() - 1 - i) * k / descending.size());
  add("no-lms", descending);
  text32 one_lms = descending;
  one_lms.push_back(k - 1);
  one_lms.push_back(0);
  add("one-lms", one_lms);
  if (k >= 4) {
    add("dense-lms", dense_lms(1200, std::min<std::int32_t>(k - 2, 400), 2, 9));
    add("dense-lms-mixed", dense_lms(1200, std::min<std::int32_t>(k - 2, 900), 1, 10));
  }
  return v;
}

struct sort_case {
  std::int32_t extra_space;
  std::int32_t thread_count;
};

// Sorts a copy of the text with a work array full of noise and checks the
// result and that the text came back unchanged.
void check_sort(const named_text &t, const sort_case &c, const std::string &label) {
  const std::int32_t n = static_cast<std::int32_t>(t.text.size());
  text32 text = t.text;
  std::mt19937 rng(n);
  std::vector<std::int32_t> work(static_cast<std::size_t>(n) + c.extra_space);
  for (auto &w : work) w = static_cast<std::int32_t>(rng());
  thread_slot *slots = c.thread_count > 1 ? thread_slots_create(c.thread_count) : nullptr;
  const std::int32_t result = induced_sort_int32(text.data(), work.data(), n, t.k, c.extra_space,
                                                 c.thread_count, slots);
  thread_slots_free(slots);
  ASSERT_EQ(result, SORT_OK) << label;
  EXPECT_EQ(text, t.text) << label << ": text changed";
  const text32 expected = naive::suffix_array_int32(t.text);
  ASSERT_TRUE(std::equal(expected.begin(), expected.end(), work.begin())) << label;
}

const char *layout_name(bucket_layout l) {
  switch (l) {
    case bucket_layout::six:
      return "six";
    case bucket_layout::four:
      return "four";
    case bucket_layout::two:
      return "two";
    case bucket_layout::one:
      return "one";
  }
  return "?";
}

}  // namespace

TEST(IntDriver, ShortTextsAndTheFixturesOfTwoSymbols) {
  struct fixture {
    text32 text;
    std::int32_t k;
  };
  const fixture fixtures[] = {
      {{1, 0}, 2},          {{0, 1}, 2},       {{0, 0}, 1},          {{5, 5}, 9},
      {{2, 2, 3, 1}, 4},    {{3, 1, 2}, 4},    {{0, 1, 0, 1, 0, 1}, 2},
      {{1, 0, 1, 0, 1, 0}, 2}, {{2, 1, 2, 1, 2, 1, 0}, 3},
      {text32(50, 0), 1},   {text32(50, 6), 7},
  };
  for (const fixture &f : fixtures) {
    for (std::int32_t extra : {0, 1, 7, 100}) {
      for (std::int32_t threads : {1, 2}) {
        named_text t{"fixture", f.text, f.k};
        check_sort(t, {extra, threads},
                   "n=" + std::to_string(f.text.size()) + " fs=" + std::to_string(extra));
      }
    }
  }
}

TEST(IntDriver, ExhaustiveShortTextsOverThreeSymbols) {
  for (std::size_t n = 2; n <= 9; ++n) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < n; ++i) total *= 3;
    for (std::size_t code = 0; code < total; ++code) {
      text32 t(n);
      std::size_t x = code;
      for (std::size_t i = 0; i < n; ++i, x /= 3) t[i] = static_cast<std::int32_t>(x % 3);
      for (std::int32_t extra : {0, 3, 40}) {
        check_sort({"exhaustive", t, 3}, {extra, extra == 3 ? 2 : 1},
                   "code " + std::to_string(code) + " n=" + std::to_string(n));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Alphabets on both sides of the scratch limits with no free space and one
// thread: 170 six counters, 171 and 256 four, 257 and 512 two, 513 one
// counter in a block of its own.
TEST(IntDriver, ScratchLayoutsWithoutFreeSpace) {
  std::set<std::string> seen;
  for (std::int32_t k : {170, 171, 256, 257, 512, 513}) {
    for (const named_text &t : texts_over(k)) {
      const std::int32_t n = static_cast<std::int32_t>(t.text.size());
      seen.insert(layout_name(choose_bucket_layout(n, k, 0, 1)));
      check_sort(t, {0, 1}, t.name + " k=" + std::to_string(k));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"six", "four", "two", "one"}));
}

// Free space of 1, 2, 4, 6 and many times the alphabet, on two threads (no
// scratch) and on one thread with an alphabet too large for the scratch.
TEST(IntDriver, FreeSpaceLayouts) {
  std::set<std::string> seen;
  for (std::int32_t k : {3, 40, 1100}) {
    for (const named_text &t : texts_over(k)) {
      const std::int32_t n = static_cast<std::int32_t>(t.text.size());
      for (std::int32_t ratio : {0, 1, 2, 3, 4, 5, 6, 7, 40}) {
        for (std::int32_t slack : {0, 17, 1030}) {
          const std::int32_t fs = ratio * k + slack;
          const std::int32_t threads = k > 1024 ? 1 : 2;
          seen.insert(layout_name(choose_bucket_layout(n, k, fs, threads)));
          check_sort(t, {fs, threads},
                     t.name + " k=" + std::to_string(k) + " fs=" + std::to_string(fs));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"six", "four", "two", "one"}));
}

TEST(IntDriver, PermutationsNameEverySubstringOnce) {
  for (std::size_t n : {2u, 3u, 10u, 1000u, 5000u}) {
    const text32 t = permutation(n, n);
    const std::int32_t k = static_cast<std::int32_t>(n);
    for (sort_case c : {sort_case{0, 1}, sort_case{k, 2}, sort_case{2 * k, 2},
                        sort_case{4 * k, 2}, sort_case{6 * k, 2}}) {
      check_sort({"permutation", t, k}, c, "n=" + std::to_string(n));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(IntDriver, LargeRandomAndRepetitiveTexts) {
  const std::vector<named_text> texts = {
      {"random-4", random_text(60000, 4, 1), 4},
      {"random-1000", random_text(60000, 1000, 2), 1000},
      {"repeats-300", mutated_repeats(40000, 1000, 300, 3, 3), 300},
      {"fibonacci", word_over(naive::fibonacci_word(20000), 0, 1), 2},
  };
  for (const named_text &t : texts) {
    for (sort_case c : {sort_case{0, 1}, sort_case{t.k, 2}, sort_case{5 * t.k, 2},
                        sort_case{100000, 1}}) {
      check_sort(t, c, t.name + " fs=" + std::to_string(c.extra_space));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(IntDriver, ThroughThePublicEntries) {
  for (const named_text &t : texts_over(300)) {
    const std::int32_t n = static_cast<std::int32_t>(t.text.size());
    const text32 expected = naive::suffix_array_int32(t.text);
    for (std::int32_t threads : {1, 2, 0}) {
      for (std::int32_t extra : {0, 1000, 5000}) {
        text32 text = t.text;
        std::vector<std::int32_t> sa(static_cast<std::size_t>(n) + extra, -1);
        const sort_status s =
            threads == 1 ? suffix_array_int32(text.data(), sa.data(), n, t.k, extra)
                         : suffix_array_int32_threads(text.data(), sa.data(), n, t.k, extra,
                                                      threads);
        ASSERT_EQ(s, SORT_OK) << t.name;
        EXPECT_EQ(text, t.text) << t.name;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), sa.begin()))
            << t.name << " threads " << threads << " extra " << extra;
      }
    }
  }
}

TEST(IntDriver, SymbolsOutsideTheAlphabetAreRefused) {
  struct bad_case {
    text32 text;
    std::int32_t k;
  };
  const bad_case cases[] = {{{0, 1, 2}, 2}, {{0, -1, 1}, 3}, {{1, 0}, 0}, {{1, 0}, -5},
                            {{3, 2, 1, 0, INT32_MIN}, 4}};
  for (const bad_case &c : cases) {
    text32 text = c.text;
    std::vector<std::int32_t> work(text.size(), 77);
    EXPECT_EQ(induced_sort_int32(text.data(), work.data(), static_cast<std::int32_t>(text.size()),
                                 c.k, 0, 1, nullptr),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(work, std::vector<std::int32_t>(text.size(), 77));
  }
}

// Four counters mark positions in bit 30, so texts of 2^30 symbols or more
// never get them; two threads never use the scratch.
TEST(IntDriver, LayoutRulesAtTheirLimits) {
  EXPECT_EQ(choose_bucket_layout(0x3fffffff, 100, 400, 2), bucket_layout::four);
  EXPECT_EQ(choose_bucket_layout(0x40000000, 100, 400, 2), bucket_layout::two);
  EXPECT_EQ(choose_bucket_layout(0x40000000, 200, 0, 1), bucket_layout::two);
  EXPECT_EQ(choose_bucket_layout(1000, 170, 0, 2), bucket_layout::one);
  EXPECT_EQ(choose_bucket_layout(1000, 170, 0, 1), bucket_layout::six);
  EXPECT_EQ(choose_bucket_layout(1000, 100, 599, 2), bucket_layout::four);
  EXPECT_EQ(choose_bucket_layout(1000, 100, 600, 2), bucket_layout::six);
}
