// LCP arrays by the Phi method. The permuted LCP array (LCP values in text
// order) is built in two passes over the caller's output array: first it
// receives Phi, the text position of each suffix's predecessor in suffix-array
// order, then each entry is replaced by the length of the common prefix with
// that predecessor. Walking text positions in order, the length found for
// position i, less one, is a lower bound for position i + 1, so one pass over
// the text suffices. The LCP array in suffix-array order is a gather from the
// permuted one.
//
// Every phase is a one-thread worker over a range of ranks or positions; the
// `_threads` entries run it as a region over the range split. A thread's share
// of the scan starts its length at 0, so the values do not depend on the team.
//
// Not in the build without the OpenMP runtime.
#ifndef TRELVO_BASELINE

#include <bit>
#include <cstdint>
#include <cstring>

#include "parallel.h"
#include "suffix_sort.h"

namespace suffix_sort {
namespace {

// Distance ahead of the current entry at which the loops prefetch.
constexpr std::int64_t prefetch_distance = 32;
constexpr std::int64_t prefetch_distance_far = 64;

enum class lcp_text { bytes, multistring, int32 };

template <class T>
inline void prefetch_read(const T *p) {
  __builtin_prefetch(p, 0, 3);
}
template <class T>
inline void prefetch_write(T *p) {
  __builtin_prefetch(p, 1, 3);
}

// True when the byte ranges [a, a + a_bytes) and [b, b + b_bytes) share a byte.
bool ranges_overlap(const void *a, std::size_t a_bytes, const void *b, std::size_t b_bytes) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return a_bytes != 0 && b_bytes != 0 && x < y + b_bytes && y < x + a_bytes;
}

// ---------------------------------------------------------------- workers

// True when every entry of suffix_array[lo, hi) lies in 0 .. n - 1.
bool ranks_valid_worker(const std::int32_t *suffix_array, std::int32_t n, std::int64_t lo,
                        std::int64_t hi) {
  // Accumulate instead of leaving early: the loop stays branch-free.
  std::uint32_t outside = 0;
  for (std::int64_t r = lo; r < hi; ++r) {
    outside |= static_cast<std::uint32_t>(suffix_array[r] >= n) |
               static_cast<std::uint32_t>(suffix_array[r] < 0);
  }
  return outside == 0;
}

// Phi over ranks [lo, hi): permuted_lcp[suffix_array[r]] = suffix_array[r - 1],
// and n for the suffix of rank 0.
void phi_fill_worker(const std::int32_t *suffix_array, std::int32_t *permuted_lcp,
                     std::int32_t n, std::int64_t lo, std::int64_t hi) {
  std::int32_t prev = lo == 0 ? n : suffix_array[lo - 1];
  for (std::int64_t r = lo; r < hi; ++r) {
    if (r + prefetch_distance_far < hi) prefetch_read(&suffix_array[r + prefetch_distance_far]);
    if (r + prefetch_distance < hi) prefetch_write(&permuted_lcp[suffix_array[r + prefetch_distance]]);
    const std::int32_t position = suffix_array[r];
    permuted_lcp[position] = prev;
    prev = position;
  }
}

// Extends the common prefix of the suffixes at i and j (j < n) from length l,
// never past `limit` = n - max(i, j) symbols.
template <lcp_text kind, class Symbol>
inline std::int64_t extend_match(const Symbol *text, std::int64_t i, std::int64_t j,
                                 std::int64_t l, std::int64_t limit) {
  const Symbol *a = text + i;
  const Symbol *b = text + j;
  if constexpr (kind == lcp_text::bytes) {
    // Eight bytes at a time; the first differing byte of two little-endian
    // words is the lowest set byte of their difference.
    while (l + 8 <= limit) {
      std::uint64_t x, y;
      std::memcpy(&x, a + l, 8);
      std::memcpy(&y, b + l, 8);
      if (const std::uint64_t d = x ^ y; d != 0) {
        return l + (std::countr_zero(d) >> 3);
      }
      l += 8;
    }
    while (l < limit && a[l] == b[l]) ++l;
  } else if constexpr (kind == lcp_text::multistring) {
    // A zero byte ends every string and is never part of a common prefix.
    while (l < limit && a[l] != 0 && a[l] == b[l]) ++l;
  } else {
    while (l < limit && a[l] == b[l]) ++l;
  }
  return l;
}

// Replaces the Phi values of positions [lo, hi) by their LCP values.
template <lcp_text kind, class Symbol>
void permuted_lcp_scan_worker(const Symbol *text, std::int32_t *permuted_lcp, std::int32_t n,
                              std::int64_t lo, std::int64_t hi) {
  const auto phi_of = [&](std::int64_t i) -> std::int64_t {
    // Every entry holds a Phi value in 0 .. n when the suffix array is a
    // permutation; with repeated entries some keep what the caller left
    // there, and those count as having no predecessor.
    const std::int32_t j = permuted_lcp[i];
    return static_cast<std::uint32_t>(j) <= static_cast<std::uint32_t>(n) ? j : n;
  };
  std::int64_t l = 0;
  for (std::int64_t i = lo; i < hi; ++i) {
    if (i + prefetch_distance < hi) {
      const std::int64_t ahead = phi_of(i + prefetch_distance);
      if (ahead < n) prefetch_read(text + ahead + (ahead + l < n ? l : 0));
    }
    const std::int64_t j = phi_of(i);
    const std::int64_t limit = n - (i > j ? i : j);  // 0 when j = n: nothing to compare
    if (l > limit) l = limit;  // only for arrays that are not suffix arrays
    l = extend_match<kind>(text, i, j, l, limit);
    permuted_lcp[i] = static_cast<std::int32_t>(l);
    if (l > 0) --l;
  }
}

// lcp[r] = permuted_lcp[suffix_array[r]] over ranks [lo, hi).
void lcp_gather_worker(const std::int32_t *permuted_lcp, const std::int32_t *suffix_array,
                       std::int32_t *lcp, std::int64_t lo, std::int64_t hi) {
  for (std::int64_t r = lo; r < hi; ++r) {
    if (r + prefetch_distance_far < hi) prefetch_read(&suffix_array[r + prefetch_distance_far]);
    if (r + prefetch_distance < hi) prefetch_read(&permuted_lcp[suffix_array[r + prefetch_distance]]);
    lcp[r] = permuted_lcp[suffix_array[r]];
  }
}

// ---------------------------------------------------------------- regions

bool ranks_valid(const std::int32_t *suffix_array, std::int32_t n, std::int32_t team) {
  // One verdict per thread of the region, each written by its own thread.
  bool share_valid[max_thread_count];
  for (bool &v : share_valid) v = true;
  range_region(0, n, team, [&](std::int64_t lo, std::int64_t hi) {
    // A region of one thread is a direct call on the caller's thread, which
    // may itself be a thread of an outer team: it takes verdict 0.
    const int t = team > 1 ? thread_number() : 0;
    share_valid[t] = ranks_valid_worker(suffix_array, n, lo, hi);
  });
  for (bool v : share_valid) {
    if (!v) return false;
  }
  return true;
}

void phi_array_fill(const std::int32_t *suffix_array, std::int32_t *permuted_lcp, std::int32_t n,
                    std::int32_t team) {
  range_region(0, n, team, [&](std::int64_t lo, std::int64_t hi) {
    phi_fill_worker(suffix_array, permuted_lcp, n, lo, hi);
  });
}

template <lcp_text kind, class Symbol>
void permuted_lcp_scan(const Symbol *text, std::int32_t *permuted_lcp, std::int32_t n,
                       std::int32_t team) {
  range_region(0, n, team, [&](std::int64_t lo, std::int64_t hi) {
    permuted_lcp_scan_worker<kind>(text, permuted_lcp, n, lo, hi);
  });
}

void lcp_gather(const std::int32_t *permuted_lcp, const std::int32_t *suffix_array,
                std::int32_t *lcp, std::int32_t n, std::int32_t team) {
  range_region(0, n, team, [&](std::int64_t lo, std::int64_t hi) {
    lcp_gather_worker(permuted_lcp, suffix_array, lcp, lo, hi);
  });
}

// ---------------------------------------------------------------- entries

// Common tail of the three permuted-LCP entries once the text and the counts
// are accepted: the arrays must not overlap and the suffix array must hold
// positions only; then Phi, then the scan, each a region of the same team.
template <lcp_text kind, class Symbol>
sort_status permuted_lcp_run(const Symbol *text, const std::int32_t *suffix_array,
                             std::int32_t *permuted_lcp, std::int32_t n,
                             std::int32_t thread_count) {
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(std::int32_t);
  if (ranges_overlap(permuted_lcp, bytes, text, static_cast<std::size_t>(n) * sizeof(Symbol)) ||
      ranges_overlap(permuted_lcp, bytes, suffix_array, bytes)) {
    return SORT_ERR_ARGUMENT;
  }
  const std::int32_t team = team_requested(resolve_thread_count(thread_count), n);
  if (!ranks_valid(suffix_array, n, team)) {
    return SORT_ERR_ARGUMENT;
  }
  if (n == 1) {
    permuted_lcp[0] = 0;
    return SORT_OK;
  }
  phi_array_fill(suffix_array, permuted_lcp, n, team);
  permuted_lcp_scan<kind>(text, permuted_lcp, n, team);
  return SORT_OK;
}

sort_status lcp_from_permuted_run(const std::int32_t *permuted_lcp,
                                  const std::int32_t *suffix_array, std::int32_t *lcp,
                                  std::int32_t n, std::int32_t thread_count) {
  const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(std::int32_t);
  if (ranges_overlap(lcp, bytes, permuted_lcp, bytes) ||
      ranges_overlap(lcp, bytes, suffix_array, bytes)) {
    return SORT_ERR_ARGUMENT;
  }
  const std::int32_t team = team_requested(resolve_thread_count(thread_count), n);
  if (!ranks_valid(suffix_array, n, team)) {
    return SORT_ERR_ARGUMENT;
  }
  lcp_gather(permuted_lcp, suffix_array, lcp, n, team);
  return SORT_OK;
}

}  // namespace
}  // namespace suffix_sort

