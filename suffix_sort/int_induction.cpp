// Induction scans of the integer alphabet: the partial scans that sort the
// LMS substrings (and leave name boundaries in the six- and four-counter
// layouts), the marker shifts between them, and the final scans that turn the
// sorted LMS suffixes into the whole suffix array.
//
// Each scan reads entry after entry of its range and places the suffix one
// position to the left of the entry's suffix through a bucket pointer. The
// markers, per layout:
//   six counters   bit 31: name boundary (the name counter d rises on it)
//   four counters  bit 31: the predecessor is S-type (left to right) or the
//                  entry is an LMS suffix (right to left); bit 30: boundary
//   two, one       bit 31 as for four counters
//   final scans    bit 31: the scan does not induce from the entry
#include "int_phases.h"
#include "int_scan_steps.h"

namespace suffix_sort {

namespace {

using scan_steps::entry_kind;

// Each scan fetches ahead of the entry it reads: the work_array entries
// three distances ahead, the text cells of the entries two distances ahead
// and the counters those entries will move one distance ahead. The main
// loops take two entries per step and stop three distances before the end
// of the range, so every entry read ahead lies inside the range; the rest of
// the range runs one entry at a time without fetching.
inline constexpr std::int64_t prefetch_distance = 32;
inline constexpr std::int64_t lookahead = 3 * prefetch_distance;

// The counter cell of the symbol T[p - 1] that an entry's suffix p will be
// placed through: `stride` cells per symbol. Position 0 fetches the cell of
// T[0], which is harmless.
template <entry_kind Kind>
[[gnu::always_inline]] inline void prefetch_counter_of(const std::int32_t *T,
                                                       const std::int32_t *counters,
                                                       std::int64_t stride, std::int32_t entry) {
  const std::int32_t p = scan_steps::position_of<Kind>(entry);
  prefetch_write(&counters[stride * T[p - (p > 0)]]);
}

// Fetches for the step at slot i of a scan moving by `dir` (+1 or -1).
// Always inlined: a call of a function that only fetches would look free of
// effects to the compiler and could be dropped.
template <int Dir, entry_kind Kind>
[[gnu::always_inline]] inline void scan_prefetch(const std::int32_t *T, const std::int32_t *SA,
                                                 std::int64_t i, const std::int32_t *counters,
                                                 std::int64_t stride,
                                                 const std::int32_t *counters2 = nullptr,
                                                 std::int64_t stride2 = 0) {
  prefetch_write(&SA[i + Dir * lookahead]);
  scan_steps::prefetch_text_of<Kind>(T, SA[i + Dir * 2 * prefetch_distance]);
  scan_steps::prefetch_text_of<Kind>(T, SA[i + Dir * (2 * prefetch_distance + 1)]);
  const std::int32_t u0 = SA[i + Dir * prefetch_distance];
  const std::int32_t u1 = SA[i + Dir * (prefetch_distance + 1)];
  prefetch_counter_of<Kind>(T, counters, stride, u0);
  prefetch_counter_of<Kind>(T, counters, stride, u1);
  if (counters2 != nullptr) {
    prefetch_counter_of<Kind>(T, counters2, stride2, u0);
    prefetch_counter_of<Kind>(T, counters2, stride2, u1);
  }
}

// Runs step(i) for i = start .. end - 1 (Dir = +1) or end - 1 .. start
// (Dir = -1), fetching ahead in the main part.
template <int Dir, class Prefetch, class Step>
[[gnu::always_inline]] inline void scan_range(std::int64_t start, std::int64_t length,
                                              Prefetch &&prefetch, Step &&step) {
  const std::int64_t end = start + length;
  if constexpr (Dir > 0) {
    std::int64_t i = start;
    for (; i + lookahead + 1 < end; i += 2) {
      prefetch(i);
      step(i);
      step(i + 1);
    }
    for (; i < end; ++i) step(i);
  } else {
    std::int64_t i = end - 1;
    for (; i - lookahead - 1 >= start; i -= 2) {
      prefetch(i);
      step(i);
      step(i - 1);
    }
    for (; i >= start; --i) step(i);
  }
}

}  // namespace

// ------------------------------------------------------------- six counters
// counters[4c + t]: next free slot of sub-bucket (c, t); counters[4c + 2 + t]:
// its name tracker, the name counter at its last placement. The four cells of
// a symbol share one cache line (the counter area is 64-byte aligned).

namespace {

template <int Dir>
std::int32_t partial_scan_six(const std::int32_t *T, std::int32_t *SA, std::int32_t *counters,
                              std::int32_t d, std::int64_t start, std::int64_t length) {
  scan_range<Dir>(
      start, length,
      [&](std::int64_t i) { scan_prefetch<Dir, entry_kind::marked31>(T, SA, i, counters, 4); },
      [&](std::int64_t i) {
        const std::int32_t x = SA[i];
        d += static_cast<std::int32_t>(bit31_of(x));
        const std::int32_t p = clear_bit31(x);
        scan_steps::six_place<Dir>(counters, scan_steps::six_subbucket<Dir>(T, p), p, d,
                                   [&](std::int32_t j, std::int32_t e) { SA[j] = e; });
      });
  return d;
}

}  // namespace

std::int32_t partial_scan_left_to_right_six(const std::int32_t *T, std::int32_t *SA,
                                            std::int32_t *counters, std::int32_t d,
                                            std::int64_t start, std::int64_t length) {
  return partial_scan_six<+1>(T, SA, counters, d, start, length);
}

std::int32_t partial_scan_right_to_left_six(const std::int32_t *T, std::int32_t *SA,
                                            std::int32_t *counters, std::int32_t d,
                                            std::int64_t start, std::int64_t length) {
  return partial_scan_six<-1>(T, SA, counters, d, start, length);
}

// ------------------------------------------------------------ four counters
// counters[2c + f]: name tracker of (c, f); counters[2k + c]: next free slot
// at the head of bucket c; counters[3k + c]: end of bucket c (counting down).
// Going up, an entry <= 0 loses bit 31 (the flag its predecessor's type left
// for this scan); going down it stays as it is.

namespace {

template <int Dir>
std::int32_t partial_scan_four(const std::int32_t *T, std::int32_t *SA, std::int32_t k,
                               std::int32_t *counters, std::int32_t d, std::int64_t start,
                               std::int64_t length) {
  std::int32_t *buckets = counters + (Dir > 0 ? 2 : 3) * std::int64_t{k};
  scan_range<Dir>(
      start, length,
      [&](std::int64_t i) {
        scan_prefetch<Dir, entry_kind::positive30>(T, SA, i, counters, 2, buckets, 1);
      },
      [&](std::int64_t i) {
        const std::int32_t x = SA[i];
        if (x > 0) {
          SA[i] = 0;
          const std::int32_t p = scan_steps::clear_bit30(x);
          const std::int32_t c = T[p - 1];
          const std::uint32_t f = scan_steps::four_flag<Dir>(T, p, c);
          scan_steps::four_place<Dir>(counters, buckets[c], 2 * std::int64_t{c} + f, f, x, p, d,
                                      [&](std::int32_t j, std::int32_t e) { SA[j] = e; });
        } else if constexpr (Dir > 0) {
          SA[i] = clear_bit31(x);
        }
      });
  return d;
}

}  // namespace

std::int32_t partial_scan_left_to_right_four(const std::int32_t *T, std::int32_t *SA,
                                             std::int32_t k, std::int32_t *counters, std::int32_t d,
                                             std::int64_t start, std::int64_t length) {
  return partial_scan_four<+1>(T, SA, k, counters, d, start, length);
}

std::int32_t partial_scan_right_to_left_four(const std::int32_t *T, std::int32_t *SA,
                                             std::int32_t k, std::int32_t *counters, std::int32_t d,
                                             std::int64_t start, std::int64_t length) {
  return partial_scan_four<-1>(T, SA, k, counters, d, start, length);
}

// -------------------------------------- two and one counter, final scans
// The two- and one-counter partial scans read the entries > 0 and clear
// them; going up, an entry <= 0 loses bit 31. The final scans change every
// entry they read: going up bit 31 flips (an entry the scan leaves for the
// next one), going down it is cleared. In the final scans pred(p) is
// T[p - 1], or T[0] for p = 0, so position 0 is placed unmarked.

namespace {

template <int Dir, bool Final>
void bucket_scan_int(const std::int32_t *T, std::int32_t *SA, std::int32_t *buckets,
                     std::int64_t start, std::int64_t length) {
  scan_range<Dir>(
      start, length,
      [&](std::int64_t i) { scan_prefetch<Dir, entry_kind::positive>(T, SA, i, buckets, 1); },
      [&](std::int64_t i) {
        const std::int32_t x = SA[i];
        if constexpr (Final) SA[i] = Dir > 0 ? flip_bit31(x) : clear_bit31(x);
        if (x > 0) {
          if constexpr (!Final) SA[i] = 0;
          const scan_steps::induced_suffix s =
              Final ? scan_steps::final_induced<Dir>(T, x) : scan_steps::partial_induced<Dir>(T, x);
          SA[scan_steps::take_slot<Dir>(buckets[s.symbol])] = s.entry;
        } else if constexpr (!Final && Dir > 0) {
          SA[i] = clear_bit31(x);
        }
      });
}

}  // namespace

void partial_scan_left_to_right_two(const std::int32_t *T, std::int32_t *SA, std::int32_t *heads,
                                    std::int64_t start, std::int64_t length) {
  bucket_scan_int<+1, false>(T, SA, heads, start, length);
}

void partial_scan_right_to_left_two(const std::int32_t *T, std::int32_t *SA, std::int32_t *ends,
                                    std::int64_t start, std::int64_t length) {
  bucket_scan_int<-1, false>(T, SA, ends, start, length);
}

void final_scan_left_to_right_int(const std::int32_t *T, std::int32_t *SA, std::int32_t *heads,
                                  std::int64_t start, std::int64_t length) {
  bucket_scan_int<+1, true>(T, SA, heads, start, length);
}

void final_scan_right_to_left_int(const std::int32_t *T, std::int32_t *SA, std::int32_t *ends,
                                  std::int64_t start, std::int64_t length) {
  bucket_scan_int<-1, true>(T, SA, ends, start, length);
}

// ------------------------------------------------ group marks, marker shifts

void group_marks_range(std::int32_t *SA, const std::int32_t *pointers, std::int64_t stride,
                       std::uint32_t mark, std::int64_t first, std::int64_t last) {
  for (std::int64_t c = first; c < last; ++c) {
    std::int32_t &slot = SA[pointers[stride * c]];
    slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) | mark);
  }
}

