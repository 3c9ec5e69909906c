// Entries of the inverse transform: argument checks in their fixed order, the
// short-text shortcut, the sampled index range, then the inverse with tables
// of its own or of a context.
#include "bwt_inverse.h"
#include "contexts.h"
#include "parallel.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

// What the checks decided: run the inverse, or return `status` at once.
struct inverse_checks {
  bool run;
  sort_status status;
};

bool interval_valid(std::int32_t r, std::int32_t n) {
  return r == n || (r >= 2 && (r & (r - 1)) == 0);
}

// The shortcut for n <= 1 and the range of every sampled index, shared by
// all forms once their argument checks have passed.
inverse_checks samples_check(const uint8_t *bwt, uint8_t *output, int32_t n, int32_t r,
                             const int32_t *sampled_indexes) {
  if (n <= 1) {
    if (sampled_indexes[0] != n) return {false, SORT_ERR_ARGUMENT};
    if (n == 1) output[0] = bwt[0];
    return {false, SORT_OK};
  }
  const std::int64_t streams = (std::int64_t{n} - 1) / r + 1;
  for (std::int64_t j = 0; j < streams; ++j)
    if (sampled_indexes[j] < 1 || sampled_indexes[j] > n) return {false, SORT_ERR_ARGUMENT};
  return {true, SORT_OK};
}

inverse_checks plain_checks(const uint8_t *bwt, uint8_t *output, uint32_t *work_array, int32_t n,
                            int32_t r, const int32_t *sampled_indexes) {
  if (bwt == nullptr || output == nullptr || work_array == nullptr) return {false, SORT_ERR_ARGUMENT};
  if (n < 0) return {false, SORT_ERR_ARGUMENT};
  if (!interval_valid(r, n)) return {false, SORT_ERR_ARGUMENT};
  if (sampled_indexes == nullptr) return {false, SORT_ERR_ARGUMENT};
  return samples_check(bwt, output, n, r, sampled_indexes);
}

}  // namespace

extern "C" {

sort_status bwt_inverse_sampled(const uint8_t *bwt, uint8_t *output, uint32_t *work_array,
                                int32_t n, const int32_t *histogram, int32_t sample_interval,
                                const int32_t *sampled_indexes) {
  const inverse_checks checks =
      plain_checks(bwt, output, work_array, n, sample_interval, sampled_indexes);
  if (!checks.run) return checks.status;
  return bwt_inverse_standalone(bwt, output, work_array, n, histogram, sample_interval,
                                sampled_indexes, 1);
}

#ifndef TRELVO_BASELINE

sort_status bwt_inverse_sampled_ctx(const bwt_inverse_context *context, const uint8_t *bwt,
                                    uint8_t *output, uint32_t *work_array, int32_t n,
                                    const int32_t *histogram, int32_t sample_interval,
                                    const int32_t *sampled_indexes) {
  const inverse_checks checks =
      plain_checks(bwt, output, work_array, n, sample_interval, sampled_indexes);
  if (!checks.run) return checks.status;
  if (context == nullptr || context->bigram_starts == nullptr ||
      context->bigram_lookup == nullptr ||
      (context->thread_areas == nullptr && context->thread_count != 1))
    return SORT_ERR_MEMORY;
  bwt_inverse_with_tables(bwt, output, work_array, n, histogram, sample_interval, sampled_indexes,
                          context->bigram_starts, context->bigram_lookup, context->thread_areas,
                          static_cast<std::int32_t>(context->thread_count));
  return SORT_OK;
}

sort_status bwt_inverse_sampled_threads(const uint8_t *bwt, uint8_t *output,
                                        uint32_t *work_array, int32_t n,
                                        const int32_t *histogram, int32_t sample_interval,
                                        const int32_t *sampled_indexes, int32_t thread_count) {
  if (bwt == nullptr || output == nullptr || work_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0) return SORT_ERR_ARGUMENT;
  if (!interval_valid(sample_interval, n)) return SORT_ERR_ARGUMENT;
  if (sampled_indexes == nullptr) return SORT_ERR_ARGUMENT;
  if (thread_count < 0) return SORT_ERR_ARGUMENT;
  const inverse_checks checks = samples_check(bwt, output, n, sample_interval, sampled_indexes);
  if (!checks.run) return checks.status;
  return bwt_inverse_standalone(bwt, output, work_array, n, histogram, sample_interval,
                                sampled_indexes, resolve_thread_count(thread_count));
}

sort_status bwt_inverse(const uint8_t *bwt, uint8_t *output, uint32_t *work_array, int32_t n,
                        const int32_t *histogram, int32_t primary_index) {
  return bwt_inverse_sampled(bwt, output, work_array, n, histogram, n, &primary_index);
}

sort_status bwt_inverse_ctx(const bwt_inverse_context *context, const uint8_t *bwt,
                            uint8_t *output, uint32_t *work_array, int32_t n,
                            const int32_t *histogram, int32_t primary_index) {
  return bwt_inverse_sampled_ctx(context, bwt, output, work_array, n, histogram, n,
                                 &primary_index);
}

sort_status bwt_inverse_threads(const uint8_t *bwt, uint8_t *output, uint32_t *work_array,
                                int32_t n, const int32_t *histogram, int32_t primary_index,
                                int32_t thread_count) {
  return bwt_inverse_sampled_threads(bwt, output, work_array, n, histogram, n, &primary_index,
                                     thread_count);
}

#endif

}  // extern "C"
