// Byte alphabet: the partial scans on a team of threads. The scan range is
// cut into runs of filled entries; in a run region every thread stages its
// share (the index v each entry induces through and the entry itself),
// counting per index and numbering the markers it passes from 1; thread 0
// turns the counts into each thread's own write positions and carries the
// name trackers and the name counter over from thread to thread in scan
// order; then every thread writes its suffixes with the markers the
// one-thread scan would give them. No entry of a run is a target of the same
// run: the array was cleared before the scans, so a run stops at the first
// slot not yet filled.
#include <algorithm>

#include "byte_phases.h"

namespace suffix_sort {

#ifndef TRELVO_BASELINE

namespace {

inline std::int32_t marker_if(bool condition) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(condition) << 31);
}

// Area layout while a run is staged: counts (then write positions) per index
// v at [0, 2k), the local counter of the last entry through v at
// [512, 512 + 2k) (0: none).
inline constexpr std::int32_t area_trackers = 512;

template <bool LeftToRight, bool Multistring>
void partial_stage(const std::uint8_t *text, std::int32_t *work_array, std::int32_t k,
                   std::int32_t *area, scan_pair *pairs, std::int64_t start, std::int64_t size,
                   thread_slot &slot) {
  std::fill_n(area, 2 * k, 0);
  std::fill_n(area + area_trackers, 2 * k, 0);
  std::int32_t counter = 1;
  std::int64_t staged = 0;
  auto step = [&](std::int64_t i) {
    const std::int32_t e = work_array[i];
    counter += e < 0;
    const std::int32_t p = (e & position_mask) - 1;
    const std::int32_t c = text[p];
    const std::int32_t v = LeftToRight ? 2 * c + (text[p - 1] >= c) : 2 * c + (text[p - 1] > c);
    ++area[v];
    area[area_trackers + v] = counter;
    pairs[staged++] = {v, e};
  };
  if constexpr (LeftToRight) {
    for (std::int64_t i = start; i < start + size; ++i) step(i);
  } else {
    for (std::int64_t i = start + size - 1; i >= start; --i) step(i);
  }
  slot.position = counter - 1;
  slot.count = staged;
}

template <bool LeftToRight, bool Multistring>
void partial_commit(std::int32_t *work_array, std::int32_t *area, const scan_pair *pairs,
                    std::int64_t count, std::int32_t counter) {
  for (std::int64_t u = 0; u < count; ++u) {
    const std::int32_t v = pairs[u].key;
    const std::int32_t e = pairs[u].value;
    counter += e < 0;
    if (Multistring && v == 1) continue;
    const std::int32_t j = LeftToRight ? area[v]++ : --area[v];
    work_array[j] = (e - 1) | marker_if(area[area_trackers + v] != counter);
    area[area_trackers + v] = counter;
  }
}

// One run on a team planned for `team` threads; returns the new d.
//
// One barrier: before it every thread copies the write positions and the
// name trackers, after it each derives its own starting values from those
// copies and from the slots of the threads before it in scan order (their
// counts move the write positions; the last of them that passed an index
// set its tracker; their markers raise the name counter). The last thread in
// scan order also leaves the positions, trackers and name counter for the
// next run; no thread reads them after the barrier.
template <bool LeftToRight, bool Multistring>
std::int32_t partial_run_region(const std::uint8_t *text, std::int32_t *work_array,
                                std::int32_t *table, std::int32_t k, std::int32_t d,
                                std::int64_t start, std::int64_t size, std::int32_t team,
                                thread_slot *thread_slots) {
  std::int32_t *write_positions = LeftToRight ? table + left_bounds_offset : table;
  std::int32_t *trackers = table + name_trackers_offset;
  std::int32_t result = d;
  planned_region(
      team,
      [&](int t, int threads) {
        thread_slot &slot = thread_slots[t];
        const share_range r = range_share(start, size, t, threads);
        // The area layout of the stage: positions at [0, 2k), trackers from
        // area_trackers on.
        std::int32_t own[area_trackers + 512];
        std::copy_n(write_positions, 2 * k, own);
        std::copy_n(trackers, 2 * k, own + area_trackers);
        partial_stage<LeftToRight, Multistring>(text, work_array, k, slot.counters, slot.stage,
                                                r.begin, r.end - r.begin, slot);
        team_barrier();
        std::int32_t own_d = d;
        auto pass = [&](const thread_slot &ws, std::int32_t *into) {
          const std::int32_t *area = ws.counters;
          for (std::int32_t v = 0; v < 2 * k; ++v) {
            into[v] += LeftToRight ? area[v] : -area[v];
            const std::int32_t local = area[area_trackers + v];
            if (local > 0) into[area_trackers + v] = local + own_d - 1;
          }
          own_d += static_cast<std::int32_t>(ws.position);
        };
        // Scan order: ascending shares left to right, descending right to
        // left.
        if constexpr (LeftToRight) {
          for (int u = 0; u < t; ++u) pass(thread_slots[u], own);
        } else {
          for (int u = threads - 1; u > t; --u) pass(thread_slots[u], own);
        }
        const std::int32_t commit_d = own_d;
        if (t == (LeftToRight ? threads - 1 : 0)) {
          std::int32_t next[area_trackers + 512];
          std::copy_n(own, 2 * k, next);
          std::copy_n(own + area_trackers, 2 * k, next + area_trackers);
          pass(slot, next);
          std::copy_n(next, 2 * k, write_positions);
          std::copy_n(next + area_trackers, 2 * k, trackers);
          result = own_d;
        }
        partial_commit<LeftToRight, Multistring>(work_array, own, slot.stage, slot.count,
                                                 commit_d);
      },
      [&] {
        if constexpr (LeftToRight)
          result = partial_scan_left_to_right_bytes(text, work_array, table, d, start, size);
        else if constexpr (Multistring)
          result = partial_scan_right_to_left_multistring(text, work_array, table, d, start, size);
        else
          result = partial_scan_right_to_left_bytes(text, work_array, table, d, start, size);
      });
  return result;
}

