// Byte alphabet: collection of the LMS positions, their radix sort, the two
// partial induction scans that sort them by LMS substring and leave group
// markers, and the second gathering after the reduced problem.
#include <algorithm>
#include <cstring>

#include "byte_phases.h"

namespace suffix_sort {

namespace {

inline std::int32_t marker_if(bool condition) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(condition) << 31);
}

// Types [start, start + size) from the right and writes each position at the
// write index w, which starts at `top` and moves down past every LMS
// position, so that the range's LMS positions end at `top` in increasing
// order. With Count, each position is also counted per byte and class.
// Returns the number of LMS positions.
//
// The write is branch-free: every position is written at w, and w moves on
// only past an LMS position, so the positions typed after the leftmost LMS
// position of the range land one slot below the list. With Bounded the
// caller names that slot, `below`, which belongs to another thread's list:
// the walk stops as soon as w reaches it, once every LMS position of the
// range has been written (the caller knows how many there are), and no write
// ever lands at or below it.
//
// `history` keeps the types of the last positions typed: bit 0 the one just
// typed, bit 1 its right neighbour, so its low two bits are the class of the
// right neighbour. A position i is L-type when T[i] > T[i + 1] - type(i + 1).
template <bool Count, bool Bounded = false>
std::int64_t lms_collect_range(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                               std::int32_t *counters, std::int64_t top, std::int64_t start,
                               std::int64_t size, std::int64_t below = -1) {
  static_assert(!(Count && Bounded), "counting needs every position typed");
  if (size < 1) return 0;
  const std::int64_t end = start + size;

  // The last position of the range takes its type from the first byte after
  // the run of equal bytes that follows it; a run reaching the end of the
  // text is L-type, as is the text's last position.
  const std::int32_t last = text[end - 1];
  std::int32_t following = -1;
  if (end < n) {
    std::int64_t j = end;
    while (j < n && text[j] == last) ++j;
    following = j < n ? text[j] : last;
  }
  std::uint32_t history = last >= following ? 1u : 0u;
  std::int32_t right = last;  // T[i + 1]
  std::int64_t w = top;

  auto step = [&](std::int64_t i) {
    const std::int32_t c = text[i];
    history = (history << 1) | static_cast<std::uint32_t>(c > right - static_cast<std::int32_t>(history & 1));
    const std::uint32_t cls = history & 3;
    work_array[w] = static_cast<std::int32_t>(i + 1);
    if constexpr (Count) ++counters[4 * right + cls];
    w -= cls == class_lms;
    right = c;
  };

  // Two LMS positions are never neighbours, so four steps move w down by at
  // most two before their last write.
  auto room = [&](std::int64_t slots) { return !Bounded || w - slots > below; };
  std::int64_t i = end - 2;
  for (; i >= start + 3 && room(2); i -= 4) {
    prefetch_read(text, i - prefetch_text_bytes);
    step(i);
    step(i - 1);
    step(i - 2);
    step(i - 3);
  }
  for (; i >= start && room(0); --i) step(i);
  if (!room(0)) return top - w;

  // The range's first position; the missing left neighbour of position 0 is
  // S-type.
  const std::uint32_t left_type =
      start > 0 ? static_cast<std::uint32_t>(text[start - 1] > right - static_cast<std::int32_t>(history & 1))
                : 0u;
  const std::uint32_t cls = ((history & 1) << 1) | left_type;
  work_array[w] = static_cast<std::int32_t>(start);
  if constexpr (Count) ++counters[4 * right + cls];
  w -= cls == class_lms;
  return top - w;
}

}  // namespace

// ------------------------------------------------------------ collection

std::int64_t lms_collect_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t n, std::int32_t *counters, std::int64_t start,
                                      std::int64_t size) {
  std::fill_n(counters, counters_per_thread, 0);
  return lms_collect_range<true>(text, work_array, n, counters, start + size - 1, start, size);
}

std::int32_t lms_collect_bytes(const std::uint8_t *text, std::int32_t *work_array,
                               std::int32_t n, std::int32_t *table, std::int32_t &team,
                               thread_slot *thread_slots) {
  std::int64_t m = 0;
  bool shared = false;
  planned_region(
      team,
      [&](int t, int threads) {
        // Each thread gathers its share's LMS positions at the share's top
        // and counts into its own area.
        thread_slot &slot = thread_slots[t];
        const share_range r = range_share(0, n, t, threads);
        slot.position = r.end;
        slot.lms_count = lms_collect_bytes_worker(text, work_array, n, slot.counters, r.begin,
                                                  r.end - r.begin);
        team_barrier();
        if (t == 0) {
          // From the last thread to the first: the lists move up to end just
          // below the one placed before, and each area is left holding the
          // counts of the threads to its right.
          std::int32_t *counts = table + class_counts_offset;
          std::fill_n(counts, counters_per_thread, 0);
          for (int u = threads - 1; u >= 0; --u) {
            const thread_slot &us = thread_slots[u];
            m += us.lms_count;
            if (u != threads - 1 && us.lms_count > 0)
              std::memmove(work_array + (n - m), work_array + (us.position - us.lms_count),
                           static_cast<std::size_t>(us.lms_count) * sizeof(std::int32_t));
            for (std::int64_t x = 0; x < counters_per_thread; ++x) {
              const std::int32_t before = counts[x];
              counts[x] = before + us.counters[x];
              us.counters[x] = before;
            }
          }
          shared = true;
        }
      },
      [&] {
        m = lms_collect_bytes_worker(text, work_array, n, table + class_counts_offset, 0, n);
      });
  if (team > 1 && !shared) team = 1;  // the runtime gave another team: one thread did it all
  return static_cast<std::int32_t>(m);
}