namespace {

// The marks of symbols [0, k - 1) on a team when k reaches the threshold.
// The pointers never decrease with the symbol, and a symbol without LMS
// suffixes points where the next one starts, so neighbouring symbols may
// mark one slot. Each thread's share of the symbols therefore starts and ends
// where the slot changes: all the symbols of one slot belong to one thread,
// no two threads touch one slot, and the marks are those of one thread.
void group_marks_team(std::int32_t *SA, const std::int32_t *pointers, std::int64_t stride,
                      std::uint32_t mark, std::int32_t k, std::int32_t thread_count) {
  const std::int64_t last = std::int64_t{k} - 1;
  if (last <= 0) return;
  auto slot_start = [&](std::int64_t c) {
    while (c > 0 && c < last && pointers[stride * c] == pointers[stride * (c - 1)]) ++c;
    return c;
  };
  range_region(0, last, team_requested(thread_count, k), [&](std::int64_t first, std::int64_t end) {
    group_marks_range(SA, pointers, stride, mark, slot_start(first), slot_start(end));
  });
}

}  // namespace

void group_marks_six(std::int32_t *SA, const std::int32_t *group_starts, std::int32_t k,
                     std::int32_t thread_count) {
  group_marks_team(SA, group_starts, 1, mark31, k, thread_count);
}

