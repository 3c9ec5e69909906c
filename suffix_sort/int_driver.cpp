// The integer-alphabet driver: one level of induced sorting per call of
// induced_sort_int32_level, recursing into the reduced string of names.
//
// A level keeps its per-symbol counters (its counter area) in the shared
// 1024-entry scratch, at the top of the free space behind work_array[n - 1],
// or, with one counter per symbol and too little free space, in a block of
// its own. The number of counters per symbol picks the level's phases:
//   six   class counts; the partial scans induce into per-symbol regions and
//         leave name boundaries in bit 31
//   four  two counts plus bucket starts and ends; boundaries in bit 30
//   two   two counts, bucket starts and ends built in place
//   one   symbol counts, recounted before every use
// The counters never survive the recursion (the reduced string and the level
// below use the same free space and scratch), so every layout recounts.
#include "int_driver.h"

#include <cstdint>
#include <cstring>

#include "aligned_alloc.h"
#include "int_phases.h"
#include "lms_naming.h"
#include "suffix_sort.h"

namespace suffix_sort {

namespace {

inline constexpr std::int32_t max_four_counter_length = 0x3fffffff;  // bit 30 marks positions

// Counters of `per_symbol` x k entries at the end of the free space: on a
// 4096-byte boundary when 1024 spare entries allow, else on a 64-byte
// boundary when 16 do, else flush with the end.
std::int32_t *free_space_counters(std::int32_t *SA, std::int32_t n, std::int32_t fs,
                                  std::int32_t k, std::int32_t per_symbol) {
  const std::int64_t entries = std::int64_t{per_symbol} * k;
  const std::int64_t end = std::int64_t{n} + fs;
  auto align_up = [](std::int32_t *p, std::uintptr_t alignment) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((alignment - (a & (alignment - 1))) & (alignment - 1)) / sizeof(std::int32_t);
  };
  if ((fs - 1024) / k >= per_symbol) return align_up(SA + (end - entries - 1024), 4096);
  if ((fs - 16) / k >= per_symbol) return align_up(SA + (end - entries - 16), 64);
  return SA + (end - entries);
}

std::int32_t *level_counters(std::int32_t *SA, std::int32_t n, std::int32_t fs, std::int32_t k,
                             std::int32_t per_symbol, std::int32_t thread_count,
                             std::int32_t *local_scratch) {
#ifndef TRELVO_BASELINE
  if (thread_count == 1 && local_scratch_entries / k >= per_symbol) return local_scratch;
#else
  (void)thread_count;
  (void)local_scratch;
#endif
  return free_space_counters(SA, n, fs, k, per_symbol);
}

// Whether a six-counter level marks its groups and names by the marks (with
// compaction): for alphabets that are large against the text. The build
// without the runtime always does.
inline bool six_counter_group_marks(std::int32_t n, std::int32_t k) {
#ifndef TRELVO_BASELINE
  return n / 8192 < k;
#else
  (void)n;
  (void)k;
  return true;
#endif
}

// After a failed recursion the removed LMS positions still carry bit 31 in
// the text; every symbol lies below 2^31, so clearing bit 31 restores it.
void text_marks_clear(std::int32_t *T, std::int32_t n) {
  for (std::int64_t i = 0; i < n; ++i) T[i] = clear_bit31(T[i]);
}

// Final stage: left-to-right scan from the bucket starts, right-to-left scan
// from the bucket ends; leaves the suffix array in SA[0 .. n).
void final_stage(const std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t *starts,
                 std::int32_t *ends, std::int32_t thread_count, thread_slot *thread_slots) {
  final_induce_left_to_right_int(T, SA, n, starts, thread_count, thread_slots);
  final_scan_right_to_left_int_team(T, SA, n, ends, thread_count, thread_slots);
}

struct level_args {
  std::int32_t *T;
  std::int32_t *SA;
  std::int32_t n, k, fs;
  std::int32_t thread_count;
  thread_slot *thread_slots;
  std::int32_t *local_scratch;
};

// Sorts the reduced string of m - f names below names - f into SA[0 .. m - f).
// On failure the level's own text marks are cleared before returning.
std::int32_t recurse(const level_args &a, std::int32_t m, std::int32_t names, std::int32_t f) {
  const std::int64_t reduced = std::int64_t{a.n} + a.fs - m + f;
  const std::int32_t result = induced_sort_int32_level(
      a.SA + reduced, a.SA, m - f, names - f, a.n + a.fs - 2 * m + f, a.thread_count,
      a.thread_slots, a.local_scratch);
  if (result != SORT_OK) {
    if (f > 0) text_marks_clear(a.T, a.n);
    return SORT_ERR_MEMORY;
  }
  return SORT_OK;
}

// ------------------------------------------------------------- six counters

std::int32_t level_six(const level_args &a) {
  std::int32_t *T = a.T, *SA = a.SA;
  const std::int32_t n = a.n, k = a.k;
  const std::int32_t tc = a.thread_count;
  std::int32_t *C = level_counters(SA, n, a.fs, k, 6, tc, a.local_scratch);
  std::int32_t *C4 = C + 4 * std::int64_t{k};

  const std::int32_t m = lms_collect_four_team(T, SA, n, k, C, tc, a.thread_slots);
  if (m <= 1) {
    SA[0] = SA[n - 1];
    std::int32_t *starts = C4, *ends = C + 5 * std::int64_t{k};
    std::int32_t sum = 0;
    for (std::int64_t c = 0; c < k; ++c) {
      starts[c] = sum;
      sum += C[4 * c] + C[4 * c + 1] + C[4 * c + 2] + C[4 * c + 3];
      ends[c] = sum;
    }
    lms_groups_place(
        SA, n, k, m, [&](std::int64_t c) { return C[4 * c + 1]; },
        [&](std::int64_t c) { return ends[c]; });
    final_stage(T, SA, n, starts, ends, tc, a.thread_slots);
    return SORT_OK;
  }

  std::memset(SA, 0, static_cast<std::size_t>(n - m) * sizeof(std::int32_t));
  const std::int32_t first = SA[n - m];

  // From here on the class counters describe the positions after `first`.
  {
    std::uint32_t t = 0;  // `first` is S-type
    for (std::int64_t q = first; q >= 0; --q) {
      const std::uint32_t tp =
          q > 0 ? static_cast<std::uint32_t>(std::int64_t{T[q - 1]} > std::int64_t{T[q]} - t)
                : 0u;
      --C[4 * std::int64_t{T[q]} + 2 * t + tp];
      t = tp;
    }
  }
  // Left region: per symbol its L-type suffixes after L-type ones, then its
  // LMS suffixes; C4[c] is the region's end, the radix sort's pointer.
  std::int32_t left = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    left += C[4 * c + 1] + C[4 * c + 3];
    C4[c] = left;
  }
  lms_radix_sort_team(T, SA, n, m, C4, tc, a.thread_slots);
  const bool marked = six_counter_group_marks(n, k);
  if (marked) group_marks_six(SA, C4, k, tc);
  if (tc > 1 && n >= 65536)
    std::memset(SA + (n - m), 0, static_cast<std::size_t>(m) * sizeof(std::int32_t));