std::int64_t lms_gather_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                     std::int32_t n, std::int64_t top, std::int64_t start,
                                     std::int64_t size) {
  return lms_collect_range<false>(text, work_array, n, nullptr, top, start, size);
}

void lms_gather_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                      std::int32_t team, thread_slot *thread_slots) {
  planned_region(
      team,
      [&](int t, int threads) {
        // Thread t's piece ends below the pieces of the threads to its right,
        // as the collection counted them, and holds lms_count entries; the
        // slot below it is the top of the piece to its left.
        std::int64_t above = 0;
        for (int u = t + 1; u < threads; ++u) above += thread_slots[u].lms_count;
        const share_range r = range_share(0, n, t, threads);
        const std::int64_t top = std::int64_t{n} - 1 - above;
        lms_collect_range<false, true>(text, work_array, n, nullptr, top, r.begin,
                                       r.end - r.begin, top - thread_slots[t].lms_count);
      },
      [&] { lms_gather_bytes_worker(text, work_array, n, n - 1, 0, n); });
}

// ------------------------------------------------------------ radix sort

void lms_bucket_sort_bytes_worker(const std::uint8_t *text, std::int32_t *work_array,
                                  std::int32_t *write_positions, std::int64_t start,
                                  std::int64_t size) {
  // The positions are read from the LMS list and written below it, into the
  // left part, so the entries read ahead are never overwritten.
  std::int64_t i = start + size - 1;
  for (; i >= start + prefetch_entries + 3; i -= 4) {
    prefetch_read(work_array, i - prefetch_entries);
    prefetch_read(text, work_array[i - prefetch_text_entries]);
    prefetch_read(text, work_array[i - prefetch_text_entries - 1]);
    prefetch_read(text, work_array[i - prefetch_text_entries - 2]);
    prefetch_read(text, work_array[i - prefetch_text_entries - 3]);
    const std::int32_t p0 = work_array[i], p1 = work_array[i - 1];
    const std::int32_t p2 = work_array[i - 2], p3 = work_array[i - 3];
    work_array[--write_positions[2 * text[p0]]] = p0;
    work_array[--write_positions[2 * text[p1]]] = p1;
    work_array[--write_positions[2 * text[p2]]] = p2;
    work_array[--write_positions[2 * text[p3]]] = p3;
  }
  for (; i >= start; --i) {
    const std::int32_t p = work_array[i];
    work_array[--write_positions[2 * text[p]]] = p;
  }
}

void lms_bucket_sort_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                           std::int32_t m, std::int32_t *table, std::int32_t team,
                           thread_slot *thread_slots) {
  planned_region(
      team,
      [&](int t, int threads) {
        // Write positions of this thread's own LMS positions: below those
        // of the same byte held by the threads to its right.
        std::int32_t *area = thread_slots[t].counters;
        for (std::int32_t c = 0; c < 256; ++c)
          area[2 * c] = table[left_bounds_offset + 2 * c] - area[4 * c + class_lms];
        std::int64_t from_here = 0;
        for (int u = t; u < threads; ++u) from_here += thread_slots[u].lms_count;
        std::int64_t first = std::int64_t{n} - from_here;
        std::int64_t count = thread_slots[t].lms_count;
        if (from_here == m && count > 0) {
          ++first;  // f stays out of the left part
          --count;
        }
        if (count > 0) lms_bucket_sort_bytes_worker(text, work_array, area, first, count);
      },
      [&] {
        if (m > 1)
          lms_bucket_sort_bytes_worker(text, work_array, table + left_bounds_offset, n - m + 1,
                                       m - 1);
      });
}

// ---------------------------------------------------------------- markers

void suffix_markers_flip_worker(std::int32_t *work_array, std::int64_t start, std::int64_t size) {
  for (std::int64_t i = start; i < start + size; ++i) work_array[i] ^= suffix_marker;
}

void suffix_markers_flip(std::int32_t *work_array, std::int64_t count, std::int32_t thread_count) {
  range_region(0, count, team_requested(thread_count, count), [&](std::int64_t lo, std::int64_t hi) {
    suffix_markers_flip_worker(work_array, lo, hi - lo);
  });
}

