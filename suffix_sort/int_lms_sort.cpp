// Radix sort of the gathered LMS suffixes by their first symbol.
//
// The slots are taken from the top down and every target pointer counts
// down, so within one symbol the suffixes keep increasing position order.
// No target of the driver's sorts lies inside the slots being sorted.
#include "int_phases.h"

namespace suffix_sort {

namespace {

template <std::int64_t Stride>
void radix_sort_pass(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                     std::int64_t first, std::int64_t count) {
  std::int64_t i = first + count - 1;
  for (; i >= first + 96; --i) {
    prefetch_read(&SA[i - 96]);
    prefetch_read(&T[SA[i - 64]]);
    prefetch_write(&pointers[Stride * T[SA[i - 32]]]);
    const std::int32_t p = SA[i];
    SA[--pointers[Stride * T[p]]] = p;
  }
  for (; i >= first; --i) {
    const std::int32_t p = SA[i];
    SA[--pointers[Stride * T[p]]] = p;
  }
}

}  // namespace

void lms_radix_sort(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                    std::int64_t first, std::int64_t count) {
  radix_sort_pass<1>(T, SA, pointers, first, count);
}

void lms_radix_sort_strided(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                            std::int64_t first, std::int64_t count) {
  radix_sort_pass<2>(T, SA, pointers, first, count);
}

// One thread sorts all m - 1 slots at once; the chunked form of several
// threads stages each chunk's symbols and lets one thread assign the targets.
void lms_radix_sort_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                         std::int32_t m, std::int32_t *pointers, std::int32_t thread_count,
                         thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  lms_radix_sort(T, SA, pointers, std::int64_t{n} - m + 1, std::int64_t{m} - 1);
}

void lms_radix_sort_strided_parallel(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                     std::int32_t m, std::int32_t *pointers,
                                     std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  lms_radix_sort_strided(T, SA, pointers, std::int64_t{n} - m + 1, std::int64_t{m} - 1);
}

}  // namespace suffix_sort
