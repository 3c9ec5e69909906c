// Typing, counting and gathering of LMS positions for the integer alphabet.
//
// Every pass walks its range right to left. The type of position p - 1
// follows from T[p - 1], T[p] and the type of p: p - 1 is L-type exactly when
// T[p - 1] > T[p] - type(p) (types: L = 1, S = 0), compared in 64 bits so that
// marked symbols (bit 31 set, negative) compare below every plain one without
// overflow. The class of p is 2 type(p) + type(p - 1); class 1 is LMS.
#include <algorithm>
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


// ------------------------------------------------------- counter copies

namespace {

// dst[i] += src_1[i] + ... + src_N[i] for i in [0, length), source j lying
// j * stride entries below dst.
template <int N>
void copies_add(std::int32_t *dst, std::int64_t length, std::int64_t stride) {
  const std::int32_t *src[N];
  for (int j = 0; j < N; ++j) src[j] = dst - (j + 1) * stride;
  for (std::int64_t i = 0; i < length; ++i) {
    std::int32_t s = dst[i];
    for (int j = 0; j < N; ++j) s += src[j][i];
    dst[i] = s;
  }
}

void copies_add(std::int32_t *dst, std::int64_t length, std::int64_t stride, std::int64_t sources) {
  switch (sources) {
    case 1: return copies_add<1>(dst, length, stride);
    case 2: return copies_add<2>(dst, length, stride);
    case 3: return copies_add<3>(dst, length, stride);
    case 4: return copies_add<4>(dst, length, stride);
    case 5: return copies_add<5>(dst, length, stride);
    case 6: return copies_add<6>(dst, length, stride);
    case 7: return copies_add<7>(dst, length, stride);
    default: return copies_add<8>(dst, length, stride);
  }
}

}  // namespace

void counter_arrays_sum(std::int32_t *slice, std::int64_t length, std::int64_t stride,
                        std::int32_t copies) {
  // Passes of at most nine arrays, folding the far copies first.
  std::int64_t top = copies;
  while (top > 8) {
    const std::int64_t base = top - 9;
    copies_add(slice - base * stride, length, stride, 8);
    top = base + 1;
  }
  if (top >= 2) copies_add(slice, length, stride, top - 1);
}

// ------------------------------------------------------------ team forms
//
// A collection over the whole text runs on one thread, on a team with a
// counter copy per thread (copy t lies t strides below the counter area, in
// the free slots above the gathered range), or as two tasks: one thread
// counts while the other gathers. All three leave the counters and the block
// of the one-thread pass.

