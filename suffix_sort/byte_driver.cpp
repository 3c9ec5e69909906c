// Induced sorting of byte texts: classify and collect the LMS positions, sort
// them by LMS substring with two partial scans, name them, recurse on the
// reduced string when names repeat, map back, place the sorted LMS suffixes
// at their bucket ends and finish with the final scans of the mode.
//
// Nothing is allocated here: the caller's table, the work array and its free
// space hold everything, and the reduced problem is solved in the work array.
#include "byte_driver.h"

#include <algorithm>
#include <cstring>

#include "byte_phases.h"
#include "int_driver.h"
#include "lms_naming.h"
#include "suffix_sort.h"

namespace suffix_sort {

namespace {

// Takes positions 0 .. f out of the class counts, so that they cover the
// positions after the first LMS position f only. f is S-type; the types
// before it are computed from the right as in the collection.
void class_counts_trim(const std::uint8_t *text, std::int32_t *class_counts, std::int32_t f) {
  std::int32_t right = text[f];
  std::int32_t right_type = 0;
  for (std::int32_t i = f - 1; i >= 0; --i) {
    const std::int32_t c = text[i];
    const std::int32_t type = c > right - right_type;
    --class_counts[4 * right + 2 * right_type + type];
    right = c;
    right_type = type;
  }
  --class_counts[4 * right + 2 * right_type];
}

// Puts the m sorted LMS suffixes, work_array[0, m), at the ends of their
// buckets and empties every other slot. Entry 2c + 1 of the table holds the
// number of LMS suffixes whose byte is below c. Byte 255 starts no LMS
// suffix: an S-type byte is smaller than a byte after it.
void lms_place_at_bucket_ends(std::int32_t *work_array, std::int32_t n, std::int32_t m,
                              const std::int32_t *table, const std::int32_t *ends) {
  std::int64_t j = n;
  std::int64_t q = m;
  for (std::int32_t c = 254; c >= 0; --c) {
    const std::int64_t l = std::int64_t{table[2 * c + 3]} - table[2 * c + 1];
    if (l <= 0) continue;
    const std::int64_t e = ends[c];
    std::fill(work_array + e, work_array + j, 0);
    j = e - l;
    q -= l;
    std::memmove(work_array + j, work_array + q, static_cast<std::size_t>(l) * sizeof(std::int32_t));
  }
  std::fill(work_array, work_array + j, 0);
}

}  // namespace

std::int32_t induced_sort_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                                std::int32_t *table, std::int32_t sort_mode,
                                std::int32_t sample_interval, std::int32_t *sampled_indexes,
                                std::int32_t extra_space, std::int32_t *histogram,
                                std::int32_t thread_count, thread_slot *thread_slots) {
  const bool multistring = (sort_mode & sort_mode_multistring) != 0;
  const std::int32_t fs = std::min(extra_space, INT32_MAX - n);
  std::int32_t *class_counts = table + class_counts_offset;
  std::int32_t *left_bounds = table + left_bounds_offset;
  std::int32_t *trackers = table + name_trackers_offset;
  std::int32_t *starts = table + bucket_starts_offset;
  std::int32_t *ends = table + bucket_ends_offset;

  // Types, class counts and the LMS positions at the end of the array.
  // The collection, the radix sort and the second gathering share per-thread
  // results, so they run on the same team.
  std::int32_t collection_team =
      thread_slots != nullptr ? team_requested_planned(thread_count, n) : 1;
  const std::int32_t m =
      lms_collect_bytes(text, work_array, n, table, collection_team, thread_slots);

  // Bucket bounds and the histogram.
  std::int32_t k = 0;
  {
    std::int32_t s = 0;
    for (std::int32_t c = 0; c < 256; ++c) {
      const std::int32_t total = class_counts[4 * c] + class_counts[4 * c + 1] +
                                 class_counts[4 * c + 2] + class_counts[4 * c + 3];
      starts[c] = s;
      if (histogram != nullptr) histogram[c] = total;
      s += total;
      ends[c] = s;
      if (total > 0) k = c + 1;
    }
  }

  // Every zero-terminated string must be non-empty: each zero byte but the
  // last is then an LMS position and the last one is L after L.
  if (multistring && (class_counts[class_s_after_s] != 0 || class_counts[class_l_after_s] != 0 ||
                      class_counts[class_l_after_l] != 1))
    return SORT_ERR_ARGUMENT;

  if (m > 0) {
    // Only the positions after the first LMS position take part in the
    // partial sorting.
    const std::int32_t f = work_array[n - m];
    class_counts_trim(text, class_counts, f);

    // Left part: per byte, the LMS positions and the L-type positions
    // preceded by L-type.
    std::int32_t left_size = 0;
    for (std::int32_t c = 0; c < 256; ++c) {
      left_bounds[2 * c + 1] = left_size;
      left_size += class_counts[4 * c + class_lms] + class_counts[4 * c + class_l_after_l];
      left_bounds[2 * c] = left_size;
    }

    // Radix sort of the LMS positions after f into the ends of their left
    // regions. In multistring mode byte 0's region keeps its last slot for
    // the text's last position.
    if (multistring) --left_bounds[0];
    const bool cleared = thread_count > 1 && n >= parallel_threshold;
    if (cleared) std::fill(work_array, work_array + (n - m), 0);
    lms_bucket_sort_bytes(text, work_array, n, m, table,
                          m >= parallel_threshold ? collection_team : 1, thread_slots);
    if (cleared) std::fill(work_array + (n - m), work_array + n, 0);

    // 8. f counts again among the LMS positions.
    ++class_counts[4 * text[f] + class_lms];

    // Partial-scan bounds. The pair 2c, 2c + 1 is written after byte c's
    // four counts were read. Entry left_size lies in neither part.
    {
      std::int32_t right = left_size + 1;
      std::int32_t lms = 0;
      for (std::int32_t c = 0; c < 256; ++c) {
        left_bounds[2 * c] = right;
        right += class_counts[4 * c + class_s_after_s] + class_counts[4 * c + class_l_after_s];
        lms += class_counts[4 * c + class_lms];
        table[2 * c] = right;
        table[2 * c + 1] = lms;
      }
      std::fill(trackers, trackers + 512, 0);
    }

    // Every LMS position of a zero byte after f ends a string of its own:
    // mark each, so that each opens a group.
    if (multistring) {
      left_bounds[1] = left_bounds[3] - 1;
      suffix_markers_flip(work_array, left_bounds[1], thread_count);
    }

    // The scans start from the last suffix, marked, d = 1.
    {
      const std::int32_t c = text[n - 1];
      const std::int32_t v = 2 * c + (text[n - 2] >= c);
      work_array[left_bounds[v]++] = (n - 1) | suffix_marker;
      trackers[v] = 1;
    }
    std::int32_t d = 1;

    // The partial scans; on a team only over a cleared array.
    const std::int64_t right_start = std::int64_t{left_size} + 1;
    const std::int64_t right_size = std::int64_t{n} - f - right_start;
    [[maybe_unused]] const bool team_scans = cleared && thread_slots != nullptr;
    auto left_to_right = [&] {
#ifndef TRELVO_BASELINE
      if (team_scans && left_size >= parallel_threshold)
        return partial_scan_team(text, work_array, table, k, d, 0, left_size, true, false,
                                 thread_count, thread_slots);
#endif
      return partial_scan_left_to_right_bytes(text, work_array, table, d, 0, left_size);
    };
    auto right_to_left = [&] {
#ifndef TRELVO_BASELINE
      if (team_scans && right_size >= parallel_threshold)
        return partial_scan_team(text, work_array, table, k, d, right_start, right_size, false,
                                 multistring, thread_count, thread_slots);
#endif
      return multistring ? partial_scan_right_to_left_multistring(text, work_array, table, d,
                                                                  right_start, right_size)
                         : partial_scan_right_to_left_bytes(text, work_array, table, d,
                                                            right_start, right_size);
    };
    d = left_to_right();
    partial_markers_shift(work_array, table, n, thread_count);
    d = right_to_left();
    if (multistring) {
      // The LMS positions of zero bytes stayed where the radix sort put
      // them; f joins them at the front when its byte is 0.
      const std::int32_t e = table[3];
      if (text[f] == 0) {
        std::memmove(work_array + 1, work_array,
                     static_cast<std::size_t>(e - 1) * sizeof(std::int32_t));
        work_array[0] = f | suffix_marker;
      }
      table[1] = 0;
    }

    // Names; the reduced problem when they repeat.
    const std::int32_t names =
        lms_renumber_and_gather(work_array, n, m, fs, thread_count, thread_slots);
    if (names < m) {
      const std::int32_t status =
          induced_sort_int32(work_array + (std::int64_t{n} + fs - m), work_array, m, names,
                             fs + n - 2 * m, thread_count, thread_slots);
      if (status != 0) return SORT_ERR_MEMORY;
      lms_gather_bytes(text, work_array, n, collection_team, thread_slots);
      lms_map_back(work_array, n, m, team_requested(thread_count, m));
    }

    // The sorted LMS suffixes at the ends of their buckets; in
    // multistring mode bucket 0's last slot stays free for the last suffix.
    if (multistring) --ends[0];
    lms_place_at_bucket_ends(work_array, n, m, table, ends);
    if (multistring) {
      starts[0] = ends[0];
      ++ends[0];
    }
  } else {
    // No LMS position: the final scans alone sort the text.
    std::fill(work_array, work_array + n, 0);
    if (multistring) starts[0] = ends[0] - 1;
  }

  // Final induction.
  return final_induction_bytes(text, work_array, n, table, k, sort_mode, sample_interval,
                               sampled_indexes, thread_count, thread_slots);
}

}  // namespace suffix_sort