void group_marks_four(std::int32_t *SA, const std::int32_t *counters, std::int32_t k,
                      std::int32_t thread_count) {
  group_marks_team(SA, counters + 1, 2, mark30, k, thread_count);
}

// Going down from end - 1 to begin, every entry takes the bit 31 of the entry
// above it; the top one gets it set and the bottom one's old bit is dropped.
// Inlined into the loop over the symbols, which calls it once per symbol.
namespace {
inline void shift_bucket_markers(std::int32_t *SA, std::int64_t begin, std::int64_t end) {
  std::uint32_t carry = mark31;
  for (std::int64_t i = end - 1; i >= begin; --i) {
    const std::uint32_t x = static_cast<std::uint32_t>(SA[i]);
    SA[i] = static_cast<std::int32_t>((x & low31) | carry);
    carry = x & mark31;
  }
}
}  // namespace

void markers_shift_six_bucket(std::int32_t *SA, std::int64_t begin, std::int64_t end) {
  shift_bucket_markers(SA, begin, end);
}

// Symbols k - 1 down to 1: the range of c runs from the start of its right
// region (the pair of c - 1) to where the left-to-right scan stopped in it.
void markers_shift_six(std::int32_t *SA, const std::int32_t *counters,
                       const std::int32_t *region_ends, std::int32_t k, std::int32_t thread_count) {
  auto shift_symbols = [&](std::int64_t first, std::int64_t step) {
    for (std::int64_t c = first; c >= 1; c -= step)
      shift_bucket_markers(SA, region_ends[2 * (c - 1)], counters[4 * c]);
  };
#ifndef TRELVO_BASELINE
  const std::int32_t team = team_requested(thread_count, k);
  if (team > 1) {
#pragma omp parallel num_threads(team)
    shift_symbols(std::int64_t{k} - 1 - omp_get_thread_num(), omp_get_num_threads());
    return;
  }
#else
  (void)thread_count;
#endif
  shift_symbols(std::int64_t{k} - 1, 1);
}

void markers_shift_four(std::int32_t *SA, std::int32_t n) {
  std::uint32_t carry = mark30;
  for (std::int64_t i = std::int64_t{n} - 1; i >= 0; --i) {
    const std::int32_t x = SA[i];
    if (x > 0) {
      const std::uint32_t u = static_cast<std::uint32_t>(x);
      SA[i] = static_cast<std::int32_t>((u & ~mark30) | carry);
      carry = u & mark30;
    }
  }
}

}  // namespace suffix_sort
