// The byte driver with per-call tables, and the forward transform's output.
#include "forward_output.h"

#include "aligned_alloc.h"
#include "byte_driver.h"
#include "parallel.h"
#include "suffix_sort.h"

namespace suffix_sort {

std::int32_t induced_sort_bytes_standalone(const std::uint8_t *text, std::int32_t *work_array,
                                           std::int32_t n, std::int32_t sort_mode,
                                           std::int32_t sample_interval,
                                           std::int32_t *sampled_indexes, std::int32_t extra_space,
                                           std::int32_t *histogram, std::int32_t thread_count) {
  thread_slot *slots = nullptr;
#ifndef TRELVO_BASELINE
  if (thread_count >= 2) slots = thread_slots_create(thread_count);
#else
  thread_count = 1;
#endif
  auto *table = static_cast<std::int32_t *>(
      offset_aligned_alloc(byte_bucket_table_entries * sizeof(std::int32_t), table_alignment));
  std::int32_t result = SORT_ERR_MEMORY;
  if (table != nullptr && (slots != nullptr || thread_count == 1))
    result = induced_sort_bytes(text, work_array, n, table, sort_mode, sample_interval,
                                sampled_indexes, extra_space, histogram, thread_count, slots);
  offset_aligned_free(table);
#ifndef TRELVO_BASELINE
  thread_slots_free(slots);
#endif
  return result;
}

namespace {

// One thread's share of the extraction, eight entries per step.
void bytes_extract_range(std::uint8_t *output, const std::int32_t *work_array, std::int64_t lo,
                         std::int64_t hi) {
  std::int64_t k = lo;
  for (; k + 8 <= hi; k += 8) {
    output[k] = static_cast<std::uint8_t>(work_array[k]);
    output[k + 1] = static_cast<std::uint8_t>(work_array[k + 1]);
    output[k + 2] = static_cast<std::uint8_t>(work_array[k + 2]);
    output[k + 3] = static_cast<std::uint8_t>(work_array[k + 3]);
    output[k + 4] = static_cast<std::uint8_t>(work_array[k + 4]);
    output[k + 5] = static_cast<std::uint8_t>(work_array[k + 5]);
    output[k + 6] = static_cast<std::uint8_t>(work_array[k + 6]);
    output[k + 7] = static_cast<std::uint8_t>(work_array[k + 7]);
  }
  for (; k < hi; ++k) output[k] = static_cast<std::uint8_t>(work_array[k]);
}

}  // namespace

void bwt_bytes_extract(std::uint8_t *output, const std::int32_t *work_array, std::int64_t count,
                       std::int32_t team) {
  range_region(0, count, team, [&](std::int64_t lo, std::int64_t hi) {
    bytes_extract_range(output, work_array, lo, hi);
  });
}

void bwt_output_assemble(const std::uint8_t *text, std::uint8_t *output,
                         const std::int32_t *work_array, std::int32_t n, std::int32_t skipped,
                         std::int32_t thread_count) {
  output[0] = text[n - 1];
  const std::int64_t below = skipped, above = std::int64_t{n} - 1 - skipped;
  bwt_bytes_extract(output + 1, work_array, below, team_requested(thread_count, below));
  bwt_bytes_extract(output + 1 + skipped, work_array + 1 + skipped, above,
                    team_requested(thread_count, above));
}

}  // namespace suffix_sort
