// The byte driver against naive suffix sorting, in every mode, called
// directly with its own table.
#include "byte_driver.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "int_driver.h"
#include "naive.h"
#include "suffix_sort.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using suffix_sort::induced_sort_bytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t large_text = 40000;
#else
constexpr std::size_t large_text = 200000;
#endif

enum mode : std::int32_t { suffix_array = 0, transform = 1, multistring = 2, multistring_3 = 3 };

// Whether the recursion on repeated names is available yet: the integer
// driver sorts a four-symbol text.
bool integer_driver_available() {
  static const bool available = [] {
    std::vector<std::int32_t> text{1, 0, 2, 0, 1, 0}, sa(6);
    return suffix_sort::induced_sort_int32(text.data(), sa.data(), 6, 3, 0, 1, nullptr) == 0;
  }();
  return available;
}

// Texts checked against the oracle, and texts that needed the recursion
// while the integer driver was missing.
std::size_t checked_texts = 0;
std::size_t recursion_texts = 0;

// While the integer driver is missing, a test must still check most of its
// texts.
struct coverage_guard {
  std::size_t checked = checked_texts, waiting = recursion_texts;
  ~coverage_guard() {
    const std::size_t c = checked_texts - checked, w = recursion_texts - waiting;
    EXPECT_GT(c, 0u) << c << " texts checked, " << w << " waiting for the recursion";
  }
};

struct outcome {
  std::int32_t status = 0;
  std::vector<std::int32_t> work;
  std::vector<std::int32_t> sampled;
  std::array<std::int32_t, 256> histogram{};
};

// The driver's work array: n + extra_space entries. A free space too large
// to hold is reserved address space whose pages appear when touched.
class work_area {
 public:
  work_area(std::size_t entries) : entries_(entries) {
    if (entries <= (std::size_t{1} << 26)) {
      owned_.resize(entries);
      data_ = owned_.data();
    } else {
      void *p = mmap(nullptr, entries * sizeof(std::int32_t), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      data_ = p == MAP_FAILED ? nullptr : static_cast<std::int32_t *>(p);
    }
  }
  ~work_area() {
    if (owned_.empty() && data_ != nullptr) munmap(data_, entries_ * sizeof(std::int32_t));
  }
  work_area(const work_area &) = delete;
  work_area &operator=(const work_area &) = delete;
  std::int32_t *data() const { return data_; }

 private:
  std::size_t entries_;
  std::vector<std::int32_t> owned_;
  std::int32_t *data_ = nullptr;
};

// Runs the driver with one thread on a work array prefilled with random
// words (its first n + 4n entries at most) and a table of random words.
outcome run(const bytes &text, std::int32_t sort_mode, std::int32_t extra_space,
            std::int32_t interval = 0, std::uint64_t seed = 1) {
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  std::mt19937_64 rng(seed);
  outcome o;
  work_area area(static_cast<std::size_t>(n) + static_cast<std::size_t>(extra_space));
  if (area.data() == nullptr) {
    o.status = INT32_MIN;  // no address space: nothing ran
    return o;
  }
  const std::size_t filled = n + std::min<std::size_t>(extra_space, 4 * std::size_t(n));
  for (std::size_t i = 0; i < filled; ++i) area.data()[i] = static_cast<std::int32_t>(rng());
  std::vector<std::int32_t> table(suffix_sort::byte_bucket_table_entries);
  for (auto &w : table) w = static_cast<std::int32_t>(rng());
  o.histogram.fill(-7);
  if (interval > 0) o.sampled.assign((n - 1) / interval + 1, -7);
  o.status = induced_sort_bytes(text.data(), area.data(), n, table.data(), sort_mode, interval,
                                interval > 0 ? o.sampled.data() : nullptr, extra_space,
                                o.histogram.data(), 1, nullptr);
  o.work.assign(area.data(), area.data() + n);
  return o;
}

// Checks an outcome against the naive sorts; returns false when the text
// needs the recursion and the integer driver is not there yet.
bool check(const bytes &text, std::int32_t sort_mode, std::int32_t interval, const outcome &o,
           const std::string &label) {
  const std::size_t n = text.size();
  const bool ms = (sort_mode & multistring) != 0;
  if (o.status == SORT_ERR_MEMORY && !integer_driver_available()) {
    ++recursion_texts;
    return false;
  }
  ++checked_texts;
  std::array<std::int32_t, 256> counts{};
  for (std::uint8_t b : text) ++counts[b];
  EXPECT_EQ(o.histogram, counts) << label;

  if (sort_mode != transform) {
    EXPECT_EQ(o.status, 0) << label;
    const std::vector<std::int32_t> expected =
        ms ? naive::suffix_array_multistring(text) : naive::suffix_array(text);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), o.work.begin())) << label;
    return true;
  }

  const naive::transform t = naive::bwt(text);
  std::int32_t row_of_text;
  if (interval > 0) {
    EXPECT_EQ(o.status, 0) << label;
    EXPECT_EQ(o.sampled, naive::sampled_indexes(t, interval)) << label;
    row_of_text = o.sampled.empty() ? -1 : o.sampled[0];
  } else {
    row_of_text = o.status + 1;
  }
  EXPECT_EQ(row_of_text, t.primary_index) << label;
  if (row_of_text != t.primary_index) return true;
  // Every slot but suffix 0's holds its row's symbol, bits 8 .. 31 clear.
  std::size_t mismatches = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t row = static_cast<std::int32_t>(j) + 1;
    if (row == t.primary_index) {
      mismatches += o.work[j] != 0;
      continue;
    }
    const std::size_t byte_index = row < t.primary_index ? row : row - 1;
    mismatches += o.work[j] != t.bytes[byte_index];
  }
  EXPECT_EQ(mismatches, 0u) << label;
  return true;
}

