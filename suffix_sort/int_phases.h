// Phases of the integer-alphabet induced sorter, one level at a time.
//
// Every phase is a one-thread worker over a range of work_array (or of the
// text, the name slots or the alphabet) plus, where the level may run a team,
// a `_team` entry taking thread_count and thread_slots: that entry decides the
// team and, on one thread or below the thresholds, calls the worker over the
// whole range. The parallel regions and chunk scans wrap the same workers.
//
// Markers live in the top bits of work_array entries and, while the level
// names its LMS substrings, of the text entries; they are always set, tested
// and cleared through 32-bit unsigned arithmetic.
#pragma once

#include <cstdint>
#include <cstring>

#include "parallel.h"

namespace suffix_sort {

inline constexpr std::uint32_t mark31 = 0x80000000u;
inline constexpr std::uint32_t mark30 = 0x40000000u;
inline constexpr std::uint32_t low31 = 0x7fffffffu;

inline std::int32_t with_bit31(std::int32_t x, bool set) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) |
                                   (static_cast<std::uint32_t>(set) << 31));
}
inline std::int32_t with_bit30(std::int32_t x, bool set) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) |
                                   (static_cast<std::uint32_t>(set) << 30));
}
inline std::int32_t clear_bit31(std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) & low31);
}
inline std::int32_t flip_bit31(std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) ^ mark31);
}
inline std::uint32_t bit31_of(std::int32_t x) { return static_cast<std::uint32_t>(x) >> 31; }
inline std::uint32_t bit30_of(std::int32_t x) {
  return (static_cast<std::uint32_t>(x) >> 30) & 1u;
}

// Always inlined: a call of a function that only fetches looks free of
// effects, and the compiler may drop it when it does not inline it first.
[[gnu::always_inline]] inline void prefetch_read(const void *p) { __builtin_prefetch(p, 0, 3); }
[[gnu::always_inline]] inline void prefetch_write(const void *p) {
  __builtin_prefetch(p, 1, 3);
}

// ------------------------------------------------------------ counter layouts

enum class bucket_layout : std::int32_t { one = 1, two = 2, four = 4, six = 6 };

// Entries of the scratch shared by all levels of one call.
inline constexpr std::int32_t local_scratch_entries = 1024;

// The layout a level of n symbols over an alphabet of k with fs free entries
// (already limited to 2^31 - 1 - n) uses on thread_count threads.
bucket_layout choose_bucket_layout(std::int32_t n, std::int32_t k, std::int32_t fs,
                                   std::int32_t thread_count);

// ------------------------------------------------ collection (int_lms_collect)

// Counts positions [start, start + length) of T by (symbol, class) into 4k
// counters (entry 4c + 2 type(p) + type(p - 1)) and gathers the range's LMS
// positions in decreasing order from SA[start + length - 1] down; returns how
// many. The slot just below the gathered block may receive a stale position.
std::int32_t lms_collect_four(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                              std::int32_t k, std::int32_t *counters, std::int64_t start,
                              std::int64_t length);
// As lms_collect_four with 2k counters: 2c not LMS, 2c + 1 LMS.
std::int32_t lms_collect_two(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                             std::int32_t k, std::int32_t *counters, std::int64_t start,
                             std::int64_t length);
// As lms_collect_two on a text whose removed LMS positions carry bit 31: those
// count as LMS positions of their plain symbol and are not gathered.
std::int32_t lms_collect_two_unmarked(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t k, std::int32_t *counters,
                                      std::int64_t start, std::int64_t length);
// All LMS positions of T into SA[n - m .. n), increasing from slot n - m; m.
std::int32_t lms_gather(const std::int32_t *T, std::int32_t *SA, std::int32_t n);
// As lms_gather on a marked text, unmarked LMS positions only.
std::int32_t lms_gather_unmarked(const std::int32_t *T, std::int32_t *SA, std::int32_t n);
// 2k counters of the whole text (not LMS, LMS); marked entries count under
// their plain symbol.
void lms_count_two(const std::int32_t *T, std::int32_t n, std::int32_t k,
                   std::int32_t *counters);
