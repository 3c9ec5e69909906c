// Byte alphabet: the final induction. With the sorted LMS suffixes at the
// ends of their buckets, a left-to-right scan places the L-type suffixes from
// the bucket heads and a right-to-left scan the S-type suffixes from the
// bucket ends.
//
// While the scans run, a slot holding a positive s holds a suffix whose
// predecessor s - 1 the current scan must still induce. A marker on a placed
// position p says that p - 1 belongs to the other scan: the left-to-right
// scan sets it when T[p - 1] < T[p], the right-to-left scan when T[p] <
// T[p - 1] (never for p = 0, whose byte is compared with itself). 0 is an
// empty slot or suffix 0, which induces nothing.
//
// In the transform a slot whose work is done holds its row's symbol, the
// byte before its suffix, instead of a position; only suffix 0's slot ends
// as 0 without being a symbol.
#include <algorithm>
#include <bit>

#include "byte_phases.h"

namespace suffix_sort {

namespace {

inline std::int32_t marker_if(bool condition) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(condition) << 31);
}

// The two text bytes that inducing from entry s reads: T[s - 1] and T[s - 2].
inline void prefetch_entry_text(const std::uint8_t *text, std::int32_t s) {
  const std::int64_t p = s & position_mask;
  prefetch_read(text, p - 1);
  prefetch_read(text, p - 2);
}

// A plain left-to-right scan: step(i) for every slot, two per turn, reading
// ahead. A step may write the next slot, so each step reads its own slot.
template <class Step>
inline void scan_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                               std::int64_t start, std::int64_t count, Step &&step) {
  const std::int64_t end = start + count;
  std::int64_t i = start;
  for (; i < end - (prefetch_text_entries + 1); i += 2) {
    prefetch_write(work_array, i + prefetch_entries);
    prefetch_entry_text(text, work_array[i + prefetch_text_entries]);
    prefetch_entry_text(text, work_array[i + prefetch_text_entries + 1]);
    step(i);
    step(i + 1);
  }
  for (; i < end; ++i) step(i);
}

template <class Step>
inline void scan_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                               std::int64_t start, std::int64_t count, Step &&step) {
  std::int64_t i = start + count - 1;
  for (; i > start + prefetch_text_entries; i -= 2) {
    prefetch_write(work_array, i - prefetch_entries);
    prefetch_entry_text(text, work_array[i - prefetch_text_entries]);
    prefetch_entry_text(text, work_array[i - prefetch_text_entries - 1]);
    step(i);
    step(i - 1);
  }
  for (; i >= start; --i) step(i);
}

// The byte before position p, T[0] for p = 0.
inline std::int32_t preceding_byte(const std::uint8_t *text, std::int32_t p) {
  return text[p - (p > 0)];
}

}  // namespace

// ------------------------------------------------------------ plain scans

void final_scan_sa_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                 std::int32_t *heads, std::int64_t start, std::int64_t count) {
  scan_left_to_right(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s ^ suffix_marker;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      work_array[heads[c]++] = p | marker_if(preceding_byte(text, p) < c);
    }
  });
}

namespace {

template <bool Multistring>
void final_scan_sa_right_to_left_impl(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t *ends, std::int64_t start,
                                      std::int64_t count) {
  scan_right_to_left(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      // Suffixes that begin with a zero byte keep the order the driver gave
      // bucket 0.
      if (Multistring && c == 0) return;
      work_array[--ends[c]] = p | marker_if(c < preceding_byte(text, p));
    }
  });
}

}  // namespace

void final_scan_sa_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                 std::int32_t *ends, std::int64_t start, std::int64_t count) {
  final_scan_sa_right_to_left_impl<false>(text, work_array, ends, start, count);
}

void final_scan_multistring_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                          std::int32_t *ends, std::int64_t start,
                                          std::int64_t count) {
  final_scan_sa_right_to_left_impl<true>(text, work_array, ends, start, count);
}

void final_scan_bwt_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                  std::int32_t *heads, std::int64_t start, std::int64_t count) {
  scan_left_to_right(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      // The slot's symbol, marked so that the right-to-left scan passes it.
      work_array[i] = c | suffix_marker;
      work_array[heads[c]++] = p | marker_if(preceding_byte(text, p) < c);
    }
  });
}

std::int64_t final_scan_bwt_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                          std::int32_t *ends, std::int64_t start,
                                          std::int64_t count) {
  std::int64_t empty_row = -1;
  scan_right_to_left(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    if (s == 0) {
      empty_row = i;
      return;
    }
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      const std::int32_t q = preceding_byte(text, p);
      work_array[i] = c;
      // A suffix whose predecessor is L-type is final at once: its symbol.
      work_array[--ends[c]] = c < q ? (q | suffix_marker) : p;
    }
  });
  return empty_row;
}

void final_scan_sampled_left_to_right(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t *heads, std::int64_t start, std::int64_t count,
                                      std::int32_t interval_mask, std::int32_t *sampled_indexes) {
  const int shift = std::countr_zero(static_cast<std::uint32_t>(interval_mask) + 1);
  scan_left_to_right(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      work_array[i] = c | suffix_marker;
      const std::int32_t slot = heads[c]++;
      work_array[slot] = p | marker_if(preceding_byte(text, p) < c);
      if ((p & interval_mask) == 0) sampled_indexes[p >> shift] = slot + 1;
    }
  });
}