  // Sub-bucket pointers and trackers: C[4c] heads of the right region (from
  // left + 1), C[4c + 1] heads of the left region; the pair C4[2c], C4[2c + 1]
  // holds the end of c's right region and the end of c's LMS group in
  // SA[0 .. m) for the right-to-left scan.
  {
    std::int32_t right = left + 1, head = 0, lms_end = 0;
    const std::int32_t first_symbol = T[first];
    for (std::int64_t c = 0; c < k; ++c) {
      if (c == first_symbol) ++lms_end;
      const std::int32_t a0 = C[4 * c], a1 = C[4 * c + 1], a2 = C[4 * c + 2], a3 = C[4 * c + 3];
      C[4 * c] = right;
      C[4 * c + 1] = head;
      C[4 * c + 2] = 0;
      C[4 * c + 3] = 0;
      right += a0 + a2;
      lms_end += a1;
      head += a1 + a3;
      C4[2 * c] = right;
      C4[2 * c + 1] = lms_end;
    }
  }
  {
    const std::int32_t c = T[n - 1];
    const std::int64_t v = 4 * std::int64_t{c} + (T[n - 2] >= c);
    SA[C[v]++] = with_bit31(n - 1, true);
    C[v + 2] = 1;
  }
  std::int32_t d = partial_scan_left_to_right_six_team(T, SA, C, 1, 0, left, tc, a.thread_slots);
  markers_shift_six(SA, C, C4, k, tc);
  for (std::int64_t c = 0; c < k; ++c) {
    C[4 * c] = C4[2 * c];
    C[4 * c + 1] = C4[2 * c + 1];
  }
  d = partial_scan_right_to_left_six_team(T, SA, C, d, std::int64_t{left} + 1,
                                          std::int64_t{n} - first - (left + 1), tc,
                                          a.thread_slots);
  (void)d;

