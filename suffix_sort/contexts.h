// The records behind the two opaque contexts of the public header.
#pragma once

#include <cstdint>

#include "parallel.h"
#include "suffix_sort.h"

#ifndef TRELVO_BASELINE

// Tables of the forward entries: the byte bucket table and, for a context of
// two or more threads, its thread slots.
struct alignas(64) sort_context {
  std::int32_t *table;
  suffix_sort::thread_slot *thread_slots;  // null when thread_count is 1
  std::int64_t thread_count;
};

// Tables of the inverse entries, sized for any n.
struct alignas(64) bwt_inverse_context {
  std::uint32_t *bigram_starts;
  std::uint16_t *bigram_lookup;
  std::uint32_t *thread_areas;  // null when thread_count is 1
  std::int64_t thread_count;
};

#endif
