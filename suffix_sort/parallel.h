// Thread slots, stage buffers and the range split shared by every parallel
// region of the sorter. The build without the OpenMP runtime keeps only the
// types: every region there is a direct call of its one-thread worker.
#pragma once

#include <cstdint>

namespace suffix_sort {

// One per thread of a team; thread t of a region uses record t. The four
// 64-bit fields are results a thread writes before a barrier and the merging
// thread reads after it.
struct alignas(64) thread_slot {
  std::int64_t position;
  std::int64_t count;
  std::int64_t lms_count;
  std::int64_t last_lms;
  std::int32_t *counters;  // 1024 int32, 4096-byte aligned
  struct scan_pair *stage; // stage_pairs_per_thread pairs
};

// A staged entry: key is a bucket or symbol while staging and the target slot
// (negative: nothing written) after the merge; value what was read or what to
// write.
struct scan_pair {
  std::int32_t key;
  std::int32_t value;
};

inline constexpr std::int64_t counters_per_thread = 1024;
inline constexpr std::int64_t stage_pairs_per_thread = 24576;

}  // namespace suffix_sort