  // The sorted LMS suffixes stand in SA[0 .. m) with their group ends marked.
  // Without group marks the boundaries are coarser: the names come from the
  // renumbering shared with the byte alphabet, and nothing is removed.
  const std::int32_t names =
      marked ? lms_renumber_and_mark_distinct(SA, n, m, tc, a.thread_slots)
             : lms_renumber_and_gather(SA, n, m, a.fs, tc, a.thread_slots);
  if (names < m) {
    const std::int32_t f = marked ? lms_compact(T, SA, n, m, a.fs, tc, a.thread_slots) : 0;
    if (recurse(a, m, names, f) != SORT_OK) return SORT_ERR_MEMORY;
    lms_map_back_compacted(T, SA, n, k, m, a.fs, f, C, tc, a.thread_slots);
  } else {
    lms_count_two(T, n, k, C);
  }

  std::int32_t *starts = C + 2 * std::int64_t{k}, *ends = C + 3 * std::int64_t{k};
  std::int32_t sum = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    starts[c] = sum;
    sum += C[2 * c] + C[2 * c + 1];
    ends[c] = sum;
  }
  lms_place_by_histogram(SA, n, k, m, C);
  final_stage(T, SA, n, starts, ends, tc, a.thread_slots);
  return SORT_OK;
}

// ------------------------------------------------------------ four counters

