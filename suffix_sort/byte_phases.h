// Phases of the byte-alphabet induced sort (internal).
//
// Every phase is a one-thread worker over a range. The operation that the
// driver calls (`lms_collect_bytes`, `partial_markers_shift`, ...) takes the
// thread count and the thread slots and decides how the range is covered; a
// parallel region splits the same range into shares and runs the same worker
// on each.
#pragma once

#include <cstdint>

#include "parallel.h"

namespace suffix_sort {

// ------------------------------------------------------------------ entries

// Bit 31 of a work-array entry is a marker whose meaning each phase states;
// bits 0 .. 30 hold a position or a symbol.
inline constexpr std::int32_t suffix_marker = INT32_MIN;
inline constexpr std::int32_t position_mask = INT32_MAX;

// ---------------------------------------------------- byte_bucket_table
//
// 2048 int32 reused in place by the phases (c is a byte value):
//   [0, 1024)     class counts, entry 4c + class, until the partial-scan
//                 bounds are laid; from then on entry 2c is the end of byte
//                 c's right region (the right-to-left partial scan's write
//                 position for S after S) and entry 2c + 1 the number of LMS
//                 positions with a byte at most c (its write position for LMS
//                 suffixes); entries [512, 1024) become the name trackers.
//   [1024, 1536)  left-part bounds: entry 1024 + 2c its end (the radix
//                 sort's write position), 1024 + 2c + 1 its start; from the
//                 partial-scan bounds on, 1024 + 2c is the start of the right
//                 region (left-to-right write position for L after S) and
//                 1024 + 2c + 1 the left region's (for L after L).
//   [1536, 1792)  bucket starts: bytes of the text smaller than c.
//   [1792, 2048)  bucket ends: bucket start plus the count of c.
inline constexpr std::int32_t class_counts_offset = 0;
inline constexpr std::int32_t name_trackers_offset = 512;
inline constexpr std::int32_t left_bounds_offset = 1024;
inline constexpr std::int32_t bucket_starts_offset = 1536;
inline constexpr std::int32_t bucket_ends_offset = 1792;

// Classes of a position p: 2 x type(p) + type(p - 1), L-type being 1.
inline constexpr std::int32_t class_s_after_s = 0;
inline constexpr std::int32_t class_lms = 1;
inline constexpr std::int32_t class_l_after_s = 2;
inline constexpr std::int32_t class_l_after_l = 3;

// sort_mode bits.
inline constexpr std::int32_t sort_mode_transform = 1;
inline constexpr std::int32_t sort_mode_multistring = 2;

// ------------------------------------------------- LMS substring sorting

// Types positions [start, start + size), counts them per byte and class into
// `counters` (1024 entries, zeroed first) and gathers the range's LMS
// positions in increasing order at its top, ending at start + size. Returns
// their number.
std::int64_t lms_collect_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t n, std::int32_t *counters, std::int64_t start,
                                      std::int64_t size);

// Class counts of all n positions into the table's first 1024 entries, the
// LMS positions into work_array[n - m, n); returns m. On a team of `team`
// threads each slot keeps its share's LMS count and its counter area the
// class counts of the threads to its right, for the radix sort and the second
// gathering, which must run on the same team.
// `team` comes back as 1 when the runtime formed another team and one thread
// did everything.
std::int32_t lms_collect_bytes(const std::uint8_t *text, std::int32_t *work_array,
                               std::int32_t n, std::int32_t *table, std::int32_t &team,
                               thread_slot *thread_slots);

// Moves the LMS positions work_array[start, start + size) (read from the top
// down) to the write positions of their bytes, write_positions[2c], each
// decremented first.
void lms_bucket_sort_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                  std::int32_t *write_positions, std::int64_t start,
                                  std::int64_t size);

// Sorts every LMS position but the first (f = work_array[n - m]) to the end
// of its byte's left region, through the table's left-region ends.
void lms_bucket_sort_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                           std::int32_t m, std::int32_t *table, std::int32_t team,
                           thread_slot *thread_slots);

// Toggles the marker of work_array[start, start + size).
void suffix_markers_flip_worker(std::int32_t *work_array, std::int64_t start, std::int64_t size);
void suffix_markers_flip(std::int32_t *work_array, std::int64_t count, std::int32_t thread_count);

// Partial induction of the L-type suffixes from work_array[start, start +
// size), name counter d in and out.
std::int32_t partial_scan_left_to_right_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                              std::int32_t *table, std::int32_t d,
                                              std::int64_t start, std::int64_t size);

// Moves the markers of every right region's L-type suffixes one entry down,
// for byte values first_byte, first_byte - stride, ... down to 1.
void partial_markers_shift_worker(std::int32_t *work_array, const std::int32_t *table,
                                  std::int32_t first_byte, std::int32_t stride);
void partial_markers_shift(std::int32_t *work_array, const std::int32_t *table, std::int32_t n,
                           std::int32_t thread_count);

// Partial induction of the S-type suffixes from work_array[start, start +
// size), read from the top down; d in and out. The multistring form leaves
// the LMS positions of zero bytes where they are.
std::int32_t partial_scan_right_to_left_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                              std::int32_t *table, std::int32_t d,
                                              std::int64_t start, std::int64_t size);
std::int32_t partial_scan_right_to_left_multistring(const std::uint8_t *text,
                                                    std::int32_t *work_array, std::int32_t *table,
                                                    std::int32_t d, std::int64_t start,
                                                    std::int64_t size);

#ifndef TRELVO_BASELINE
// Stage of the right-to-left partial scans on a team: pairs (v, entry) of
// [start, start + size) read from the top down, counts per index v in
// counters[0, 2k), the local marker number (from 1) of the last entry
// through v in counters[512 + v]; the slot's `position` receives the
// markers passed, `count` the pairs staged.
void partial_scan_stage_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t k, std::int32_t *counters, scan_pair *pairs,
                                      std::int64_t start, std::int64_t size, thread_slot &slot);

