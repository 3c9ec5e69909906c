// Byte alphabet: the final scans on a team of threads. The driver walks the
// scan range, skips empty slots and cuts the filled stretches into runs; a
// long run goes to a region in which every thread stages its share (rewrites
// its slots as the plain scan does and records each induced suffix as a
// pair of its byte and the entry to place), thread 0 turns the per-thread
// counts per byte into each thread's own write positions, and every thread
// writes its pairs. Every slot a run fills lies outside the run (all of its
// slots are filled, and each slot is filled once), so the shares never
// depend on each other and the result is the plain scan's.
//
// These stage and commit steps are the byte alphabet's own: the integer
// alphabet's chunk scans stage and commit differently.
#include <algorithm>
#include <bit>

#include "byte_phases.h"

namespace suffix_sort {

#ifndef TRELVO_BASELINE

namespace {

inline std::int32_t marker_if(bool condition) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(condition) << 31);
}

inline std::int32_t preceding_byte(const std::uint8_t *text, std::int32_t p) {
  return text[p - (p > 0)];
}

enum class final_form { sa, multistring, bwt, sampled };

// Shared record of one run region.
struct final_run {
  const std::uint8_t *text;
  std::int32_t *work_array;
  std::int32_t *buckets;  // heads (left to right) or ends (right to left)
  std::int32_t *sampled_indexes;
  std::int32_t interval_mask;
  int interval_shift;
  std::int32_t k;
  thread_slot *slots;
};

}  // namespace

// ------------------------------------------------------ stage and commit

std::int64_t final_chunk_stage_sa_right_to_left(const std::uint8_t *text, std::int32_t *work_array,
                                                std::int32_t k, std::int32_t *counters,
                                                scan_pair *pairs, std::int64_t first,
                                                std::int64_t count) {
  std::fill_n(counters, k, 0);
  std::int64_t staged = 0;
  for (std::int64_t i = first + count - 1; i >= first; --i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      ++counters[c];
      pairs[staged++] = {c, p | marker_if(c < preceding_byte(text, p))};
    }
  }
  return staged;
}

std::int64_t final_chunk_stage_bwt_left_to_right(const std::uint8_t *text,
                                                 std::int32_t *work_array, std::int32_t k,
                                                 std::int32_t *counters, scan_pair *pairs,
                                                 std::int64_t first, std::int64_t count) {
  std::fill_n(counters, k, 0);
  std::int64_t staged = 0;
  for (std::int64_t i = first; i < first + count; ++i) {
    const std::int32_t s = work_array[i];
    work_array[i] = s & position_mask;
    if (s > 0) {
      const std::int32_t p = s - 1;
      const std::int32_t c = text[p];
      work_array[i] = c | suffix_marker;
      ++counters[c];
      pairs[staged++] = {c, p | marker_if(preceding_byte(text, p) < c)};
    }
  }
  return staged;
}

void final_chunk_commit_left_to_right(std::int32_t *work_array, std::int32_t *starts,
                                      const scan_pair *pairs, std::int64_t count) {
  for (std::int64_t u = 0; u < count; ++u) work_array[starts[pairs[u].key]++] = pairs[u].value;
}

void final_chunk_commit_right_to_left(std::int32_t *work_array, std::int32_t *starts,
                                      const scan_pair *pairs, std::int64_t count) {
  for (std::int64_t u = 0; u < count; ++u) work_array[--starts[pairs[u].key]] = pairs[u].value;
}

