// Naming of the sorted LMS suffixes, gathering of the reduced string and the
// map back of its suffix array.
#include "lms_naming.h"

#include <algorithm>
#include <cstring>

#include "byte_phases.h"

namespace suffix_sort {

std::int32_t lms_renumber(std::int32_t *work_array, std::int32_t m, std::int32_t first_name,
                          std::int64_t start, std::int64_t size) {
  std::int32_t *slots = work_array + m;
  std::uint32_t name = static_cast<std::uint32_t>(first_name);
  const std::int64_t end = start + size;

  auto step = [&](std::int64_t i) {
    const std::int32_t e = work_array[i];
    slots[(e & position_mask) >> 1] = static_cast<std::int32_t>(name | 0x80000000u);
    name += e < 0;
  };

  std::int64_t i = start;
  for (; i < end - (prefetch_entries + 3); i += 4) {
    prefetch_read(work_array, i + prefetch_entries);
    for (std::int64_t u = 0; u < 4; ++u)
      prefetch_write(slots, (work_array[i + prefetch_text_entries + u] & position_mask) >> 1);
    step(i);
    step(i + 1);
    step(i + 2);
    step(i + 3);
  }
  for (; i < end; ++i) step(i);
  return static_cast<std::int32_t>(name);
}

std::int64_t lms_names_gather(std::int32_t *work_array, std::int32_t m, std::int64_t top,
                              std::int64_t start, std::int64_t size) {
  // The write index never falls below the read index, so the compaction
  // works in place; every slot is read before anything is written over it.
  std::int64_t w = top - 1;
  const std::int64_t low = std::int64_t{m} + start;
  std::int64_t i = low + size - 1;
  for (; i >= low + 3; i -= 4) {
    const std::int32_t s0 = work_array[i];
    work_array[w] = s0 & position_mask;
    w -= s0 < 0;
    const std::int32_t s1 = work_array[i - 1];
    work_array[w] = s1 & position_mask;
    w -= s1 < 0;
    const std::int32_t s2 = work_array[i - 2];
    work_array[w] = s2 & position_mask;
    w -= s2 < 0;
    const std::int32_t s3 = work_array[i - 3];
    work_array[w] = s3 & position_mask;
    w -= s3 < 0;
  }
  for (; i >= low; --i) {
    const std::int32_t s = work_array[i];
    work_array[w] = s & position_mask;
    w -= s < 0;
  }
  return top - 1 - w;
}

namespace {

// Count, then prefix: each share's first name is the number of marked
// entries in the shares before it.
std::int32_t lms_renumber_team(std::int32_t *work_array, std::int32_t m, std::int32_t team,
                               thread_slot *thread_slots) {
  return static_cast<std::int32_t>(count_then_prefix(
      m, team, thread_slots,
      [&](std::int64_t lo, std::int64_t hi) { return marked_entries(work_array, lo, hi); },
      [&](std::int64_t lo, std::int64_t hi, std::int64_t before) {
        return lms_renumber(work_array, m, static_cast<std::int32_t>(before), lo, hi - lo);
      }));
}

void lms_names_gather_team(std::int32_t *work_array, std::int32_t m, std::int64_t top,
                           std::int64_t slot_count, std::int32_t team, thread_slot *thread_slots) {
#ifndef TRELVO_BASELINE
  if (team > 1) {
    // Gather, then move: every thread but the last compacts into the top of
    // its own share; thread 0 then moves the pieces up, from the last but
    // one to the first, to end just below the piece placed before.
#pragma omp parallel num_threads(team)
    {
      const int t = thread_number(), threads = team_size();
      const share_range r = range_share(0, slot_count, t, threads);
      const std::int64_t piece_top = t == threads - 1 ? top : m + r.end;
      const std::int64_t count =
          lms_names_gather(work_array, m, piece_top, r.begin, r.end - r.begin);
      thread_slots[t].count = count;
      thread_slots[t].position = piece_top - count;
      team_barrier();
      if (t == 0)
        pieces_stack(
            work_array, top, threads,
            [&](int u) { return thread_slots[u].position + thread_slots[u].count; },
            [&](int u) { return thread_slots[u].count; });
    }
    return;
  }
#else
  (void)team;
  (void)thread_slots;
#endif
  lms_names_gather(work_array, m, top, 0, slot_count);
}

}  // namespace

std::int32_t lms_renumber_and_gather(std::int32_t *work_array, std::int32_t n, std::int32_t m,
                                     std::int32_t fs, std::int32_t thread_count,
                                     thread_slot *thread_slots) {
  const std::int64_t slot_count = n >> 1;
  const bool slots_given = thread_slots != nullptr;
  std::fill_n(work_array + m, slot_count, 0);
  const std::int32_t names = lms_renumber_team(
      work_array, m, slots_given ? team_requested(thread_count, m) : 1, thread_slots);
  if (names < m) {
    lms_names_gather_team(work_array, m, std::int64_t{n} + fs, slot_count,
                          slots_given ? team_requested(thread_count, slot_count) : 1,
                          thread_slots);
  } else {
    for (std::int32_t i = 0; i < m; ++i) work_array[i] &= position_mask;
  }
  return names;
}

void lms_map_back_worker(std::int32_t *work_array, std::int32_t n, std::int32_t m,
                         std::int64_t start, std::int64_t size) {
  const std::int32_t *positions = work_array + (n - m);
  const std::int64_t end = start + size;
  std::int64_t i = start;
  // Entries of [0, m) are read ahead only while they still hold indexes.
  for (; i < end - (prefetch_entries + 3); i += 4) {
    prefetch_read(work_array, i + prefetch_entries);
    for (std::int64_t u = 0; u < 4; ++u)
      prefetch_read(positions, work_array[i + prefetch_text_entries + u]);
    work_array[i] = positions[work_array[i]];
    work_array[i + 1] = positions[work_array[i + 1]];
    work_array[i + 2] = positions[work_array[i + 2]];
    work_array[i + 3] = positions[work_array[i + 3]];
  }
  for (; i < end; ++i) work_array[i] = positions[work_array[i]];
}

void lms_map_back(std::int32_t *work_array, std::int32_t n, std::int32_t m, std::int32_t team) {
  range_region(0, m, team, [&](std::int64_t lo, std::int64_t hi) {
    lms_map_back_worker(work_array, n, m, lo, hi - lo);
  });
}

}  // namespace suffix_sort