std::int32_t level_four(const level_args &a) {
  std::int32_t *T = a.T, *SA = a.SA;
  const std::int32_t n = a.n, k = a.k;
  const std::int32_t tc = a.thread_count;
  std::int32_t *C = level_counters(SA, n, a.fs, k, 4, tc, a.local_scratch);
  std::int32_t *starts = C + 2 * std::int64_t{k}, *ends = C + 3 * std::int64_t{k};

  const std::int32_t m = lms_collect_two_team(T, SA, n, k, C, tc, a.thread_slots);
  if (m >= 2) {
    const std::int64_t c0 = T[SA[n - m]];
    ++C[2 * c0];
    --C[2 * c0 + 1];
    std::int32_t sum = 0, lms = 0;
    for (std::int64_t c = 0; c < k; ++c) {
      starts[c] = sum;
      sum += C[2 * c] + C[2 * c + 1];
      ends[c] = sum;
      lms += C[2 * c + 1];
      C[2 * c + 1] = lms;
    }
    lms_radix_sort_strided_team(T, SA, n, m, C + 1, tc, a.thread_slots);
    group_marks_four(SA, C, k, tc);
    lms_groups_place(
        SA, n, k, m - 1, [&](std::int64_t c) { return C[2 * c + 3] - C[2 * c + 1]; },
        [&](std::int64_t c) { return ends[c]; });
    std::memset(C, 0, static_cast<std::size_t>(k) * 2 * sizeof(std::int32_t));
    {
      const std::int32_t v = T[n - 1];
      const bool b = T[n - 2] < v;
      SA[starts[v]++] = with_bit30(with_bit31(n - 1, b), true);
      C[2 * std::int64_t{v} + b] = 1;
    }
    std::int32_t d = partial_scan_left_to_right_four_team(T, SA, n, k, C, 1, tc, a.thread_slots);
    markers_shift_four(SA, n);
    d = partial_scan_right_to_left_four_team(T, SA, n, k, C, d, tc, a.thread_slots);
    (void)d;
    lms_gather_marked_shift(SA, n, tc, a.thread_slots);

    const std::int32_t names = lms_renumber_and_mark_distinct(SA, n, m, tc, a.thread_slots);
    if (names < m) {
      const std::int32_t f = lms_compact(T, SA, n, m, a.fs, tc, a.thread_slots);
      if (recurse(a, m, names, f) != SORT_OK) return SORT_ERR_MEMORY;
      lms_map_back_compacted(T, SA, n, k, m, a.fs, f, C, tc, a.thread_slots);
    } else {
      lms_count_two(T, n, k, C);
    }
  } else {
    SA[0] = SA[n - 1];
  }

  std::int32_t sum = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    starts[c] = sum;
    sum += C[2 * c] + C[2 * c + 1];
    ends[c] = sum;
  }
  lms_place_by_histogram(SA, n, k, m, C);
  final_stage(T, SA, n, starts, ends, tc, a.thread_slots);
  return SORT_OK;
}

// ------------------------------------------------------------- two counters

// C[c] = C[2c] (bucket ends) for c ascending, then the starts C[k + c] =
// C[c - 1] (C[k] = 0).
void split_ends_and_starts(std::int32_t *C, std::int32_t k) {
  for (std::int64_t c = 0; c < k; ++c) C[c] = C[2 * c];
  C[k] = 0;
  for (std::int64_t c = 1; c < k; ++c) C[k + c] = C[c - 1];
}

std::int32_t level_two(const level_args &a) {
  std::int32_t *T = a.T, *SA = a.SA;
  const std::int32_t n = a.n, k = a.k;
  const std::int32_t tc = a.thread_count;
  std::int32_t *C = level_counters(SA, n, a.fs, k, 2, tc, a.local_scratch);

  const std::int32_t m = lms_collect_two_team(T, SA, n, k, C, tc, a.thread_slots);
  if (m >= 2) {
    const std::int64_t c0 = T[SA[n - m]];
    ++C[2 * c0];
    --C[2 * c0 + 1];
    std::int32_t sum = 0, lms = 0;
    for (std::int64_t c = 0; c < k; ++c) {
      sum += C[2 * c] + C[2 * c + 1];
      C[2 * c] = sum;
      lms += C[2 * c + 1];
      C[2 * c + 1] = lms;
    }
    lms_radix_sort_strided_team(T, SA, n, m, C + 1, tc, a.thread_slots);
    lms_groups_place(
        SA, n, k, m - 1, [&](std::int64_t c) { return C[2 * c + 3] - C[2 * c + 1]; },
        [&](std::int64_t c) { return C[2 * c]; });
    split_ends_and_starts(C, k);
    partial_induce_left_to_right_two(T, SA, n, C + k, tc, a.thread_slots);
    partial_scan_right_to_left_two_team(T, SA, n, C, tc, a.thread_slots);
    lms_gather_marked(SA, n, tc, a.thread_slots);

    const std::int32_t names = lms_renumber_by_comparison(T, SA, n, m, tc);
    if (names < m) {
      const std::int32_t f = lms_compact(T, SA, n, m, a.fs, tc, a.thread_slots);
      if (recurse(a, m, names, f) != SORT_OK) return SORT_ERR_MEMORY;
      lms_map_back_compacted(T, SA, n, k, m, a.fs, f, C, tc, a.thread_slots);
    } else {
      lms_count_two(T, n, k, C);
    }
  } else {
    SA[0] = SA[n - 1];
  }

  std::int32_t sum = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    sum += C[2 * c] + C[2 * c + 1];
    C[2 * c] = sum;
  }
  lms_groups_place(
      SA, n, k, m, [&](std::int64_t c) { return C[2 * c + 1]; },
      [&](std::int64_t c) { return C[2 * c]; });
  split_ends_and_starts(C, k);
  final_stage(T, SA, n, C + k, C, tc, a.thread_slots);
  return SORT_OK;
}