namespace {

// Stage of the forms that stage inside the region: suffix-array left to
// right, transform and sampled right to left (two pairs per suffix, the
// second carrying its position).
template <final_form Form, bool LeftToRight>
std::int64_t final_chunk_stage(const final_run &run, std::int32_t *counters, scan_pair *pairs,
                               std::int64_t first, std::int64_t count) {
  const std::uint8_t *text = run.text;
  std::int32_t *work_array = run.work_array;
  if constexpr (LeftToRight && Form != final_form::sa && Form != final_form::multistring) {
    return final_chunk_stage_bwt_left_to_right(text, work_array, run.k, counters, pairs, first,
                                               count);
  } else if constexpr (!LeftToRight && (Form == final_form::sa || Form == final_form::multistring)) {
    return final_chunk_stage_sa_right_to_left(text, work_array, run.k, counters, pairs, first,
                                              count);
  } else {
    std::fill_n(counters, run.k, 0);
    std::int64_t staged = 0;
    auto step = [&](std::int64_t i) {
      const std::int32_t s = work_array[i];
      if constexpr (LeftToRight) {
        work_array[i] = s ^ suffix_marker;
      } else {
        work_array[i] = s & position_mask;
      }
      if (s > 0) {
        const std::int32_t p = s - 1;
        const std::int32_t c = text[p];
        const std::int32_t q = preceding_byte(text, p);
        ++counters[c];
        if constexpr (LeftToRight) {
          pairs[staged++] = {c, p | marker_if(q < c)};
        } else {
          work_array[i] = c;
          pairs[staged++] = {c, c < q ? (q | suffix_marker) : p};
          if constexpr (Form == final_form::sampled) pairs[staged++].value = p;
        }
      }
    };
    if constexpr (LeftToRight) {
      for (std::int64_t i = first; i < first + count; ++i) step(i);
    } else {
      for (std::int64_t i = first + count - 1; i >= first; --i) step(i);
    }
    return staged;
  }
}

template <final_form Form, bool LeftToRight>
void final_chunk_commit(const final_run &run, std::int32_t *starts, const scan_pair *pairs,
                        std::int64_t count) {
  std::int32_t *work_array = run.work_array;
  if constexpr (Form == final_form::sampled) {
    if constexpr (LeftToRight) {
      for (std::int64_t u = 0; u < count; ++u) {
        const std::int32_t slot = starts[pairs[u].key]++;
        const std::int32_t value = pairs[u].value;
        work_array[slot] = value;
        if ((value & run.interval_mask) == 0)
          run.sampled_indexes[(value & position_mask) >> run.interval_shift] = slot + 1;
      }
    } else {
      for (std::int64_t u = 0; u < count; u += 2) {
        const std::int32_t slot = --starts[pairs[u].key];
        work_array[slot] = pairs[u].value;
        const std::int32_t p = pairs[u + 1].value;
        if ((p & run.interval_mask) == 0) run.sampled_indexes[p >> run.interval_shift] = slot + 1;
      }
    }
  } else if constexpr (Form == final_form::multistring && !LeftToRight) {
    // Suffixes that begin with a zero byte were counted, so bucket 0's end
    // moved for them, but they are never placed.
    for (std::int64_t u = 0; u < count; ++u) {
      const std::int32_t c = pairs[u].key;
      const std::int32_t slot = --starts[c];
      if (c != 0) work_array[slot] = pairs[u].value;
    }
  } else if constexpr (LeftToRight) {
    final_chunk_commit_left_to_right(work_array, starts, pairs, count);
  } else {
    final_chunk_commit_right_to_left(work_array, starts, pairs, count);
  }
}

// The plain scan of a form over [first, first + count); for the transform
// right to left, the lowest slot read as 0 or -1.
template <final_form Form, bool LeftToRight>
std::int64_t final_plain_scan(const final_run &run, std::int64_t first, std::int64_t count) {
  const std::uint8_t *text = run.text;
  std::int32_t *wa = run.work_array;
  std::int32_t *b = run.buckets;
  if constexpr (LeftToRight) {
    if constexpr (Form == final_form::sa || Form == final_form::multistring)
      final_scan_sa_left_to_right(text, wa, b, first, count);
    else if constexpr (Form == final_form::bwt)
      final_scan_bwt_left_to_right(text, wa, b, first, count);
    else
      final_scan_sampled_left_to_right(text, wa, b, first, count, run.interval_mask,
                                       run.sampled_indexes);
  } else {
    if constexpr (Form == final_form::sa)
      final_scan_sa_right_to_left(text, wa, b, first, count);
    else if constexpr (Form == final_form::multistring)
      final_scan_multistring_right_to_left(text, wa, b, first, count);
    else if constexpr (Form == final_form::bwt)
      return final_scan_bwt_right_to_left(text, wa, b, first, count);
    else
      final_scan_sampled_right_to_left(text, wa, b, first, count, run.interval_mask,
                                       run.sampled_indexes);
  }
  return -1;
}

// One run [first, first + count), every slot filled, on `team` threads.
// One barrier: after it every thread derives its own write positions from
// the bucket heads or ends, which it copied before the barrier, and from the
// counts of the threads whose pairs come before its own; the last of them
// in scan order also leaves the heads or ends for the next run, which no
// thread reads after the barrier.
template <final_form Form, bool LeftToRight>
void final_run_region(const final_run &run, std::int64_t first, std::int64_t count,
                      std::int32_t team) {
  planned_region(
      team,
      [&](int t, int threads) {
        thread_slot &slot = run.slots[t];
        const share_range share = range_share(first, count, t, threads);
        std::int32_t starts[256];
        std::copy_n(run.buckets, run.k, starts);
        slot.count = final_chunk_stage<Form, LeftToRight>(run, slot.counters, slot.stage,
                                                          share.begin, share.end - share.begin);
        team_barrier();
        // Per byte, the pairs of lower shares take the slots the plain scan
        // fills first: ascending heads left to right, descending ends right
        // to left with the highest share first.
        const int before_begin = LeftToRight ? 0 : t + 1;
        const int before_end = LeftToRight ? t : threads;
        for (int u = before_begin; u < before_end; ++u) {
          const std::int32_t *counters = run.slots[u].counters;
          for (std::int32_t c = 0; c < run.k; ++c)
            starts[c] += LeftToRight ? counters[c] : -counters[c];
        }
        if (t == (LeftToRight ? threads - 1 : 0)) {
          for (std::int32_t c = 0; c < run.k; ++c)
            run.buckets[c] = starts[c] + (LeftToRight ? slot.counters[c] : -slot.counters[c]);
        }
        final_chunk_commit<Form, LeftToRight>(run, starts, slot.stage, slot.count);
      },
      [&] { final_plain_scan<Form, LeftToRight>(run, first, count); });
}

// The scan of [0, n) (right to left: down to floor + 1) run by run. Returns,
// for the transform right to left, the lowest slot found empty, or -1.
template <final_form Form, bool LeftToRight>
std::int64_t final_scan_runs(const final_run &run, std::int64_t n, std::int64_t floor,
                             std::int32_t thread_count) {
  std::int32_t *wa = run.work_array;
  const std::int64_t cap = Form == final_form::sampled && !LeftToRight
                               ? run_cap_two_pairs(thread_count)
                               : run_cap(thread_count);
  auto launch = [&](std::int64_t first, std::int64_t count) {
    if (count < run_region_threshold) {
      final_plain_scan<Form, LeftToRight>(run, first, count);
    } else {
      final_run_region<Form, LeftToRight>(
          run, first, count,
          run_team(thread_count, count, Form == final_form::sampled && !LeftToRight ? 2 : 1));
    }
  };
  std::int64_t empty_row = -1;
  if constexpr (LeftToRight) {
    std::int64_t i = 0;
    while (i < n) {
      if (wa[i] == 0) {
        ++i;
        continue;
      }
      const std::int64_t limit = std::min(n, i + cap);
      std::int64_t j = i + 1;
      while (j < limit && wa[j] != 0) ++j;
      launch(i, j - i);
      i = j;  // slot j is read afresh: the run may have filled it
    }
  } else {
    std::int64_t i = n - 1;
    while (i > floor) {
      if (wa[i] == 0) {
        empty_row = i;
        --i;
        continue;
      }
      const std::int64_t low = std::max(i - cap, floor);
      std::int64_t j = i - 1;
      while (j > low && wa[j] != 0) --j;
      launch(j + 1, i - j);
      i = j;
    }
  }
  return empty_row;
}

}  // namespace

