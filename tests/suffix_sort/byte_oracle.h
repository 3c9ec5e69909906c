// Oracles and texts shared by the byte-driver tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "byte_driver.h"
#include "naive.h"
#include "suffix_sort.h"

namespace byte_oracle {

using bytes = std::vector<std::uint8_t>;

// Symbols of a text in the order being checked: bytes as they are, or in
// multistring order every zero byte a symbol of its own below every other
// byte, the zeros ranked by position.
inline std::vector<std::int64_t> symbols_of(const bytes &t, bool multistring) {
  std::vector<std::int64_t> s(t.begin(), t.end());
  if (multistring) {
    std::int64_t zeros = 0;
    for (auto &x : s) x = x == 0 ? -(std::int64_t{1} << 40) + zeros++ : x;
  }
  return s;
}

// Whether sa[0, n) is the suffix array of the text: a permutation in which
// every suffix is smaller than the next, compared by first symbol and then
// by the ranks of the suffixes one further on (the empty suffix smallest).
// Linear time, exact for any text.
inline bool is_suffix_array(const bytes &t, const std::int32_t *sa, bool multistring) {
  const std::size_t n = t.size();
  const std::vector<std::int64_t> s = symbols_of(t, multistring);
  std::vector<std::int64_t> rank(n + 1, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (sa[i] < 0 || static_cast<std::size_t>(sa[i]) >= n || rank[sa[i]] != -1) return false;
    rank[sa[i]] = static_cast<std::int64_t>(i);
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t a = sa[i], b = sa[i + 1];
    if (s[a] != s[b] ? s[a] > s[b] : rank[a + 1] > rank[b + 1]) return false;
  }
  return true;
}

// The transform of a text from its (checked) suffix array, as naive::bwt
// builds it.
inline naive::transform transform_of(const bytes &t, const std::vector<std::int32_t> &sa) {
  naive::transform r;
  const std::int32_t n = static_cast<std::int32_t>(t.size());
  if (n == 0) return r;
  r.rows.assign(n, 0);
  r.bytes.push_back(t[n - 1]);
  for (std::int32_t j = 0; j < n; ++j) {
    r.rows[sa[j]] = j + 1;
    if (sa[j] == 0)
      r.primary_index = j + 1;
    else
      r.bytes.push_back(t[sa[j] - 1]);
  }
  return r;
}

// About n bytes whose LMS substrings all differ: blocks 250, a, b, (c,) 2
// with 250 > a > b (> c) > 2 in random order, each 2 an LMS position whose
// substring runs to the next 2; the end 2, 251, 1 is a prefix of none.
inline bytes distinct_words_text(std::size_t n, std::uint64_t seed) {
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

// Zero-terminated strings of 1 .. longest bytes drawn from 1 .. alphabet.
inline bytes multistring_text(std::size_t strings, std::size_t longest, unsigned alphabet,
                              std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  bytes t;
  for (std::size_t s = 0; s < strings; ++s) {
    const std::size_t len = 1 + rng() % longest;
    for (std::size_t i = 0; i < len; ++i)
      t.push_back(static_cast<std::uint8_t>(1 + rng() % alphabet));
    t.push_back(0);
  }
  return t;
}

// ------------------------------------------------------- driver harness

enum mode : std::int32_t { suffix_array = 0, transform = 1, multistring = 2, multistring_3 = 3 };

struct outcome {
  std::int32_t status = 0;
  std::vector<std::int32_t> work;  // the first n entries
  std::vector<std::int32_t> sampled;
  std::array<std::int32_t, 256> histogram{};
};

// The driver's work array: n + extra_space entries. A free space too large
// to hold is reserved address space whose pages appear when touched.
class work_area {
 public:
  explicit work_area(std::size_t entries) : entries_(entries) {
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

// Runs the driver on a work array prefilled with random words (its first
// n + 4n entries at most) and a table of random words. status INT32_MIN:
// no address space for the work array, nothing ran.
inline outcome run(const bytes &text, std::int32_t sort_mode, std::int32_t extra_space,
                   std::int32_t interval = 0, std::uint64_t seed = 1,
                   std::int32_t thread_count = 1, suffix_sort::thread_slot *slots = nullptr) {
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  std::mt19937_64 rng(seed);
  outcome o;
  work_area area(static_cast<std::size_t>(n) + static_cast<std::size_t>(extra_space));
  if (area.data() == nullptr) {
    o.status = INT32_MIN;
    return o;
  }
  const std::size_t filled = n + std::min<std::size_t>(extra_space, 4 * std::size_t(n));
  for (std::size_t i = 0; i < filled; ++i) area.data()[i] = static_cast<std::int32_t>(rng());
  std::vector<std::int32_t> table(suffix_sort::byte_bucket_table_entries);
  for (auto &w : table) w = static_cast<std::int32_t>(rng());
  o.histogram.fill(-7);
  if (interval > 0) o.sampled.assign((n - 1) / interval + 1, -7);
  o.status = suffix_sort::induced_sort_bytes(
      text.data(), area.data(), n, table.data(), sort_mode, interval,
      interval > 0 ? o.sampled.data() : nullptr, extra_space, o.histogram.data(), thread_count,
      slots);
  o.work.assign(area.data(), area.data() + n);
  return o;
}

// The sorted order a text must get: the naive sort for short texts, else
// the driver's own suffix array once it passed the exact check.
struct reference {
  std::vector<std::int32_t> sa;
  naive::transform bwt;  // byte order only
};

inline reference reference_of(const bytes &t, bool ms) {
  reference r;
  if (t.size() <= 4096) {
    r.sa = ms ? naive::suffix_array_multistring(t) : naive::suffix_array(t);
  } else {
    r.sa = run(t, ms ? multistring : suffix_array, 0).work;
    EXPECT_TRUE(is_suffix_array(t, r.sa.data(), ms)) << "reference of " << t.size() << " bytes";
  }
  if (!ms) r.bwt = transform_of(t, r.sa);
  return r;
}

// Checks a driver outcome in the given mode against the reference.
inline void check(const bytes &text, std::int32_t sort_mode, std::int32_t interval,
                  const outcome &o, const reference &ref, const std::string &label) {
  const std::size_t n = text.size();
  std::array<std::int32_t, 256> counts{};
  for (std::uint8_t b : text) ++counts[b];
  EXPECT_EQ(o.histogram, counts) << label;

  if (sort_mode != transform) {
    EXPECT_EQ(o.status, 0) << label;
    EXPECT_TRUE(std::equal(ref.sa.begin(), ref.sa.end(), o.work.begin())) << label;
    return;
  }
  const naive::transform &t = ref.bwt;
  std::int32_t row_of_text;
  if (interval > 0) {
    EXPECT_EQ(o.status, 0) << label;
    EXPECT_EQ(o.sampled, naive::sampled_indexes(t, interval)) << label;
    row_of_text = o.sampled.empty() ? -1 : o.sampled[0];
  } else {
    row_of_text = o.status + 1;
  }
  EXPECT_EQ(row_of_text, t.primary_index) << label;
  if (row_of_text != t.primary_index) return;
  // Every slot but suffix 0's holds its row's symbol, bits 8 .. 31 clear.
  std::size_t mismatches = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::int32_t row = static_cast<std::int32_t>(j) + 1;
    if (row == t.primary_index) {
      mismatches += o.work[j] != 0;
      continue;
    }
    mismatches += o.work[j] != t.bytes[row < t.primary_index ? row : row - 1];
  }
  EXPECT_EQ(mismatches, 0u) << label;
}

}  // namespace byte_oracle