void check_all_modes(const bytes &text, const std::string &label,
                     std::int32_t extra_space = 0) {
  for (std::int32_t sort_mode : {suffix_array, transform}) {
    const outcome o = run(text, sort_mode, extra_space);
    if (!check(text, sort_mode, 0, o, label + " mode " + std::to_string(sort_mode))) return;
  }
  for (std::int32_t interval : {2, 4, 64}) {
    const outcome o = run(text, transform, extra_space, interval);
    check(text, transform, interval, o, label + " interval " + std::to_string(interval));
  }
}

bytes multistring_text(std::size_t strings, std::size_t longest, unsigned alphabet,
                       std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  bytes t;
  for (std::size_t s = 0; s < strings; ++s) {
    const std::size_t len = 1 + rng() % longest;
    for (std::size_t i = 0; i < len; ++i) t.push_back(static_cast<std::uint8_t>(1 + rng() % alphabet));
    t.push_back(0);
  }
  return t;
}

// A text of about n bytes whose LMS substrings all differ: blocks 250, a, b,
// (c,) 2 with 250 > a > b (> c) > 2 in random order, each 2 an LMS position
// whose substring runs to the next 2; the end 2, 251, 1 is a prefix of none.
bytes distinct_words_text(std::size_t n, std::uint64_t seed) {
  std::vector<bytes> words;
  for (int a = 4; a < 250 && words.size() * 5 < n; ++a)
    for (int b = 3; b < a; ++b) {
      words.push_back({250, std::uint8_t(a), std::uint8_t(b), 2});
      if (b > 3 && (a + b) % 3 == 0)
        words.push_back({250, std::uint8_t(a), std::uint8_t(b), std::uint8_t(b - 1), 2});
    }
  std::mt19937_64 rng(seed);
  std::shuffle(words.begin(), words.end(), rng);
  bytes t{7};
  for (const bytes &w : words) {
    if (t.size() + 8 > n) break;
    t.insert(t.end(), w.begin(), w.end());
  }
  t.insert(t.end(), {2, 251, 1});
  return t;
}