// -------------------------------------------------------------- one counter

void bucket_starts(const std::int32_t *T, std::int32_t n, std::int32_t k, std::int32_t *C) {
  symbol_count(T, n, k, C);
  std::int32_t sum = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    const std::int32_t count = C[c];
    C[c] = sum;
    sum += count;
  }
}

void bucket_ends(const std::int32_t *T, std::int32_t n, std::int32_t k, std::int32_t *C) {
  symbol_count(T, n, k, C);
  std::int32_t sum = 0;
  for (std::int64_t c = 0; c < k; ++c) {
    sum += C[c];
    C[c] = sum;
  }
}

std::int32_t *counter_block_obtain(std::int32_t k) {
  return static_cast<std::int32_t *>(
      offset_aligned_alloc(static_cast<std::size_t>(k) * sizeof(std::int32_t), table_alignment));
}

std::int32_t level_one(const level_args &a) {
  std::int32_t *T = a.T, *SA = a.SA;
  const std::int32_t n = a.n, k = a.k;
  const std::int32_t tc = a.thread_count;
  const bool own_block = a.fs < k;
  std::int32_t *C = own_block ? counter_block_obtain(k) : free_space_counters(SA, n, a.fs, k, 1);
  if (C == nullptr) return SORT_ERR_MEMORY;

  std::memset(SA, 0, static_cast<std::size_t>(n) * sizeof(std::int32_t));
  bucket_ends(T, n, k, C);
  // Gather and place in one pass: every LMS position at the end of its
  // bucket, the leftmost one stored last.
  std::int32_t m = 0, leftmost = 0;
  {
    std::uint32_t t = 1;  // position n - 1 is L-type
    for (std::int64_t i = std::int64_t{n} - 2; i >= 0; --i) {
      const std::uint32_t ti = std::int64_t{T[i]} > std::int64_t{T[i + 1]} - t;
      if (ti == 1 && t == 0) {
        SA[--C[T[i + 1]]] = static_cast<std::int32_t>(i + 1);
        leftmost = static_cast<std::int32_t>(i + 1);
        ++m;
      }
      t = ti;
    }
  }

  if (m >= 2) {
    SA[C[T[leftmost]]] = 0;
    bucket_starts(T, n, k, C);
    partial_induce_left_to_right_two(T, SA, n, C, tc, a.thread_slots);
    bucket_ends(T, n, k, C);
    partial_scan_right_to_left_two_team(T, SA, n, C, tc, a.thread_slots);
    lms_gather_marked(SA, n, tc, a.thread_slots);

    const std::int32_t names = lms_renumber_by_comparison(T, SA, n, m, tc);
    if (names < m) {
      // At most one level of a call holds a counter block at any moment.
      if (own_block) offset_aligned_free(C);
      const std::int32_t f = lms_compact(T, SA, n, m, a.fs, tc, a.thread_slots);
      if (recurse(a, m, names, f) != SORT_OK) return SORT_ERR_MEMORY;
      lms_map_back_compacted_one(T, SA, n, m, a.fs, f, tc, a.thread_slots);
      if (own_block) {
        C = counter_block_obtain(k);
        if (C == nullptr) return SORT_ERR_MEMORY;
      }
    }

    // Place the sorted LMS suffixes at their bucket ends, the largest first.
    bucket_ends(T, n, k, C);
    std::int64_t cursor = C[k - 1];
    std::int32_t current = k - 1;
    for (std::int64_t j = std::int64_t{m} - 1; j >= 0; --j) {
      const std::int32_t p = SA[j];
      const std::int32_t c = T[p];
      if (c != current) {
        const std::int64_t e = C[c];
        if (e < cursor) std::memset(SA + e, 0, static_cast<std::size_t>(cursor - e) * 4);
        cursor = e;
        current = c;
      }
      SA[--cursor] = p;
    }
    std::memset(SA, 0, static_cast<std::size_t>(cursor) * sizeof(std::int32_t));
  }

  bucket_starts(T, n, k, C);
  final_induce_left_to_right_int(T, SA, n, C, tc, a.thread_slots);
  bucket_ends(T, n, k, C);
  final_scan_right_to_left_int_team(T, SA, n, C, tc, a.thread_slots);
  if (own_block) offset_aligned_free(C);
  return SORT_OK;
}

}  // namespace

