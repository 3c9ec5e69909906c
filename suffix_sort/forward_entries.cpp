// Entries of the suffix arrays and of the forward transform: argument checks
// in their fixed order, the short-text shortcuts, the tables, the driver and
// the output.
#include <cstring>

#include "byte_driver.h"
#include "contexts.h"
#include "forward_output.h"
#include "int_driver.h"
#include "parallel.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

constexpr std::int32_t mode_suffix_array = 0;
constexpr std::int32_t mode_transform = 1;
constexpr std::int32_t mode_multistring = 2;

// Texts shorter than two bytes are settled without a driver: the histogram
// is zeroed and, for one byte, counts it; the one-entry result is written.
void short_text_histogram(const std::uint8_t *text, std::int32_t n, std::int32_t *histogram) {
  if (histogram == nullptr) return;
  std::memset(histogram, 0, 256 * sizeof(std::int32_t));
  if (n == 1) ++histogram[text[0]];
}

[[maybe_unused]] sort_status short_suffix_array(const std::uint8_t *text, std::int32_t n,
                                                std::int32_t *suffix_array,
                                                std::int32_t *histogram) {
  short_text_histogram(text, n, histogram);
  if (n == 1) suffix_array[0] = 0;
  return SORT_OK;
}

// The plain transforms return n (0 or 1), their primary index.
sort_status short_transform(const std::uint8_t *text, std::int32_t n, std::uint8_t *output,
                            std::int32_t *histogram) {
  short_text_histogram(text, n, histogram);
  if (n == 1) output[0] = text[0];
  return n;
}

[[maybe_unused]] sort_status short_sampled_transform(const std::uint8_t *text, std::int32_t n,
                                                     std::uint8_t *output,
                                                     std::int32_t *histogram,
                                                     std::int32_t *sampled_indexes) {
  short_transform(text, n, output, histogram);
  sampled_indexes[0] = n;
  return SORT_OK;
}

[[maybe_unused]] bool sample_interval_valid(std::int32_t r) {
  return r >= 2 && (r & (r - 1)) == 0;
}

// Forward transform output from the driver's result: the 0-based position
// of suffix 0 (transform) or 0 after filling the samples (sampled
// transform).
sort_status transform_finish(const std::uint8_t *text, std::uint8_t *output,
                             const std::int32_t *work_array, std::int32_t n, std::int32_t result,
                             std::int32_t thread_count) {
  if (result < 0) return result;
  bwt_output_assemble(text, output, work_array, n, result, thread_count);
  return result + 1;
}

[[maybe_unused]] sort_status sampled_finish(const std::uint8_t *text, std::uint8_t *output,
                                            const std::int32_t *work_array, std::int32_t n,
                                            const std::int32_t *sampled_indexes,
                                            std::int32_t result, std::int32_t thread_count) {
  if (result < 0) return result;
  bwt_output_assemble(text, output, work_array, n, sampled_indexes[0] - 1, thread_count);
  return SORT_OK;
}

#ifndef TRELVO_BASELINE

bool context_ready(const sort_context *context) {
  return context->table != nullptr &&
         (context->thread_slots != nullptr || context->thread_count == 1);
}

std::int32_t context_sort(const sort_context *context, const std::uint8_t *text,
                          std::int32_t *work_array, std::int32_t n, std::int32_t sort_mode,
                          std::int32_t sample_interval, std::int32_t *sampled_indexes,
                          std::int32_t extra_space, std::int32_t *histogram) {
  return induced_sort_bytes(text, work_array, n, context->table, sort_mode, sample_interval,
                            sampled_indexes, extra_space, histogram,
                            static_cast<std::int32_t>(context->thread_count),
                            context->thread_slots);
}

#endif

}  // namespace