void final_scan_sampled_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t *ends, std::int64_t start, std::int64_t count,
                                      std::int32_t interval_mask, std::int32_t *sampled_indexes) {
  const int shift = std::countr_zero(static_cast<std::uint32_t>(interval_mask) + 1);
  scan_right_to_left(text, work_array, start, count, [&](std::int64_t i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      const std::int32_t q = preceding_byte(text, p);
      work_array[i] = c;
      const std::int32_t slot = --ends[c];
      work_array[slot] = c < q ? (q | suffix_marker) : p;
      if ((p & interval_mask) == 0) sampled_indexes[p >> shift] = slot + 1;
    }
  });
}

void bucket_tails_clear_worker(std::int32_t *work_array, const std::int32_t *heads,
                               const std::int32_t *ends, std::int32_t first_byte,
                               std::int32_t stride) {
  for (std::int32_t c = first_byte; c < 256; c += stride)
    if (heads[c] < ends[c]) std::fill(work_array + heads[c], work_array + ends[c], 0);
}

#ifndef TRELVO_BASELINE
namespace {

// Empties the S-type part of every bucket, as the left-to-right scan left
// the heads, so that a slot there reads non-zero only once its final entry
// is in place. Byte values are dealt to the team cyclically.
void bucket_tails_clear(std::int32_t *work_array, const std::int32_t *heads,
                        const std::int32_t *ends, std::int32_t thread_count) {
#pragma omp parallel num_threads(thread_count)
  bucket_tails_clear_worker(work_array, heads, ends, omp_get_thread_num(), omp_get_num_threads());
}

}  // namespace
#endif

// ---------------------------------------------------------------- the phase

std::int32_t final_induction_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                   std::int32_t n, std::int32_t *table, std::int32_t k,
                                   std::int32_t sort_mode, std::int32_t sample_interval,
                                   std::int32_t *sampled_indexes, std::int32_t thread_count,
                                   thread_slot *thread_slots) {
  std::int32_t *heads = table + bucket_starts_offset;
  std::int32_t *ends = table + bucket_ends_offset;
  const bool multistring = (sort_mode & sort_mode_multistring) != 0;
  const bool transform = !multistring && (sort_mode & sort_mode_transform) != 0;
  const bool sampled = transform && sampled_indexes != nullptr;
  const std::int32_t interval_mask = sampled ? sample_interval - 1 : 0;
  // The scans of the parallel path take an empty slot for one not yet
  // filled; the tails are cleared for them only.
  [[maybe_unused]] const bool parallel_path = thread_count > 1 && n >= parallel_threshold;
#ifdef TRELVO_BASELINE
  (void)k;
  (void)thread_slots;
#endif

  // The last suffix first, at the head of its bucket.
  {
    const std::int32_t c = text[n - 1];
    const std::int32_t slot = heads[c]++;
    work_array[slot] = (n - 1) | marker_if(text[n - 2] < text[n - 1]);
    if (sampled && ((n - 1) & interval_mask) == 0)
      sampled_indexes[(n - 1) >> std::countr_zero(static_cast<std::uint32_t>(sample_interval))] =
          slot + 1;
  }

#ifndef TRELVO_BASELINE
  if (parallel_path && thread_slots != nullptr) {
    final_scan_team(text, work_array, n, heads, k, sort_mode, true, -1, interval_mask,
                    sampled_indexes, thread_count, thread_slots);
    bucket_tails_clear(work_array, heads, ends, thread_count);
    std::int64_t floor = -1;
    if (multistring) {
      suffix_markers_flip(work_array, ends[0], thread_count);
      floor = std::int64_t{ends[0]} - 1;
      if (n - ends[0] < parallel_threshold) {
        final_scan_multistring_right_to_left(text, work_array, ends, ends[0], n - ends[0]);
        return 0;
      }
    }
    const std::int64_t empty_row =
        final_scan_team(text, work_array, n, ends, k, sort_mode, false, floor, interval_mask,
                        sampled_indexes, thread_count, thread_slots);
    return transform && !sampled ? static_cast<std::int32_t>(empty_row) : 0;
  }
#endif

  if (!transform) {
    final_scan_sa_left_to_right(text, work_array, heads, 0, n);
    if (!multistring) {
      final_scan_sa_right_to_left(text, work_array, ends, 0, n);
      return 0;
    }
    // No right-to-left step passes bucket 0: restore its entries' markers.
    const std::int32_t zero_end = ends[0];
    suffix_markers_flip(work_array, zero_end, thread_count);
    final_scan_multistring_right_to_left(text, work_array, ends, zero_end, n - zero_end);
    return 0;
  }

  if (sampled) {
    final_scan_sampled_left_to_right(text, work_array, heads, 0, n, interval_mask,
                                     sampled_indexes);
    final_scan_sampled_right_to_left(text, work_array, ends, 0, n, interval_mask,
                                     sampled_indexes);
    return 0;
  }

  final_scan_bwt_left_to_right(text, work_array, heads, 0, n);
  return static_cast<std::int32_t>(final_scan_bwt_right_to_left(text, work_array, ends, 0, n));
}

}  // namespace suffix_sort