namespace {

enum class collect_form { four, two, unmarked };

template <collect_form Form>
std::int64_t counters_per_copy(std::int32_t k) {
  return (Form == collect_form::four ? 4 : 2) * std::int64_t{k};
}

template <collect_form Form>
std::int32_t collect_worker(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                            std::int32_t k, std::int32_t *counters, std::int64_t start,
                            std::int64_t length) {
  if constexpr (Form == collect_form::four)
    return lms_collect_four(T, SA, n, k, counters, start, length);
  else if constexpr (Form == collect_form::two)
    return lms_collect_two(T, SA, n, k, counters, start, length);
  else
    return lms_collect_two_unmarked(T, SA, n, k, counters, start, length);
}

#ifndef TRELVO_BASELINE

inline std::int64_t round_up(std::int64_t x, std::int64_t unit) {
  return (x + unit - 1) / unit * unit;
}

// Stride of the copies: whole 4 KiB pages when the room per copy allows, else
// 64-byte lines, else packed.
std::int64_t copy_stride(std::int64_t g, std::int64_t room) {
  if (round_up(g, 1024) <= room) return round_up(g, 1024);
  if (round_up(g, 16) <= room) return round_up(g, 16);
  return g;
}

// The copies region. Thread t counts its share into copy t and gathers the
// share's LMS positions at the share's top (above slot n for the marked
// form, whose slots below n still hold the recursion's result). After the
// barrier the copies are summed slice by slice while the blocks are joined
// below slot n. Returns m (the marked form: 0; its caller knows m - f).
template <collect_form Form>
std::int32_t collect_copies(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                            std::int32_t k, std::int32_t *counters, std::int64_t free,
                            std::int32_t team, thread_slot *thread_slots) {
  constexpr bool marked = Form == collect_form::unmarked;
  const std::int64_t g = counters_per_copy<Form>(k);
  std::int32_t m = 0;
#pragma omp parallel num_threads(team)
  {
    const int t = thread_number(), threads = team_size();
    if (threads == 1) {
      m = collect_worker<Form>(T, SA, n, k, counters, 0, n);
    } else {
      const std::int64_t stride = copy_stride(g, free / (threads - 1));
      const share_range r = range_share(0, n, t, threads);
      std::int32_t *gathered = marked ? SA + n : SA;
      thread_slot &slot = thread_slots[t];
      slot.position = r.end;
      slot.count = collect_worker<Form>(T, gathered, n, k, counters - t * stride, r.begin,
                                        r.end - r.begin);
      team_barrier();
      // Slices of the counters, multiples of 16 entries but the last.
      auto sum_slice = [&](int index, int slices) {
        const std::int64_t slice = (g / slices) & ~(share_granule - 1);
        const std::int64_t first = index * slice;
        const std::int64_t last = index == slices - 1 ? g : first + slice;
        counter_arrays_sum(counters + first, last - first, stride, threads);
      };
      if constexpr (marked) {
        // Every thread moves its own block below slot n, under the blocks
        // of the threads to its right.
        std::int64_t total = 0;
        for (int u = t; u < threads; ++u) total += thread_slots[u].count;
        std::memcpy(SA + (n - total), gathered + (r.end - slot.count),
                    static_cast<std::size_t>(slot.count) * sizeof(std::int32_t));
        sum_slice(t, threads);
      } else if (t == threads - 1) {
        // The last block already ends at slot n.
        m = static_cast<std::int32_t>(n - pieces_join_down(SA, thread_slots, threads));
      } else {
        sum_slice(t, threads - 1);
      }
    }
  }
  return m;
}

// The two tasks: thread 1 gathers the LMS positions, thread 0 counts. A
// region granted one thread runs the one-pass worker.
template <collect_form Form>
std::int32_t collect_split(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                           std::int32_t k, std::int32_t *counters) {
  std::int32_t m = 0;
  planned_region(
      2,
      [&](int t, int) {
        if (t == 1) {
          m = Form == collect_form::unmarked ? lms_gather_unmarked(T, SA, n) : lms_gather(T, SA, n);
        } else if constexpr (Form == collect_form::four) {
          std::memset(counters, 0, static_cast<std::size_t>(k) * 4 * sizeof(std::int32_t));
          collect_pass<collect_counts::four, false, false>(T, nullptr, n, counters, 0, n);
        } else {
          lms_count_two(T, n, k, counters);
        }
      },
      [&] { m = collect_worker<Form>(T, SA, n, k, counters, 0, n); });
  return m;
}

// Entries between the address of SA[low] and the counter area; 0 when the
// area does not lie above it.
std::int64_t entries_up_to(const std::int32_t *SA, std::int64_t low, const std::int32_t *counters) {
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(SA) +
                              static_cast<std::uintptr_t>(low) * sizeof(std::int32_t);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(counters);
  return to > from ? static_cast<std::int64_t>((to - from) / sizeof(std::int32_t)) : 0;
}

#endif

// The collection of one level with its team: copies when at least two copies
// fit between the gathered range and the counter area and the text is long
// against the alphabet (a team of at most n / (8k) threads, n / (16k) for the
// class counts), else the two tasks, else one thread.
template <collect_form Form>
std::int32_t collect_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                          std::int32_t k, std::int32_t *counters, std::int32_t thread_count,
                          thread_slot *thread_slots) {
#ifndef TRELVO_BASELINE
  if (thread_count > 1 && n >= parallel_threshold) {
    const std::int64_t g = counters_per_copy<Form>(k);
    const std::int64_t free =
        entries_up_to(SA, Form == collect_form::unmarked ? 2 * std::int64_t{n} : n, counters);
    const std::int64_t fitting = std::min<std::int64_t>(thread_count, free / round_up(g, 16));
    if (fitting >= 2 && n / k >= 2) {
      const int shift = Form == collect_form::four ? 4 : 3;
      const std::int64_t team =
          std::max<std::int64_t>(2, std::min<std::int64_t>(fitting, (n >> shift) / k));
      return collect_copies<Form>(T, SA, n, k, counters, free, static_cast<std::int32_t>(team),
                                  thread_slots);
    }
    return collect_split<Form>(T, SA, n, k, counters);
  }
#else
  (void)thread_count;
  (void)thread_slots;
#endif
  return collect_worker<Form>(T, SA, n, k, counters, 0, n);
}

}  // namespace

std::int32_t lms_collect_four_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                   std::int32_t k, std::int32_t *counters,
                                   std::int32_t thread_count, thread_slot *thread_slots) {
  return collect_team<collect_form::four>(T, SA, n, k, counters, thread_count, thread_slots);
}

std::int32_t lms_collect_two_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                  std::int32_t k, std::int32_t *counters,
                                  std::int32_t thread_count, thread_slot *thread_slots) {
  return collect_team<collect_form::two>(T, SA, n, k, counters, thread_count, thread_slots);
}

void lms_collect_unmarked_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                               std::int32_t k, std::int32_t *counters,
                               std::int32_t thread_count, thread_slot *thread_slots) {
  collect_team<collect_form::unmarked>(T, SA, n, k, counters, thread_count, thread_slots);
}

}  // namespace suffix_sort