// Occurrences of every symbol into k counters.
void symbol_count(const std::int32_t *T, std::int32_t n, std::int32_t k, std::int32_t *counters);

// Adds copies 1 .. copies - 1 of a slice of counters into copy 0: copy j of
// entry i lies at slice[i - j * stride]. Passes of at most nine arrays, from
// the far copies down; the copies other than 0 are left holding partial sums.
void counter_arrays_sum(std::int32_t *slice, std::int64_t length, std::int64_t stride,
                        std::int32_t copies);

// The collections of one level over the whole text, each with its team: a
// counter copy per thread in the free slots between the gathered range and
// the counter area, or a counting and a gathering thread, or one thread.
// Every team leaves the counters and the block of the one-thread pass.
std::int32_t lms_collect_four_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                   std::int32_t k, std::int32_t *counters,
                                   std::int32_t thread_count, thread_slot *thread_slots);
std::int32_t lms_collect_two_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                  std::int32_t k, std::int32_t *counters,
                                  std::int32_t thread_count, thread_slot *thread_slots);
// Map back's collection of the m - f unmarked LMS positions into
// SA[n - (m - f) .. n) with the two counters of all m. A team gathers in the
// slots from 2n on first, so SA[0 .. m - f) is left alone.
void lms_collect_unmarked_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                               std::int32_t k, std::int32_t *counters,
                               std::int32_t thread_count, thread_slot *thread_slots);

// ---------------------------------------------------- radix sort (int_lms_sort)

// Sorts SA[first .. first + count) by first symbol through the pointers
// pointers[c] (decremented), taking the slots from the top down.
void lms_radix_sort(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                    std::int64_t first, std::int64_t count);
// As lms_radix_sort with the pointer of c at pointers[2c].
void lms_radix_sort_strided(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                            std::int64_t first, std::int64_t count);
// One chunk SA[start .. start + length) of a team sort on `team` threads (a
// region granted one thread sorts the chunk itself): the threads stage
// (symbol, position) pairs into `cache`, thread 0 turns every symbol into its
// target slot from the top down, and the threads write their pairs. No
// target may lie inside the chunk.
void lms_radix_sort_block(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                          scan_pair *cache, std::int64_t start, std::int64_t length,
                          std::int32_t team);
void lms_radix_sort_strided_block(const std::int32_t *T, std::int32_t *SA,
                                  std::int32_t *pointers, scan_pair *cache, std::int64_t start,
                                  std::int64_t length, std::int32_t team);
// The level's sorts of the m - 1 LMS suffixes SA[n - m + 1 .. n): one thread
// below 65536 LMS positions, else chunks of thread_count * 24576 slots from
// the top down, each on the whole team when it holds more than 16383 slots.
void lms_radix_sort_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                         std::int32_t m, std::int32_t *pointers, std::int32_t thread_count,
                         thread_slot *thread_slots);
void lms_radix_sort_strided_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                 std::int32_t m, std::int32_t *pointers,
                                 std::int32_t thread_count, thread_slot *thread_slots);

// Group placement: the s sorted LMS suffixes in SA[0 .. s), grouped by first
// symbol in increasing order, move to the ends of their buckets; every other
// slot of SA[0 .. n) becomes 0. group_size(c) and bucket_end(c) for the
// symbols 0 .. k - 2 (the largest symbol starts no LMS suffix).
template <class GroupSize, class BucketEnd>
inline void lms_groups_place(std::int32_t *SA, std::int32_t n, std::int32_t k, std::int32_t s,
                             GroupSize &&group_size, BucketEnd &&bucket_end) {
  std::int64_t cursor = n, src = s;
  for (std::int64_t c = std::int64_t{k} - 2; c >= 0; --c) {
    const std::int64_t g = group_size(c);
    if (g <= 0) continue;
    const std::int64_t e = bucket_end(c);
    if (e < cursor) std::memset(SA + e, 0, static_cast<std::size_t>(cursor - e) * 4);
    cursor = e - g;
    src -= g;
    if (cursor != src) std::memmove(SA + cursor, SA + src, static_cast<std::size_t>(g) * 4);
  }
  std::memset(SA, 0, static_cast<std::size_t>(cursor) * 4);
}

