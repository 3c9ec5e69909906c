// Induced sorting of byte texts.
#pragma once

#include <cstdint>

#include "parallel.h"

namespace suffix_sort {

inline constexpr std::int32_t byte_bucket_table_entries = 2048;

// Sorts the suffixes of text[0 .. n), n >= 2, in work_array (n + extra_space
// entries). sort_mode: 0 suffix array, 1 transform, 2 multistring (3 as 2).
// `table` holds byte_bucket_table_entries int32. Returns 0, the position of
// suffix 0 (transform without samples), SORT_ERR_ARGUMENT for a bad
// multistring text, or SORT_ERR_MEMORY when the recursion fails.
std::int32_t induced_sort_bytes(const std::uint8_t *text, std::int32_t *work_array, std::int32_t n,
                                std::int32_t *table, std::int32_t sort_mode,
                                std::int32_t sample_interval, std::int32_t *sampled_indexes,
                                std::int32_t extra_space, std::int32_t *histogram,
                                std::int32_t thread_count, thread_slot *thread_slots);

}  // namespace suffix_sort