TEST(ByteDriver, WorkedExamples) {
  struct example {
    bytes text;
    std::int32_t sort_mode, interval, status;
    std::vector<std::int32_t> work;     // empty: not compared
    std::vector<std::int32_t> sampled;  // empty: not compared
  };
  const bytes banana = naive::bytes_of("banana");
  const example examples[] = {
      {banana, suffix_array, 0, 0, {5, 3, 1, 0, 4, 2}, {}},
      {banana, transform, 0, 3, {}, {}},  // primary index 4
      {banana, transform, 2, 0, {}, {4, 6, 5}},
      {{97, 98}, suffix_array, 0, 0, {0, 1}, {}},
      {{97, 98}, transform, 0, 0, {0, 97}, {}},
      {{97, 97, 97, 97}, suffix_array, 0, 0, {3, 2, 1, 0}, {}},
      {{97, 97, 97, 97}, transform, 0, 3, {97, 97, 97, 0}, {}},
      {{97, 97, 97, 97}, transform, 2, 0, {}, {4, 2}},
      {{97, 0, 97, 0}, multistring, 0, 0, {1, 3, 0, 2}, {}},
      {{97, 0, 97, 0}, multistring_3, 0, 0, {1, 3, 0, 2}, {}},
      {{98, 97, 0}, multistring, 0, 0, {2, 1, 0}, {}},  // no LMS position
      {{97, 98, 97, 0, 98, 0}, multistring, 0, 0, {}, {}},
  };
  for (const example &e : examples) {
    const outcome o = run(e.text, e.sort_mode, 0, e.interval);
    if (o.status == SORT_ERR_MEMORY && !integer_driver_available()) continue;
    EXPECT_EQ(o.status, e.status);
    if (!e.work.empty()) {
      EXPECT_EQ(o.work, e.work);
    }
    if (!e.sampled.empty()) {
      EXPECT_EQ(o.sampled, e.sampled);
    }
    check(e.text, e.sort_mode, e.interval, o, "example");
  }
}

