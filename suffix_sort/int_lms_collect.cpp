// Typing, counting and gathering of LMS positions for the integer alphabet.
//
// Every pass walks its range right to left. The type of position p - 1
// follows from T[p - 1], T[p] and the type of p: p - 1 is L-type exactly when
// T[p - 1] > T[p] - type(p) (types: L = 1, S = 0), compared in 64 bits so that
// marked symbols (bit 31 set, negative) compare below every plain one without
// overflow. The class of p is 2 type(p) + type(p - 1); class 1 is LMS.
#include <cstring>

#include "int_phases.h"

namespace suffix_sort {

namespace {

enum class collect_counts { none, two, four };

// Type of position p (1 = L): the first symbol after p that differs from
// T[p] decides, and the end of the text ranks below every symbol.
inline std::uint32_t type_at(const std::int32_t *T, std::int32_t n, std::int64_t p) {
  const std::int32_t c = T[p];
  std::int64_t j = p + 1;
  while (j < n && T[j] == c) ++j;
  return j == n || T[j] < c ? 1u : 0u;
}

// One right-to-left pass over [start, end): counts (by class, or not LMS /
// LMS) and gathers LMS positions downwards from SA[end - 1]. With `marked`,
// symbols with bit 31 set are LMS positions that are counted under their
// plain symbol and never gathered. Returns the number gathered.
template <collect_counts Counts, bool Gather, bool Marked>
std::int32_t collect_pass(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                          std::int32_t *counters, std::int64_t start, std::int64_t end) {
  if (end <= start) return 0;
  std::int64_t p = end - 1;
  std::uint32_t t = type_at(T, n, p);
  std::int64_t c1 = T[p];
  std::int64_t w = end - 1;

  auto visit = [&](std::int64_t pos, std::uint32_t cls, std::int64_t sym) {
    const std::uint32_t lms = cls == 1u;
    if constexpr (Counts == collect_counts::four) {
      ++counters[4 * sym + cls];
    } else if constexpr (Counts == collect_counts::two) {
      // Twice the symbol in 32 bits drops a marker in bit 31.
      ++counters[(static_cast<std::uint32_t>(sym) << 1) + lms];
    }
    if constexpr (Gather) {
      SA[w] = static_cast<std::int32_t>(pos);
      if constexpr (Marked)
        w -= lms & static_cast<std::uint32_t>(sym >= 0);
      else
        w -= lms;
    }
  };

  auto step = [&]() {
    const std::int64_t c0 = T[p - 1];
    const std::uint32_t tp = c0 > c1 - t;
    visit(p, 2 * t + tp, c1);
    t = tp;
    c1 = c0;
    --p;
  };
  // Four positions per step while the text 64 positions ahead lies in the
  // range: one fetch of the text, and the counters of the four symbols 32
  // positions ahead.
  if constexpr (Counts != collect_counts::none) {
    auto counter_of = [&](std::int64_t q) {
      const std::uint32_t ahead = static_cast<std::uint32_t>(T[q]);
      if constexpr (Counts == collect_counts::four)
        return &counters[std::int64_t{4} * ahead];
      else
        return &counters[ahead << 1];
    };
    while (p >= start + 64 + 3) {
      prefetch_read(&T[p - 64 - 3]);
      prefetch_write(counter_of(p - 32));
      prefetch_write(counter_of(p - 33));
      prefetch_write(counter_of(p - 34));
      prefetch_write(counter_of(p - 35));
      step();
      step();
      step();
      step();
    }
  }
  while (p > start) step();
  // Position start: the missing neighbour of position 0 is S-type.
  const std::uint32_t tp = start > 0 ? static_cast<std::uint32_t>(T[start - 1] > c1 - t) : 0u;
  visit(start, 2 * t + tp, c1);
  return static_cast<std::int32_t>(end - 1 - w);
}

}  // namespace

std::int32_t lms_collect_four(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                              std::int32_t k, std::int32_t *counters, std::int64_t start,
                              std::int64_t length) {
  std::memset(counters, 0, static_cast<std::size_t>(k) * 4 * sizeof(std::int32_t));
  return collect_pass<collect_counts::four, true, false>(T, SA, n, counters, start,
                                                          start + length);
}

std::int32_t lms_collect_two(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                             std::int32_t k, std::int32_t *counters, std::int64_t start,
                             std::int64_t length) {
  std::memset(counters, 0, static_cast<std::size_t>(k) * 2 * sizeof(std::int32_t));
  return collect_pass<collect_counts::two, true, false>(T, SA, n, counters, start,
                                                         start + length);
}

std::int32_t lms_collect_two_unmarked(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t k, std::int32_t *counters,
                                      std::int64_t start, std::int64_t length) {
  std::memset(counters, 0, static_cast<std::size_t>(k) * 2 * sizeof(std::int32_t));
  return collect_pass<collect_counts::two, true, true>(T, SA, n, counters, start,
                                                        start + length);
}

std::int32_t lms_gather(const std::int32_t *T, std::int32_t *SA, std::int32_t n) {
  return collect_pass<collect_counts::none, true, false>(T, SA, n, nullptr, 0, n);
}

std::int32_t lms_gather_unmarked(const std::int32_t *T, std::int32_t *SA, std::int32_t n) {
  return collect_pass<collect_counts::none, true, true>(T, SA, n, nullptr, 0, n);
}

void lms_count_two(const std::int32_t *T, std::int32_t n, std::int32_t k,
                   std::int32_t *counters) {
  std::memset(counters, 0, static_cast<std::size_t>(k) * 2 * sizeof(std::int32_t));
  collect_pass<collect_counts::two, false, true>(T, nullptr, n, counters, 0, n);
}

void symbol_count(const std::int32_t *T, std::int32_t n, std::int32_t k, std::int32_t *counters) {
  std::memset(counters, 0, static_cast<std::size_t>(k) * sizeof(std::int32_t));
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    prefetch_read(&T[i + 64 < n ? i + 64 : n - 1]);
    ++counters[T[i]];
    ++counters[T[i + 1]];
    ++counters[T[i + 2]];
    ++counters[T[i + 3]];
  }
  for (; i < n; ++i) ++counters[T[i]];
}

// One thread gathers and counts in the same pass; the team forms with
// per-thread counter copies or a counting and a gathering thread give the
// same counters and block.
std::int32_t lms_collect_four_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                   std::int32_t k, std::int32_t *counters,
                                   std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  return lms_collect_four(T, SA, n, k, counters, 0, n);
}

std::int32_t lms_collect_two_parallel(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t k, std::int32_t *counters,
                                      std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  return lms_collect_two(T, SA, n, k, counters, 0, n);
}

void lms_collect_unmarked_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                               std::int32_t k, std::int32_t *counters,
                               std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  lms_collect_two_unmarked(T, SA, n, k, counters, 0, n);
}

}  // namespace suffix_sort
