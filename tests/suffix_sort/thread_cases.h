// Texts and team sizes shared by the tests that run the sorter on teams of
// threads and compare with one thread.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "parallel.h"

namespace thread_cases {

// Team sizes that divide no range evenly as well as powers of two, up to
// more threads than the machine may have.
inline constexpr std::int32_t team_sizes[] = {2, 3, 4, 8, 9, 16, 17};

// Entries of one chunk of the integer scans for a team of t.
inline std::int64_t chunk(std::int32_t t) { return suffix_sort::chunk_entries(t); }

// Symbols drawn uniformly from 0 .. k - 1.
inline std::vector<std::int32_t> random_text(std::size_t n, std::int32_t k, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> t(n);
  for (auto &s : t) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  return t;
}

// Blocks of a few hundred symbols repeated with one change each, over a wide
// alphabet: many equal LMS substrings, so the naming recurses.
inline std::vector<std::int32_t> wide_repeats(std::size_t n, std::int32_t k, std::uint64_t seed) {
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

}  // namespace thread_cases