// ------------------------------------------------- induction (int_induction)

// Partial scans. The six-counter scans read every entry of their range; the
// others skip entries <= 0 as described with each. The named scans return
// the name counter d after the range.
std::int32_t partial_scan_left_to_right_six(const std::int32_t *T, std::int32_t *SA,
                                            std::int32_t *counters, std::int32_t d,
                                            std::int64_t start, std::int64_t length);
std::int32_t partial_scan_right_to_left_six(const std::int32_t *T, std::int32_t *SA,
                                            std::int32_t *counters, std::int32_t d,
                                            std::int64_t start, std::int64_t length);
std::int32_t partial_scan_left_to_right_four(const std::int32_t *T, std::int32_t *SA,
                                             std::int32_t k, std::int32_t *counters,
                                             std::int32_t d, std::int64_t start,
                                             std::int64_t length);
std::int32_t partial_scan_right_to_left_four(const std::int32_t *T, std::int32_t *SA,
                                             std::int32_t k, std::int32_t *counters,
                                             std::int32_t d, std::int64_t start,
                                             std::int64_t length);
void partial_scan_left_to_right_two(const std::int32_t *T, std::int32_t *SA,
                                    std::int32_t *heads, std::int64_t start, std::int64_t length);
void partial_scan_right_to_left_two(const std::int32_t *T, std::int32_t *SA, std::int32_t *ends,
                                    std::int64_t start, std::int64_t length);
void final_scan_left_to_right_int(const std::int32_t *T, std::int32_t *SA, std::int32_t *heads,
                                  std::int64_t start, std::int64_t length);
void final_scan_right_to_left_int(const std::int32_t *T, std::int32_t *SA, std::int32_t *ends,
                                  std::int64_t start, std::int64_t length);

// The scans of one level over their ranges, each with its team: on several
// threads a range of 65536 entries or more runs in chunks of
// thread_count * 24576 entries (int_chunk_scans.cpp), which give the
// one-thread scan's result for any team the runtime grants.
std::int32_t partial_scan_left_to_right_six_team(const std::int32_t *T, std::int32_t *SA,
                                                 std::int32_t *counters, std::int32_t d,
                                                 std::int64_t start, std::int64_t length,
                                                 std::int32_t thread_count,
                                                 thread_slot *thread_slots);
std::int32_t partial_scan_right_to_left_six_team(const std::int32_t *T, std::int32_t *SA,
                                                 std::int32_t *counters, std::int32_t d,
                                                 std::int64_t start, std::int64_t length,
                                                 std::int32_t thread_count,
                                                 thread_slot *thread_slots);
std::int32_t partial_scan_left_to_right_four_team(const std::int32_t *T, std::int32_t *SA,
                                                  std::int32_t n, std::int32_t k,
                                                  std::int32_t *counters, std::int32_t d,
                                                  std::int32_t thread_count,
                                                  thread_slot *thread_slots);
std::int32_t partial_scan_right_to_left_four_team(const std::int32_t *T, std::int32_t *SA,
                                                  std::int32_t n, std::int32_t k,
                                                  std::int32_t *counters, std::int32_t d,
                                                  std::int32_t thread_count,
                                                  thread_slot *thread_slots);
void partial_scan_right_to_left_two_team(const std::int32_t *T, std::int32_t *SA,
                                         std::int32_t n, std::int32_t *ends,
                                         std::int32_t thread_count, thread_slot *thread_slots);
void final_scan_right_to_left_int_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                       std::int32_t *ends, std::int32_t thread_count,
                                       thread_slot *thread_slots);

#ifndef TRELVO_BASELINE
// Stage and commit steps of the chunk scans; `pairs` holds one pair per
// entry of a share, pairs[u] for the entry at slot start + u. Stage: the
// symbol T[SA[i]] and the entry SA[i] (the LMS radix sort's stage). Commit:
// SA[key] = value for every pair; the kept form first packs the pairs with a
// key >= 0 to the front, in order, and commits only those.
void chunk_scan_stage(const std::int32_t *T, const std::int32_t *SA, scan_pair *pairs,
                      std::int64_t start, std::int64_t length);