template <bool LeftToRight, bool Multistring>
std::int32_t partial_scan_runs(const std::uint8_t *text, std::int32_t *work_array,
                               std::int32_t *table, std::int32_t k, std::int32_t d,
                               std::int64_t start, std::int64_t size, std::int32_t thread_count,
                               thread_slot *thread_slots) {
  const std::int64_t span =
      std::int64_t{thread_count} * (stage_pairs_per_thread - 16 * std::int64_t{thread_count});
  auto launch = [&](std::int64_t first, std::int64_t count) {
    if (count < run_region_threshold) {
      if constexpr (LeftToRight)
        d = partial_scan_left_to_right_bytes(text, work_array, table, d, first, count);
      else if constexpr (Multistring)
        d = partial_scan_right_to_left_multistring(text, work_array, table, d, first, count);
      else
        d = partial_scan_right_to_left_bytes(text, work_array, table, d, first, count);
    } else {
      d = partial_run_region<LeftToRight, Multistring>(
          text, work_array, table, k, d, first, count,
          run_team(thread_count, count), thread_slots);
    }
  };
  const std::int64_t end = start + size;
  if constexpr (LeftToRight) {
    std::int64_t i = start;
    while (i < end) {
      if (work_array[i] == 0) {
        ++i;
        continue;
      }
      const std::int64_t limit = std::min(end, i + span);
      std::int64_t j = i + 1;
      while (j < limit && work_array[j] != 0) ++j;
      launch(i, j - i);
      i = j;
    }
  } else {
    std::int64_t i = end - 1;
    while (i >= start) {
      if (work_array[i] == 0) {
        --i;
        continue;
      }
      const std::int64_t low = std::max(i - span, start - 1);
      std::int64_t j = i - 1;
      while (j > low && work_array[j] != 0) --j;
      launch(j + 1, i - j);
      i = j;
    }
  }
  return d;
}

}  // namespace

void partial_scan_stage_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                      std::int32_t k, std::int32_t *counters, scan_pair *pairs,
                                      std::int64_t start, std::int64_t size, thread_slot &slot) {
  partial_stage<false, false>(text, work_array, k, counters, pairs, start, size, slot);
}

std::int32_t partial_scan_team(const std::uint8_t *text, std::int32_t *work_array,
                               std::int32_t *table, std::int32_t k, std::int32_t d,
                               std::int64_t start, std::int64_t size, bool left_to_right,
                               bool multistring, std::int32_t thread_count,
                               thread_slot *thread_slots) {
  if (left_to_right)
    return partial_scan_runs<true, false>(text, work_array, table, k, d, start, size,
                                          thread_count, thread_slots);
  if (multistring)
    return partial_scan_runs<false, true>(text, work_array, table, k, d, start, size,
                                          thread_count, thread_slots);
  return partial_scan_runs<false, false>(text, work_array, table, k, d, start, size,
                                         thread_count, thread_slots);
}

#endif  // TRELVO_BASELINE

}  // namespace suffix_sort