extern "C" {

sort_status bwt_forward(const uint8_t *text, uint8_t *output, int32_t *work_array, int32_t n,
                        int32_t extra_space, int32_t *histogram) {
  if (text == nullptr || output == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (work_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_transform(text, n, output, histogram);
  const std::int32_t result = induced_sort_bytes_standalone(
      text, work_array, n, mode_transform, 0, nullptr, extra_space, histogram, 1);
  return transform_finish(text, output, work_array, n, result, 1);
}

#ifndef TRELVO_BASELINE

sort_status suffix_array_bytes(const uint8_t *text, int32_t *suffix_array, int32_t n,
                               int32_t extra_space, int32_t *histogram) {
  if (text == nullptr) return SORT_ERR_ARGUMENT;
  if (suffix_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_suffix_array(text, n, suffix_array, histogram);
  return induced_sort_bytes_standalone(text, suffix_array, n, mode_suffix_array, 0, nullptr,
                                       extra_space, histogram, 1);
}

sort_status suffix_array_bytes_ctx(const sort_context *context, const uint8_t *text,
                                   int32_t *suffix_array, int32_t n, int32_t extra_space,
                                   int32_t *histogram) {
  if (context == nullptr) return SORT_ERR_ARGUMENT;
  if (text == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (suffix_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_suffix_array(text, n, suffix_array, histogram);
  if (!context_ready(context)) return SORT_ERR_MEMORY;
  return context_sort(context, text, suffix_array, n, mode_suffix_array, 0, nullptr, extra_space,
                      histogram);
}

sort_status suffix_array_bytes_threads(const uint8_t *text, int32_t *suffix_array, int32_t n,
                                       int32_t extra_space, int32_t *histogram,
                                       int32_t thread_count) {
  if (text == nullptr || suffix_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_suffix_array(text, n, suffix_array, histogram);
  return induced_sort_bytes_standalone(text, suffix_array, n, mode_suffix_array, 0, nullptr,
                                       extra_space, histogram, resolve_thread_count(thread_count));
}

sort_status suffix_array_multistring(const uint8_t *text, int32_t *suffix_array, int32_t n,
                                     int32_t extra_space, int32_t *histogram) {
  if (suffix_array == nullptr || n < 0) return SORT_ERR_ARGUMENT;
  if (text == nullptr) return SORT_ERR_ARGUMENT;
  if (n == 0) {
    if (extra_space < 0) return SORT_ERR_ARGUMENT;
    return short_suffix_array(text, n, suffix_array, histogram);
  }
  if (text[n - 1] != 0) return SORT_ERR_ARGUMENT;
  if (extra_space < 0) return SORT_ERR_ARGUMENT;
  if (n == 1) return short_suffix_array(text, n, suffix_array, histogram);
  return induced_sort_bytes_standalone(text, suffix_array, n, mode_multistring, 0, nullptr,
                                       extra_space, histogram, 1);
}

sort_status suffix_array_multistring_ctx(const sort_context *context, const uint8_t *text,
                                         int32_t *suffix_array, int32_t n, int32_t extra_space,
                                         int32_t *histogram) {
  if (context == nullptr || text == nullptr || suffix_array == nullptr || n < 0)
    return SORT_ERR_ARGUMENT;
  if (n == 0) {
    if (extra_space < 0) return SORT_ERR_ARGUMENT;
    return short_suffix_array(text, n, suffix_array, histogram);
  }
  if (text[n - 1] != 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (n == 1) return short_suffix_array(text, n, suffix_array, histogram);
  if (!context_ready(context)) return SORT_ERR_MEMORY;
  return context_sort(context, text, suffix_array, n, mode_multistring, 0, nullptr, extra_space,
                      histogram);
}

sort_status suffix_array_multistring_threads(const uint8_t *text, int32_t *suffix_array,
                                             int32_t n, int32_t extra_space, int32_t *histogram,
                                             int32_t thread_count) {
  if (suffix_array == nullptr || n < 0 || text == nullptr) return SORT_ERR_ARGUMENT;
  if (n == 0) {
    if (extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
    return short_suffix_array(text, n, suffix_array, histogram);
  }
  if (text[n - 1] != 0 || extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
  if (n == 1) return short_suffix_array(text, n, suffix_array, histogram);
  return induced_sort_bytes_standalone(text, suffix_array, n, mode_multistring, 0, nullptr,
                                       extra_space, histogram, resolve_thread_count(thread_count));
}

sort_status suffix_array_int32(int32_t *text, int32_t *suffix_array, int32_t n,
                               int32_t alphabet_size, int32_t extra_space) {
  if (text == nullptr || suffix_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (n < 2) {
    if (n == 1) suffix_array[0] = 0;
    return SORT_OK;
  }
  return induced_sort_int32(text, suffix_array, n, alphabet_size, extra_space, 1, nullptr);
}

sort_status suffix_array_int32_threads(int32_t *text, int32_t *suffix_array, int32_t n,
                                       int32_t alphabet_size, int32_t extra_space,
                                       int32_t thread_count) {
  if (text == nullptr || suffix_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
  if (n < 2) {
    if (n == 1) suffix_array[0] = 0;
    return SORT_OK;
  }
  const std::int32_t threads = resolve_thread_count(thread_count);
  if (threads == 1)
    return induced_sort_int32(text, suffix_array, n, alphabet_size, extra_space, 1, nullptr);
  thread_slot *slots = thread_slots_create(threads);
  if (slots == nullptr) return SORT_ERR_MEMORY;
  const std::int32_t result =
      induced_sort_int32(text, suffix_array, n, alphabet_size, extra_space, threads, slots);
  thread_slots_free(slots);
  return result;
}

sort_status bwt_forward_ctx(const sort_context *context, const uint8_t *text, uint8_t *output,
                            int32_t *work_array, int32_t n, int32_t extra_space,
                            int32_t *histogram) {
  if (context == nullptr || text == nullptr || output == nullptr || work_array == nullptr)
    return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_transform(text, n, output, histogram);
  if (!context_ready(context)) return SORT_ERR_MEMORY;
  const std::int32_t result = context_sort(context, text, work_array, n, mode_transform, 0,
                                           nullptr, extra_space, histogram);
  return transform_finish(text, output, work_array, n, result,
                          static_cast<std::int32_t>(context->thread_count));
}

sort_status bwt_forward_threads(const uint8_t *text, uint8_t *output, int32_t *work_array,
                                int32_t n, int32_t extra_space, int32_t *histogram,
                                int32_t thread_count) {
  if (text == nullptr || output == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
  if (work_array == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_transform(text, n, output, histogram);
  const std::int32_t threads = resolve_thread_count(thread_count);
  const std::int32_t result = induced_sort_bytes_standalone(
      text, work_array, n, mode_transform, 0, nullptr, extra_space, histogram, threads);
  return transform_finish(text, output, work_array, n, result, threads);
}

sort_status bwt_forward_sampled(const uint8_t *text, uint8_t *output, int32_t *work_array,
                                int32_t n, int32_t extra_space, int32_t *histogram,
                                int32_t sample_interval, int32_t *sampled_indexes) {
  if (text == nullptr || output == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (work_array == nullptr) return SORT_ERR_ARGUMENT;
  if (!sample_interval_valid(sample_interval)) return SORT_ERR_ARGUMENT;
  if (sampled_indexes == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_sampled_transform(text, n, output, histogram, sampled_indexes);
  const std::int32_t result =
      induced_sort_bytes_standalone(text, work_array, n, mode_transform, sample_interval,
                                    sampled_indexes, extra_space, histogram, 1);
  return sampled_finish(text, output, work_array, n, sampled_indexes, result, 1);
}

sort_status bwt_forward_sampled_ctx(const sort_context *context, const uint8_t *text,
                                    uint8_t *output, int32_t *work_array, int32_t n,
                                    int32_t extra_space, int32_t *histogram,
                                    int32_t sample_interval, int32_t *sampled_indexes) {
  if (context == nullptr || text == nullptr || output == nullptr || work_array == nullptr)
    return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0) return SORT_ERR_ARGUMENT;
  if (!sample_interval_valid(sample_interval)) return SORT_ERR_ARGUMENT;
  if (sampled_indexes == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_sampled_transform(text, n, output, histogram, sampled_indexes);
  if (!context_ready(context)) return SORT_ERR_MEMORY;
  const std::int32_t result = context_sort(context, text, work_array, n, mode_transform,
                                           sample_interval, sampled_indexes, extra_space,
                                           histogram);
  return sampled_finish(text, output, work_array, n, sampled_indexes, result,
                        static_cast<std::int32_t>(context->thread_count));
}

sort_status bwt_forward_sampled_threads(const uint8_t *text, uint8_t *output,
                                        int32_t *work_array, int32_t n, int32_t extra_space,
                                        int32_t *histogram, int32_t sample_interval,
                                        int32_t *sampled_indexes, int32_t thread_count) {
  if (text == nullptr || output == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 0 || extra_space < 0 || thread_count < 0) return SORT_ERR_ARGUMENT;
  if (work_array == nullptr) return SORT_ERR_ARGUMENT;
  if (!sample_interval_valid(sample_interval)) return SORT_ERR_ARGUMENT;
  if (sampled_indexes == nullptr) return SORT_ERR_ARGUMENT;
  if (n < 2) return short_sampled_transform(text, n, output, histogram, sampled_indexes);
  const std::int32_t threads = resolve_thread_count(thread_count);
  const std::int32_t result =
      induced_sort_bytes_standalone(text, work_array, n, mode_transform, sample_interval,
                                    sampled_indexes, extra_space, histogram, threads);
  return sampled_finish(text, output, work_array, n, sampled_indexes, result, threads);
}

#endif

}  // extern "C"