void chunk_scan_commit(std::int32_t *SA, const scan_pair *pairs, std::int64_t count);
void chunk_scan_commit_kept(std::int32_t *SA, scan_pair *pairs, std::int64_t count);
#endif

// Places suffix n - 1, then runs the left-to-right scan over [0, n).
void partial_induce_left_to_right_two(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t *heads, std::int32_t thread_count,
                                      thread_slot *thread_slots);
void final_induce_left_to_right_int(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                    std::int32_t *heads, std::int32_t thread_count,
                                    thread_slot *thread_slots);

// Group marks: bit 31 (six counters) or bit 30 (four counters) on the slot
// where each symbol 0 .. k - 2 starts its sorted LMS group; a team of
// thread_count from k = 65536 on.
void group_marks_six(std::int32_t *SA, const std::int32_t *group_starts, std::int32_t k,
                     std::int32_t thread_count);
void group_marks_four(std::int32_t *SA, const std::int32_t *counters, std::int32_t k,
                      std::int32_t thread_count);
// Worker of both marks over the symbols [first, last).
void group_marks_range(std::int32_t *SA, const std::int32_t *pointers, std::int64_t stride,
                       std::uint32_t mark, std::int64_t first, std::int64_t last);

// Marker shifts between the partial scans.
void markers_shift_six(std::int32_t *SA, const std::int32_t *counters,
                       const std::int32_t *region_ends, std::int32_t k,
                       std::int32_t thread_count);
void markers_shift_six_bucket(std::int32_t *SA, std::int64_t begin, std::int64_t end);
void markers_shift_four(std::int32_t *SA, std::int32_t n);

// ------------------------------------------------------ naming (int_naming)
//
// Each step takes its team from thread_count and its own length: the walks
// over [0, n), the text, the sorted list [0, m) or the name slots run on the
// team from 65536 items on (the name slots from n >= 131072), as count, then
// prefix (the counts of the shares before a thread give where it starts) or
// gather, then move. Every step gives the one-thread result, except that the
// shares of marker naming and of lms_mark_distinct start without a previous
// entry: a team may mark fewer names unique, which removes fewer positions
// and leaves the suffix array the same.

std::int32_t lms_gather_marked(std::int32_t *SA, std::int32_t n, std::int32_t thread_count,
                               thread_slot *thread_slots);
std::int32_t lms_gather_marked_shift(std::int32_t *SA, std::int32_t n,
                                     std::int32_t thread_count, thread_slot *thread_slots);
std::int32_t lms_renumber_and_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                                            std::int32_t thread_count,
                                            thread_slot *thread_slots);
std::int32_t lms_renumber_by_comparison(const std::int32_t *T, std::int32_t *SA,
                                        std::int32_t n, std::int32_t m,
                                        std::int32_t thread_count);
void lms_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                       std::int32_t thread_count);
std::int32_t lms_compact(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                         std::int32_t fs, std::int32_t thread_count, thread_slot *thread_slots);
void lms_map_back_compacted(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t k,
                            std::int32_t m, std::int32_t fs, std::int32_t f,
                            std::int32_t *counters, std::int32_t thread_count,
                            thread_slot *thread_slots);
void lms_map_back_compacted_one(std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                std::int32_t m, std::int32_t fs, std::int32_t f,
                                std::int32_t thread_count, thread_slot *thread_slots);
void lms_place_by_histogram(std::int32_t *SA, std::int32_t n, std::int32_t k, std::int32_t m,
                            const std::int32_t *counters);
void lms_place_unique(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                      std::int32_t thread_count, thread_slot *thread_slots);
void lms_fill_gaps(std::int32_t *SA, std::int32_t n, std::int32_t m, std::int32_t f,
                   std::int32_t thread_count, thread_slot *thread_slots);

// Level of the recursion (int_driver).
std::int32_t induced_sort_int32_level(std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t k, std::int32_t extra_space,
                                      std::int32_t thread_count, thread_slot *thread_slots,
                                      std::int32_t *local_scratch);

}  // namespace suffix_sort