bucket_layout choose_bucket_layout(std::int32_t n, std::int32_t k, std::int32_t fs,
                                   std::int32_t thread_count) {
  if (k <= 0) return bucket_layout::one;
  const std::int32_t q = fs / k;
#ifndef TRELVO_BASELINE
  const std::int32_t r = local_scratch_entries / k;
  const bool one_thread = thread_count == 1;
  if (q >= 6 || (r >= 6 && one_thread)) return bucket_layout::six;
  if (n <= max_four_counter_length && (q >= 4 || (r >= 4 && one_thread)))
    return bucket_layout::four;
  if (q >= 2 || (r >= 2 && one_thread)) return bucket_layout::two;
#else
  // The baseline build reaches this driver only with the reduced strings of
  // byte texts, all shorter than 2^30.
  (void)n;
  (void)thread_count;
  if (q >= 6) return bucket_layout::six;
  if (q >= 4) return bucket_layout::four;
  if (q >= 2) return bucket_layout::two;
#endif
  return bucket_layout::one;
}

std::int32_t induced_sort_int32_level(std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t k, std::int32_t extra_space,
                                      std::int32_t thread_count, thread_slot *thread_slots,
                                      std::int32_t *local_scratch) {
  const std::int32_t room = INT32_MAX - n;
  const std::int32_t fs = extra_space < room ? extra_space : room;
  const level_args a{T, SA, n, k, fs, thread_count, thread_slots, local_scratch};
  switch (choose_bucket_layout(n, k, fs, thread_count)) {
    case bucket_layout::six:
      return level_six(a);
    case bucket_layout::four:
      return level_four(a);
    case bucket_layout::two:
      return level_two(a);
    case bucket_layout::one:
      break;
  }
  return level_one(a);
}

std::int32_t induced_sort_int32(std::int32_t *text, std::int32_t *work_array, std::int32_t n,
                                std::int32_t alphabet_size, std::int32_t extra_space,
                                std::int32_t thread_count, thread_slot *thread_slots) {
  // Counters are addressed by symbol: a symbol outside 0 .. alphabet_size - 1
  // would reach memory outside every counter area, so such a text is refused
  // untouched (one read pass, small beside the sort).
  if (alphabet_size < 1) return SORT_ERR_ARGUMENT;
  std::uint32_t out_of_range = 0;
  for (std::int64_t i = 0; i < n; ++i)
    out_of_range |= static_cast<std::uint32_t>(text[i]) >= static_cast<std::uint32_t>(alphabet_size);
  if (out_of_range != 0) return SORT_ERR_ARGUMENT;

  // The team forms pass their per-thread results through the slots.
  if (thread_slots == nullptr) thread_count = 1;
  alignas(64) std::int32_t local_scratch[local_scratch_entries];
  return induced_sort_int32_level(text, work_array, n, alphabet_size, extra_space, thread_count,
                                  thread_slots, local_scratch);
}

}  // namespace suffix_sort