// A partial scan of [start, start + size) run by run on a team of
// thread_count (> 1) threads; d in and out. Needs a work array in which
// every entry not yet filled is 0.
std::int32_t partial_scan_team(const std::uint8_t *text, std::int32_t *work_array,
                               std::int32_t *table, std::int32_t k, std::int32_t d,
                               std::int64_t start, std::int64_t size, bool left_to_right,
                               bool multistring, std::int32_t thread_count,
                               thread_slot *thread_slots);
#endif

// The collection worker without counters: gathers the LMS positions of
// [start, start + size) downwards from `top`; returns their number.
std::int64_t lms_gather_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                     std::int32_t n, std::int64_t top, std::int64_t start,
                                     std::int64_t size);

// The LMS positions again in work_array[n - m, n), in increasing order.
void lms_gather_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                      std::int32_t team, thread_slot *thread_slots);

// ------------------------------------------------------- final induction

// Plain final scans over work_array[start, start + count). Left-to-right
// scans advance `heads` (bucket starts), right-to-left scans lower `ends`.
void final_scan_sa_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                 std::int32_t *heads, std::int64_t start, std::int64_t count);
void final_scan_sa_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                 std::int32_t *ends, std::int64_t start, std::int64_t count);
void final_scan_multistring_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                          std::int32_t *ends, std::int64_t start,
                                          std::int64_t count);
void final_scan_bwt_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                  std::int32_t *heads, std::int64_t start, std::int64_t count);
// Returns the lowest slot it read as 0, or -1.
std::int64_t final_scan_bwt_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                          std::int32_t *ends, std::int64_t start,
                                          std::int64_t count);
void final_scan_sampled_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t *heads, std::int64_t start, std::int64_t count,
                                      std::int32_t interval_mask, std::int32_t *sampled_indexes);
void final_scan_sampled_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t *ends, std::int64_t start, std::int64_t count,
                                      std::int32_t interval_mask, std::int32_t *sampled_indexes);

// Empties slots heads[c] .. ends[c] - 1 for c = first_byte, first_byte +
// stride, ... below 256.
void bucket_tails_clear_worker(std::int32_t *work_array, const std::int32_t *heads,
                               const std::int32_t *ends, std::int32_t first_byte,
                               std::int32_t stride);

#ifndef TRELVO_BASELINE
// Steps of the final scans on a team. A stage walks a share in the scan's
// direction, rewrites each slot as the plain scan does, stages one pair
// (byte, entry to place) per induced suffix and counts it under its byte in
// counters[0, k); it returns the pairs staged. A commit writes staged pairs
// through per-byte write positions: ascending from starts[c] left to right,
// descending below starts[c] right to left.
std::int64_t final_chunk_stage_sa_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                                std::int32_t k, std::int32_t *counters,
                                                scan_pair *pairs, std::int64_t first,
                                                std::int64_t count);
std::int64_t final_chunk_stage_bwt_left_to_right(const std::uint8_t *text,
                                                 std::int32_t *work_array, std::int32_t k,
                                                 std::int32_t *counters, scan_pair *pairs,
                                                 std::int64_t first, std::int64_t count);
void final_chunk_commit_left_to_right(std::int32_t *work_array, std::int32_t *starts,
                                      const scan_pair *pairs, std::int64_t count);
void final_chunk_commit_right_to_left(std::int32_t *work_array, std::int32_t *starts,
                                      const scan_pair *pairs, std::int64_t count);

// One final scan of the mode run by run on a team of thread_count (> 1)
// threads: left to right over [0, n), or right to left from n - 1 down to
// floor + 1. `buckets` are the heads or the ends it moves. Returns, for the
// transform right to left, the lowest slot found empty, else -1.
std::int64_t final_scan_team(const std::uint8_t *text, std::int32_t *work_array, std::int64_t n,
                             std::int32_t *buckets, std::int32_t k, std::int32_t sort_mode,
                             bool left_to_right, std::int64_t floor, std::int32_t interval_mask,
                             std::int32_t *sampled_indexes, std::int32_t thread_count,
                             thread_slot *thread_slots);
#endif

// The last phase of the driver: places the last suffix, runs the two final
// scans of the mode and returns the driver's result (0, or for the transform
// without samples the slot of suffix 0, -1 when none was found).
std::int32_t final_induction_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                   std::int32_t n, std::int32_t *table, std::int32_t k,
                                   std::int32_t sort_mode, std::int32_t sample_interval,
                                   std::int32_t *sampled_indexes, std::int32_t thread_count,
                                   thread_slot *thread_slots);

// ----------------------------------------------------------- prefetching

// Read-ahead hints for element `index` of `base`. The address is formed as
// an integer: it may lie outside every array (an entry not yet written, a
// read beyond the range) and is never dereferenced.
template <class Element>
inline const void *element_address(const Element *base, std::int64_t index) {
  return reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(base) +
                                        static_cast<std::uintptr_t>(index) * sizeof(Element));
}
template <class Element>
inline void prefetch_read(const Element *base, std::int64_t index) {
  __builtin_prefetch(element_address(base, index), 0, 3);
}
template <class Element>
inline void prefetch_write(const Element *base, std::int64_t index) {
  __builtin_prefetch(element_address(base, index), 1, 3);
}

// Read-ahead distances of the scans, in entries.
inline constexpr std::int64_t prefetch_entries = 64;
inline constexpr std::int64_t prefetch_text_entries = 32;
// The collection reads the text this many bytes ahead.
inline constexpr std::int64_t prefetch_text_bytes = 128;

}  // namespace suffix_sort