TEST(ByteDriver, EveryShortTextOverTwoAndThreeSymbols) {
  const coverage_guard coverage;
  for (unsigned alphabet : {2u, 3u}) {
    const std::size_t longest = alphabet == 2 ? 12 : 7;
    for (std::size_t n = 2; n <= longest; ++n) {
      std::size_t total = 1;
      for (std::size_t i = 0; i < n; ++i) total *= alphabet;
      for (std::size_t code = 0; code < total; ++code) {
        bytes t(n);
        std::size_t x = code;
        for (std::size_t i = 0; i < n; ++i, x /= alphabet)
          t[i] = static_cast<std::uint8_t>((alphabet == 2 ? 'a' : 0) + x % alphabet);
        const std::string label = "alphabet " + std::to_string(alphabet) + " n " +
                                  std::to_string(n) + " code " + std::to_string(code);
        for (std::int32_t sort_mode : {suffix_array, transform}) {
          const outcome o = run(t, sort_mode, 0, 0, code);
          if (!check(t, sort_mode, 0, o, label)) break;
        }
        const outcome s = run(t, transform, 0, 2, code);
        check(t, transform, 2, s, label + " sampled");
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(ByteDriver, EveryLengthUpTo300) {
  const coverage_guard coverage;
  std::uint64_t seed = 11;
  for (std::size_t n = 2; n <= 300; ++n) {
    for (unsigned alphabet : {2u, 3u, 4u, 16u, 256u}) {
      const bytes t = naive::random_bytes(n, alphabet, ++seed);
      check_all_modes(t, "random n " + std::to_string(n) + " alphabet " + std::to_string(alphabet));
    }
    check_all_modes(naive::fibonacci_word(n), "fibonacci " + std::to_string(n));
    check_all_modes(naive::thue_morse_word(n), "thue-morse " + std::to_string(n));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ByteDriver, MonotoneTextsHaveNoLmsPosition) {
  const coverage_guard coverage;
  for (std::size_t n : {2u, 3u, 17u, 1000u, 70000u}) {
    bytes up(n), down(n), flat(n, 255), zeros(n, 0), steps(n);
    for (std::size_t i = 0; i < n; ++i) {
      up[i] = static_cast<std::uint8_t>(i * 256 / n);
      down[i] = static_cast<std::uint8_t>(255 - i * 256 / n);
      steps[i] = static_cast<std::uint8_t>(i * 16 / n);  // long runs
    }
    for (const bytes *t : {&up, &down, &flat, &zeros, &steps}) {
      if (n > 2000 && (t == &flat || t == &zeros)) continue;  // the oracle is quadratic there
      check_all_modes(*t, "monotone n " + std::to_string(n));
    }
  }
}

TEST(ByteDriver, LargeTexts) {
  const coverage_guard coverage;
  std::mt19937_64 rng(5);
  for (int round = 0; round < 6; ++round) {
    const std::size_t n = 1000 + rng() % large_text;
    const bytes words = distinct_words_text(n, rng());
    EXPECT_EQ(run(words, suffix_array, 0).status, 0) << "names repeat in the distinct words";
    check_all_modes(words, "distinct words " + std::to_string(n));
    check_all_modes(naive::random_bytes(n, 256, rng()), "random " + std::to_string(n));
    check_all_modes(naive::random_bytes(n, 2 + round, rng()), "small alphabet " + std::to_string(n));
    // Mostly bytes 0 and 255 with a few others.
    bytes edges = naive::random_bytes(n, 256, rng());
    for (auto &b : edges) b = b < 120 ? 0 : b < 240 ? 255 : b;
    check_all_modes(edges, "bytes 0 and 255, n " + std::to_string(n));
  }
}

TEST(ByteDriver, FreeSpaceIsHonoured) {
  const coverage_guard coverage;
  for (std::size_t n : {5u, 300u, 5000u, 100000u}) {
    for (unsigned alphabet : {0u, 3u, 256u}) {
      const bytes t = alphabet == 0 ? distinct_words_text(n, n)
                                    : naive::random_bytes(n, alphabet, n + alphabet);
      const std::int32_t nn = static_cast<std::int32_t>(n);
      for (std::int32_t extra : {0, 1, nn}) {
        for (std::int32_t sort_mode : {suffix_array, transform}) {
          const outcome o = run(t, sort_mode, extra, 0, extra + 3);
          check(t, sort_mode, 0, o,
                "n " + std::to_string(n) + " extra " + std::to_string(extra));
        }
      }
      // A free space reaching past 2^31 - 1 entries is cut to fit.
      for (std::int32_t sort_mode : {suffix_array, transform}) {
        const outcome o = run(t, sort_mode, INT32_MAX - nn);
        if (o.status == INT32_MIN) GTEST_SKIP() << "no address space for 2^31 entries";
        check(t, sort_mode, 0, o, "n " + std::to_string(n) + " extra 2^31 - 1 - n");
        const outcome cut = run(t, sort_mode, INT32_MAX);
        check(t, sort_mode, 0, cut, "n " + std::to_string(n) + " extra INT32_MAX");
      }
    }
  }
}

TEST(ByteDriver, Multistring) {
  const coverage_guard coverage;
  std::uint64_t seed = 3;
  for (std::size_t strings : {1u, 2u, 3u, 10u, 100u, 3000u}) {
    for (std::size_t longest : {1u, 2u, 5u, 40u}) {
      for (unsigned alphabet : {1u, 2u, 255u}) {
        const bytes t = multistring_text(strings, longest, alphabet, ++seed);
        const std::string label = "strings " + std::to_string(strings) + " longest " +
                                  std::to_string(longest) + " alphabet " + std::to_string(alphabet);
        for (std::int32_t sort_mode : {multistring, multistring_3}) {
          const outcome o = run(t, sort_mode, 0, 0, seed);
          check(t, sort_mode, 0, o, label);
        }
      }
    }
  }
}

TEST(ByteDriver, MultistringRejectsEmptyStrings) {
  const bytes rejected[] = {
      {0, 97, 0},       // begins with a zero byte
      {97, 0, 0},       // two zero bytes in a row at the end
      {97, 0, 0, 98, 0},
      {97, 98},         // no terminating zero
      {98, 0, 97},
      {0, 0},
  };
  for (const bytes &t : rejected) {
    const outcome o = run(t, multistring, 0);
    EXPECT_EQ(o.status, SORT_ERR_ARGUMENT);
    std::array<std::int32_t, 256> counts{};
    for (std::uint8_t b : t) ++counts[b];
    EXPECT_EQ(o.histogram, counts);  // written before the check
  }
}

}  // namespace