using namespace suffix_sort;

extern "C" {

sort_status permuted_lcp_bytes_threads(const uint8_t *text, const int32_t *suffix_array,
                                       int32_t *permuted_lcp, int32_t n, int32_t thread_count) {
  if (text == nullptr || suffix_array == nullptr || permuted_lcp == nullptr || n < 0) {
    return SORT_ERR_ARGUMENT;
  }
  if (n == 0) return SORT_OK;
  if (thread_count < 0) return SORT_ERR_ARGUMENT;
  return permuted_lcp_run<lcp_text::bytes>(text, suffix_array, permuted_lcp, n, thread_count);
}

sort_status permuted_lcp_bytes(const uint8_t *text, const int32_t *suffix_array,
                               int32_t *permuted_lcp, int32_t n) {
  return permuted_lcp_bytes_threads(text, suffix_array, permuted_lcp, n, 1);
}

sort_status permuted_lcp_multistring_threads(const uint8_t *text, const int32_t *suffix_array,
                                             int32_t *permuted_lcp, int32_t n,
                                             int32_t thread_count) {
  if (text == nullptr || suffix_array == nullptr || permuted_lcp == nullptr || n < 0 ||
      thread_count < 0) {
    return SORT_ERR_ARGUMENT;
  }
  if (n == 0) return SORT_OK;
  if (text[n - 1] != 0) return SORT_ERR_ARGUMENT;
  return permuted_lcp_run<lcp_text::multistring>(text, suffix_array, permuted_lcp, n,
                                                 thread_count);
}

sort_status permuted_lcp_multistring(const uint8_t *text, const int32_t *suffix_array,
                                     int32_t *permuted_lcp, int32_t n) {
  return permuted_lcp_multistring_threads(text, suffix_array, permuted_lcp, n, 1);
}

sort_status permuted_lcp_int32_threads(const int32_t *text, const int32_t *suffix_array,
                                       int32_t *permuted_lcp, int32_t n, int32_t thread_count) {
  if (text == nullptr || suffix_array == nullptr || permuted_lcp == nullptr || n < 0) {
    return SORT_ERR_ARGUMENT;
  }
  if (n == 0) return SORT_OK;
  if (thread_count < 0) return SORT_ERR_ARGUMENT;
  return permuted_lcp_run<lcp_text::int32>(text, suffix_array, permuted_lcp, n, thread_count);
}

sort_status permuted_lcp_int32(const int32_t *text, const int32_t *suffix_array,
                               int32_t *permuted_lcp, int32_t n) {
  return permuted_lcp_int32_threads(text, suffix_array, permuted_lcp, n, 1);
}

sort_status lcp_from_permuted_threads(const int32_t *permuted_lcp, const int32_t *suffix_array,
                                      int32_t *lcp, int32_t n, int32_t thread_count) {
  if (permuted_lcp == nullptr || suffix_array == nullptr || lcp == nullptr || n < 0) {
    return SORT_ERR_ARGUMENT;
  }
  if (n == 0) return SORT_OK;
  if (thread_count < 0) return SORT_ERR_ARGUMENT;
  return lcp_from_permuted_run(permuted_lcp, suffix_array, lcp, n, thread_count);
}

sort_status lcp_from_permuted(const int32_t *permuted_lcp, const int32_t *suffix_array,
                              int32_t *lcp, int32_t n) {
  return lcp_from_permuted_threads(permuted_lcp, suffix_array, lcp, n, 1);
}

}  // extern "C"

#endif  // TRELVO_BASELINE