// ----------------------------------------------------------- the driver

std::int64_t final_scan_team(const std::uint8_t *text, std::int32_t *work_array, std::int64_t n,
                             std::int32_t *buckets, std::int32_t k, std::int32_t sort_mode,
                             bool left_to_right, std::int64_t floor, std::int32_t interval_mask,
                             std::int32_t *sampled_indexes, std::int32_t thread_count,
                             thread_slot *thread_slots) {
  const final_run run{text,
                      work_array,
                      buckets,
                      sampled_indexes,
                      interval_mask,
                      std::countr_zero(static_cast<std::uint32_t>(interval_mask) + 1),
                      k,
                      thread_slots};
  const bool multistring = (sort_mode & sort_mode_multistring) != 0;
  const bool transform = !multistring && (sort_mode & sort_mode_transform) != 0;
  const bool sampled = transform && sampled_indexes != nullptr;
  if (left_to_right) {
    if (!transform) return final_scan_runs<final_form::sa, true>(run, n, floor, thread_count);
    if (sampled) return final_scan_runs<final_form::sampled, true>(run, n, floor, thread_count);
    return final_scan_runs<final_form::bwt, true>(run, n, floor, thread_count);
  }
  if (multistring)
    return final_scan_runs<final_form::multistring, false>(run, n, floor, thread_count);
  if (!transform) return final_scan_runs<final_form::sa, false>(run, n, floor, thread_count);
  if (sampled) return final_scan_runs<final_form::sampled, false>(run, n, floor, thread_count);
  return final_scan_runs<final_form::bwt, false>(run, n, floor, thread_count);
}

#endif  // TRELVO_BASELINE

}  // namespace suffix_sort
