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

namespace {

// The chunk region. Every target lies outside the chunk, so the walk only
// assigns targets and the commit writes distinct slots.
template <std::int64_t Stride>
void radix_sort_block(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                      scan_pair *cache, std::int64_t start, std::int64_t length,
                      std::int32_t team) {
#ifndef TRELVO_BASELINE
  if (team > 1) {
#pragma omp parallel num_threads(team)
    {
      const int t = thread_number(), threads = team_size();
      if (threads == 1) {
        radix_sort_pass<Stride>(T, SA, pointers, start, length);
      } else {
        // Pair i belongs to slot start + i.
        const share_range r = range_share(0, length, t, threads);
        chunk_scan_stage(T, SA, cache + r.begin, start + r.begin, r.end - r.begin);
        team_barrier();
        if (t == 0) {
          std::int64_t i = length - 1;
          for (; i >= 32; --i) {
            prefetch_write(&pointers[Stride * cache[i - 32].key]);
            cache[i].key = --pointers[Stride * cache[i].key];
          }
          for (; i >= 0; --i) cache[i].key = --pointers[Stride * cache[i].key];
        }
        team_barrier();
        chunk_scan_commit(SA, cache + r.begin, r.end - r.begin);
      }
    }
    return;
  }
#else
  (void)cache;
  (void)team;
#endif
  radix_sort_pass<Stride>(T, SA, pointers, start, length);
}

// Sorts SA[n - m + 1 .. n) in chunks taken from the top.
template <std::int64_t Stride>
void radix_sort_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                     std::int32_t *pointers, std::int32_t thread_count,
                     thread_slot *thread_slots) {
  const std::int64_t first = std::int64_t{n} - m + 1;
#ifndef TRELVO_BASELINE
  if (thread_count > 1 && m >= parallel_threshold) {
    const std::int64_t chunk = chunk_entries(thread_count);
    scan_pair *cache = chunk_cache(thread_slots);
    for (std::int64_t end = n; end > first; end -= chunk) {
      const std::int64_t start = end - chunk > first ? end - chunk : first;
      const std::int64_t length = end - start;
      radix_sort_block<Stride>(T, SA, pointers, cache, start, length,
                               length >= chunk_team_threshold ? thread_count : 1);
    }
    return;
  }
#else
  (void)thread_count;
  (void)thread_slots;
#endif
  radix_sort_pass<Stride>(T, SA, pointers, first, std::int64_t{m} - 1);
}

}  // namespace

void lms_radix_sort_block(const std::int32_t *T, std::int32_t *SA, std::int32_t *pointers,
                          scan_pair *cache, std::int64_t start, std::int64_t length,
                          std::int32_t team) {
  radix_sort_block<1>(T, SA, pointers, cache, start, length, team);
}

void lms_radix_sort_strided_block(const std::int32_t *T, std::int32_t *SA,
                                  std::int32_t *pointers, scan_pair *cache, std::int64_t start,
                                  std::int64_t length, std::int32_t team) {
  radix_sort_block<2>(T, SA, pointers, cache, start, length, team);
}

void lms_radix_sort_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                         std::int32_t m, std::int32_t *pointers, std::int32_t thread_count,
                         thread_slot *thread_slots) {
  radix_sort_team<1>(T, SA, n, m, pointers, thread_count, thread_slots);
}

void lms_radix_sort_strided_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                 std::int32_t m, std::int32_t *pointers,
                                 std::int32_t thread_count, thread_slot *thread_slots) {
  radix_sort_team<2>(T, SA, n, m, pointers, thread_count, thread_slots);
}

}  // namespace suffix_sort
