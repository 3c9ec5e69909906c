// Construction and release of the forward and inverse contexts.
#include "contexts.h"

#include "aligned_alloc.h"
#include "bwt_inverse.h"
#include "byte_driver.h"

#ifndef TRELVO_BASELINE

using namespace suffix_sort;

namespace {

sort_context *sort_context_make(std::int32_t thread_count) {
  auto *context =
      static_cast<sort_context *>(offset_aligned_alloc(sizeof(sort_context), record_alignment));
  if (context == nullptr) return nullptr;
  context->table = static_cast<std::int32_t *>(offset_aligned_alloc(
      byte_bucket_table_entries * sizeof(std::int32_t), table_alignment));
  context->thread_slots = thread_count > 1 ? thread_slots_create(thread_count) : nullptr;
  context->thread_count = thread_count;
  if (context->table == nullptr || (thread_count > 1 && context->thread_slots == nullptr)) {
    sort_context_free(context);
    return nullptr;
  }
  return context;
}

bwt_inverse_context *bwt_inverse_context_make(std::int32_t thread_count) {
  auto *context = static_cast<bwt_inverse_context *>(
      offset_aligned_alloc(sizeof(bwt_inverse_context), record_alignment));
  if (context == nullptr) return nullptr;
  context->bigram_starts = static_cast<std::uint32_t *>(
      offset_aligned_alloc(bigram_cells * sizeof(std::uint32_t), table_alignment));
  context->bigram_lookup = static_cast<std::uint16_t *>(
      offset_aligned_alloc(bigram_lookup_entries_max * sizeof(std::uint16_t), table_alignment));
  context->thread_areas =
      thread_count > 1 ? static_cast<std::uint32_t *>(offset_aligned_alloc(
                             std::size_t(thread_count) * thread_area_bytes, table_alignment))
                       : nullptr;
  context->thread_count = thread_count;
  if (context->bigram_starts == nullptr || context->bigram_lookup == nullptr ||
      (thread_count > 1 && context->thread_areas == nullptr)) {
    bwt_inverse_context_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace

extern "C" {

sort_context *sort_context_create(void) { return sort_context_make(1); }

sort_context *sort_context_create_threads(int32_t thread_count) {
  if (thread_count < 0) return nullptr;
  return sort_context_make(resolve_thread_count(thread_count));
}

void sort_context_free(sort_context *context) {
  if (context == nullptr) return;
  thread_slots_free(context->thread_slots);
  offset_aligned_free(context->table);
  offset_aligned_free(context);
}

bwt_inverse_context *bwt_inverse_context_create(void) { return bwt_inverse_context_make(1); }

bwt_inverse_context *bwt_inverse_context_create_threads(int32_t thread_count) {
  if (thread_count < 0) return nullptr;
  return bwt_inverse_context_make(resolve_thread_count(thread_count));
}

void bwt_inverse_context_free(bwt_inverse_context *context) {
  if (context == nullptr) return;
  offset_aligned_free(context->thread_areas);
  offset_aligned_free(context->bigram_lookup);
  offset_aligned_free(context->bigram_starts);
  offset_aligned_free(context);
}

}  // extern "C"

#endif
