// Thread-count resolution and the three blocks of the thread slots.
#include "parallel.h"

#include "aligned_alloc.h"

namespace suffix_sort {

std::int32_t resolve_thread_count(std::int32_t requested) {
#ifndef TRELVO_BASELINE
  std::int32_t count = requested == 0 ? runtime_max_threads() : requested;
  if (count < 1) count = 1;
  return count > max_thread_count ? max_thread_count : count;
#else
  (void)requested;
  return 1;
#endif
}

#ifndef TRELVO_BASELINE

thread_slot *thread_slots_create(std::int32_t thread_count) {
  const std::size_t count = static_cast<std::size_t>(thread_count);
  auto *slots =
      static_cast<thread_slot *>(offset_aligned_alloc(count * sizeof(thread_slot), table_alignment));
  auto *counters = static_cast<std::int32_t *>(
      offset_aligned_alloc(count * counters_per_thread * sizeof(std::int32_t), table_alignment));
  auto *stage = static_cast<scan_pair *>(
      offset_aligned_alloc(count * stage_pairs_per_thread * sizeof(scan_pair), table_alignment));
  if (slots == nullptr || counters == nullptr || stage == nullptr) {
    offset_aligned_free(stage);
    offset_aligned_free(counters);
    offset_aligned_free(slots);
    return nullptr;
  }
  for (std::size_t t = 0; t < count; ++t) {
    slots[t].counters = counters + t * counters_per_thread;
    slots[t].stage = stage + t * stage_pairs_per_thread;
  }
  return slots;
}

void thread_slots_free(thread_slot *slots) {
  if (slots == nullptr) return;
  offset_aligned_free(slots[0].stage);
  offset_aligned_free(slots[0].counters);
  offset_aligned_free(slots);
}

#endif

}  // namespace suffix_sort