void partial_markers_shift_worker(std::int32_t *work_array, const std::int32_t *table,
                                  std::int32_t first_byte, std::int32_t stride) {
  const std::int32_t *right_starts = table + left_bounds_offset;
  for (std::int32_t c = first_byte; c >= 1; c -= stride) {
    // Entries from the last L-type suffix placed in c's right region down to
    // the region's start (the end of c - 1's region): each takes the carry
    // as its marker and hands its own on, so every marker moves one entry
    // down and the top entry opens a group.
    std::int32_t carry = suffix_marker;
    const std::int64_t low = table[2 * c - 2];
    for (std::int64_t i = std::int64_t{right_starts[2 * c]} - 1; i >= low; --i) {
      const std::int32_t s = work_array[i];
      work_array[i] = (s & position_mask) | carry;
      carry = s & suffix_marker;
    }
  }
}

void partial_markers_shift(std::int32_t *work_array, const std::int32_t *table, std::int32_t n,
                           std::int32_t thread_count) {
  const std::int32_t team = team_requested(thread_count, n);
#ifndef TRELVO_BASELINE
  if (team > 1) {
#pragma omp parallel num_threads(team)
    partial_markers_shift_worker(work_array, table, 255 - omp_get_thread_num(),
                                 omp_get_num_threads());
    return;
  }
#else
  (void)team;
#endif
  partial_markers_shift_worker(work_array, table, 255, 1);
}

// ----------------------------------------------------------- partial scans
//
// An entry e of the scanned range holds a suffix position (bits 0 .. 30),
// with a marker when a new group of suffixes whose substrings read equal so
// far starts there. The scan counts the markers in d and induces the suffix
// before e through index v = 2c + bit (c its byte); that suffix is marked when
// v's tracker, the d of the last suffix placed through v, differs from d.

std::int32_t partial_scan_left_to_right_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                              std::int32_t *table, std::int32_t d,
                                              std::int64_t start, std::int64_t size) {
  std::int32_t *induction = table + left_bounds_offset;
  std::int32_t *trackers = table + name_trackers_offset;
  const std::int64_t end = start + size;

  // An entry induced here may be the next one read, so each step reads its
  // entry only after the previous step wrote.
  auto step = [&](std::int64_t i) {
    const std::int32_t e = work_array[i];
    d += e < 0;
    const std::int32_t p = (e & position_mask) - 1;
    const std::int32_t c = text[p];
    const std::int32_t v = 2 * c + (text[p - 1] >= c);
    const std::int32_t j = induction[v]++;
    work_array[j] = p | marker_if(trackers[v] != d);
    trackers[v] = d;
  };

  std::int64_t i = start;
  for (; i < end - (prefetch_text_entries + 1); i += 2) {
    prefetch_read(work_array, i + prefetch_entries);
    const std::int32_t a = work_array[i + prefetch_text_entries] & position_mask;
    const std::int32_t b = work_array[i + prefetch_text_entries + 1] & position_mask;
    prefetch_read(text, std::int64_t{a} - 1);
    prefetch_read(text, std::int64_t{a} - 2);
    prefetch_read(text, std::int64_t{b} - 1);
    prefetch_read(text, std::int64_t{b} - 2);
    step(i);
    step(i + 1);
  }
  for (; i < end; ++i) step(i);
  return d;
}

namespace {

// The right-to-left partial scan; the multistring form never moves an LMS
// position of a zero byte (index 1) but still counts its marker.
template <bool Multistring>
std::int32_t partial_scan_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                        std::int32_t *table, std::int32_t d, std::int64_t start,
                                        std::int64_t size) {
  std::int32_t *induction = table;
  std::int32_t *trackers = table + name_trackers_offset;

  auto step = [&](std::int64_t i) {
    const std::int32_t e = work_array[i];
    d += e < 0;
    const std::int32_t p = (e & position_mask) - 1;
    const std::int32_t c = text[p];
    const std::int32_t v = 2 * c + (text[p - 1] > c);
    if (Multistring && v == 1) return;
    const std::int32_t j = --induction[v];
    work_array[j] = p | marker_if(trackers[v] != d);
    trackers[v] = d;
  };

  std::int64_t i = start + size - 1;
  for (; i > start + prefetch_text_entries; i -= 2) {
    prefetch_read(work_array, i - prefetch_entries);
    const std::int32_t a = work_array[i - prefetch_text_entries] & position_mask;
    const std::int32_t b = work_array[i - prefetch_text_entries - 1] & position_mask;
    prefetch_read(text, std::int64_t{a} - 1);
    prefetch_read(text, std::int64_t{a} - 2);
    prefetch_read(text, std::int64_t{b} - 1);
    prefetch_read(text, std::int64_t{b} - 2);
    step(i);
    step(i - 1);
  }
  for (; i >= start; --i) step(i);
  return d;
}

}  // namespace

std::int32_t partial_scan_right_to_left_bytes(const std::uint8_t *text, std::int32_t *work_array,
                                              std::int32_t *table, std::int32_t d,
                                              std::int64_t start, std::int64_t size) {
  return partial_scan_right_to_left<false>(text, work_array, table, d, start, size);
}

std::int32_t partial_scan_right_to_left_multistring(const std::uint8_t *text,
                                                    std::int32_t *work_array, std::int32_t *table,
                                                    std::int32_t d, std::int64_t start,
                                                    std::int64_t size) {
  return partial_scan_right_to_left<true>(text, work_array, table, d, start, size);
}

}  // namespace suffix_sort
