// Running the byte driver with tables of its own, and turning its work array
// into the forward transform's output.
#pragma once

#include <cstdint>

namespace suffix_sort {

// induced_sort_bytes with a byte bucket table (and, for thread_count >= 2,
// thread slots) obtained for this call and released before return. Returns
// the driver's result, or SORT_ERR_MEMORY when a block cannot be obtained.
std::int32_t induced_sort_bytes_standalone(const std::uint8_t *text, std::int32_t *work_array,
                                           std::int32_t n, std::int32_t sort_mode,
                                           std::int32_t sample_interval,
                                           std::int32_t *sampled_indexes, std::int32_t extra_space,
                                           std::int32_t *histogram, std::int32_t thread_count);

// output[k] = low byte of work_array[k] for k in [0, count), by a team of
// `team` threads (1: the caller alone).
void bwt_bytes_extract(std::uint8_t *output, const std::int32_t *work_array, std::int64_t count,
                       std::int32_t team);

// Output of the forward transform once the driver has left the row bytes in
// work_array: output[0] = text[n - 1], then every entry but the primary
// row's (0-based position `skipped`) in row order. Copies of at least
// parallel_threshold entries use thread_count threads.
void bwt_output_assemble(const std::uint8_t *text, std::uint8_t *output,
                         const std::int32_t *work_array, std::int32_t n, std::int32_t skipped,
                         std::int32_t thread_count);

}  // namespace suffix_sort
