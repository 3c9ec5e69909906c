// Naming of the sorted LMS substrings of the integer alphabet, compaction of
// the reduced string, and map back of its suffix array to sorted LMS
// positions.
//
// Name slots: SA[m .. m + n / 2); LMS position p owns slot m + (p >> 1) (LMS
// positions are at least two apart and never 0, so no slot has two owners).
// Bit 31 of a name marks a name that occurs once; after lms_mark_distinct it
// stays only where the previous LMS position in text order is marked too.
// Such positions are left out of the recursion: lms_compact marks them in the
// text (bit 31) and keeps their rank in the sorted list, and map back puts
// them back at those ranks.
#include <cstring>

#include "int_phases.h"
#include "lms_naming.h"

namespace suffix_sort {

namespace {

inline std::int32_t *name_slot(std::int32_t *SA, std::int32_t m, std::int32_t p) {
  return SA + m + (p >> 1);
}

// SA[i] = SA[n - count + SA[i]] for i in [0, count): indexes into the LMS
// positions gathered in text order at SA[n - count ..) become positions.
void map_back_indexes(std::int32_t *SA, std::int32_t n, std::int32_t count,
                      std::int32_t thread_count) {
  lms_map_back(SA, n, count, team_requested(thread_count, count));
}

}  // namespace

// --------------------------------------------------------------- gathering

std::int32_t lms_gather_marked(std::int32_t *SA, std::int32_t n, std::int32_t thread_count,
                               thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  std::int64_t w = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int32_t x = SA[i];
    SA[w] = clear_bit31(x);
    w += x < 0;
  }
  return static_cast<std::int32_t>(w);
}

// Bit 31 of a kept entry takes its bit 30 (the name boundary); bit 30 clears.
std::int32_t lms_gather_marked_shift(std::int32_t *SA, std::int32_t n,
                                     std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  std::int64_t w = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int32_t x = SA[i];
    SA[w] = static_cast<std::int32_t>((static_cast<std::uint32_t>(x) - mark30) & 0xbfffffffu);
    w += x < 0;
  }
  return static_cast<std::int32_t>(w);
}

// ------------------------------------------------------------------ naming

void lms_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                       std::int32_t thread_count) {
  (void)thread_count;
  std::uint32_t previous = 0;
  std::int32_t *slots = SA + m;
  const std::int64_t count = n >> 1;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t x = static_cast<std::uint32_t>(slots[i]);
    slots[i] = static_cast<std::int32_t>(x & (previous | low31));
    previous = x != 0 ? x : previous;
  }
}

// The sorted list carries bit 31 on the last entry of every group of equal
// LMS substrings. An entry is unique when it and the entry before it both end
// a group; the first entry of the walk never is.
std::int32_t lms_renumber_and_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                                            std::int32_t thread_count,
                                            thread_slot *thread_slots) {
  (void)thread_slots;
  std::memset(SA + m, 0, static_cast<std::size_t>(n >> 1) * sizeof(std::int32_t));
  std::uint32_t name = 1, previous = 0;
  for (std::int64_t i = 0; i < m; ++i) {
    if (i + 32 < m) prefetch_write(name_slot(SA, m, clear_bit31(SA[i + 32])));
    const std::uint32_t x = static_cast<std::uint32_t>(SA[i]);
    const std::int32_t p = static_cast<std::int32_t>(x & low31);
    SA[i] = p;
    *name_slot(SA, m, p) = static_cast<std::int32_t>(name | (previous & x & mark31));
    name += x >> 31;
    previous = x;
  }
  const std::int32_t names = static_cast<std::int32_t>(name - 1);
  if (names < m) lms_mark_distinct(SA, n, m, thread_count);
  return names;
}

std::int32_t lms_renumber_by_comparison(const std::int32_t *T, std::int32_t *SA,
                                        std::int32_t n, std::int32_t m,
                                        std::int32_t thread_count) {
  lms_gather(T, SA, n);
  std::memset(SA + m, 0, static_cast<std::size_t>(n - 2 * std::int64_t{m}) * sizeof(std::int32_t));

  // Lengths of the LMS substrings (both ends included) with bit 31 set, in
  // text order; a slot written never holds a gathered position not yet read.
  const std::int32_t *positions = SA + (n - m);
  for (std::int64_t i = 0; i + 1 < m; ++i) {
    const std::int32_t p = positions[i], q = positions[i + 1];
    *name_slot(SA, m, p) = static_cast<std::int32_t>(static_cast<std::uint32_t>(q - p) - low31);
  }
  *name_slot(SA, m, positions[m - 1]) = static_cast<std::int32_t>(mark31 | 1u);

  // Keep the lengths; clear whatever else lies in the slots.
  std::int32_t *slots = SA + m;
  for (std::int64_t i = 0, count = n >> 1; i < count; ++i)
    slots[i] = slots[i] < 0 ? clear_bit31(slots[i]) : 0;

  std::uint32_t name = 1;
  std::int32_t e = SA[0];
  std::int32_t e_length = *name_slot(SA, m, e);
  std::uint32_t e_mark = mark31;
  for (std::int64_t j = 1; j < m; ++j) {
    const std::int32_t o = SA[j];
    const std::int32_t o_length = *name_slot(SA, m, o);
    const bool equal =
        e_length == o_length &&
        std::memcmp(T + e, T + o, static_cast<std::size_t>(e_length) * sizeof(std::int32_t)) == 0;
    std::uint32_t o_mark = mark31;
    if (equal) {
      e_mark = 0;
      o_mark = 0;
    }
    *name_slot(SA, m, e) = static_cast<std::int32_t>(name | e_mark);
    name += !equal;
    e = o;
    e_length = o_length;
    e_mark = o_mark;
  }
  *name_slot(SA, m, e) = static_cast<std::int32_t>(name | e_mark);

  const std::int32_t names = static_cast<std::int32_t>(name);
  if (names < m) lms_mark_distinct(SA, n, m, thread_count);
  return names;
}

// -------------------------------------------------------------- compaction

// Reduced string: the names minus one of the kept LMS positions, in text
// order, at SA[n + fs - (m - f) .. n + fs); below it, SA[n + fs - m ..
// n + fs - m + f), the ranks of the f removed positions in text order.
std::int32_t lms_compact(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                         std::int32_t fs, std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  // Without branches (whether a name is unique does not follow a pattern):
  // every text entry of the list is rewritten, with bit 31 or unchanged.
  std::uint32_t removed = 0;
  auto step = [&](std::int64_t i) {
    const std::int32_t p = SA[i];
    std::int32_t *slot = name_slot(SA, m, p);
    const std::int32_t v = *slot;
    const std::uint32_t unique = static_cast<std::uint32_t>(v) >> 31;
    T[p] = with_bit31(T[p], unique != 0);
    *slot = unique != 0 ? with_bit31(static_cast<std::int32_t>(i), true)
                        : v - static_cast<std::int32_t>(removed);
    removed += unique;
  };
  std::int64_t i = 0;
  for (; i + 32 < m; ++i) {
    const std::int32_t ahead = SA[i + 32];
    prefetch_write(name_slot(SA, m, ahead));
    prefetch_write(&T[ahead]);
    step(i);
  }
  for (; i < m; ++i) step(i);
  const std::int32_t f = static_cast<std::int32_t>(removed);

  // Split the slots from the top down: ranks below SA[m], symbols below
  // SA[n + fs]; the symbol cursor never falls below the slot being read.
  std::int64_t r = std::int64_t{m} - 1, s = std::int64_t{n} + fs - 1;
  for (std::int64_t i = std::int64_t{m} + (n >> 1) - 1; i >= m; --i) {
    // Both writes are unconditional: a slot written without its cursor
    // moving is either rewritten later or lies in space already consumed.
    const std::int32_t e = SA[i];
    SA[r] = clear_bit31(e);
    r -= e < 0;
    SA[s] = static_cast<std::int32_t>(static_cast<std::uint32_t>(e) - 1u);
    s -= e > 0;
  }
  std::memmove(SA + (std::int64_t{n} + fs - m), SA + (m - f),
               static_cast<std::size_t>(f) * sizeof(std::int32_t));
  return f;
}

// ---------------------------------------------------------------- map back

void lms_place_unique(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                      std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  const std::int32_t *ranks = SA + (std::int64_t{n} - m - 1);
  std::int64_t j = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (T[i] < 0) {
      T[i] = clear_bit31(T[i]);
      SA[ranks[j++]] = static_cast<std::int32_t>(i);
      ++i;  // LMS positions are never adjacent
    }
  }
}

void lms_fill_gaps(std::int32_t *SA, std::int32_t n, std::int32_t m, std::int32_t f,
                   std::int32_t thread_count, thread_slot *thread_slots) {
  (void)thread_count;
  (void)thread_slots;
  const std::int32_t *gaps = SA + (std::int64_t{n} - m - 1 + f);
  std::int64_t j = 0;
  for (std::int64_t i = 0; i < m; ++i) {
    if (SA[i] == 0) SA[i] = gaps[j++];
  }
}

namespace {

// Map back of both forms; `counted` leaves the two counters of all m LMS
// positions in counters[0 .. 2k).
template <bool Counted>
void map_back_compacted(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t k,
                        std::int32_t m, std::int32_t fs, std::int32_t f,
                        std::int32_t *counters, std::int32_t thread_count,
                        thread_slot *thread_slots) {
  if (f == 0) {
    if constexpr (Counted)
      lms_collect_two(T, SA, n, k, counters, 0, n);
    else
      lms_gather(T, SA, n);
    map_back_indexes(SA, n, m, thread_count);
    return;
  }
  // Rank stream at SA[n - m - 1 ..), then the kept positions in text order at
  // SA[n - m + f .. n).
  std::memmove(SA + (std::int64_t{n} - m - 1), SA + (std::int64_t{n} + fs - m),
               static_cast<std::size_t>(f) * sizeof(std::int32_t));
  if constexpr (Counted)
    lms_collect_unmarked_team(T, SA, n, k, counters, thread_count, thread_slots);
  else
    lms_gather_unmarked(T, SA, n);
  map_back_indexes(SA, n, m - f, thread_count);
  // Gap stream: the sorted kept positions, just above the rank stream.
  std::memcpy(SA + (std::int64_t{n} - m - 1 + f), SA,
              static_cast<std::size_t>(m - f) * sizeof(std::int32_t));
  std::memset(SA, 0, static_cast<std::size_t>(m) * sizeof(std::int32_t));
  lms_place_unique(T, SA, n, m, thread_count, thread_slots);
  lms_fill_gaps(SA, n, m, f, thread_count, thread_slots);
}

}  // namespace

void lms_map_back_compacted(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t k,
                            std::int32_t m, std::int32_t fs, std::int32_t f,
                            std::int32_t *counters, std::int32_t thread_count,
                            thread_slot *thread_slots) {
  map_back_compacted<true>(T, SA, n, k, m, fs, f, counters, thread_count, thread_slots);
}

void lms_map_back_compacted_one(std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                std::int32_t m, std::int32_t fs, std::int32_t f,
                                std::int32_t thread_count, thread_slot *thread_slots) {
  map_back_compacted<false>(T, SA, n, 0, m, fs, f, nullptr, thread_count, thread_slots);
}

void lms_place_by_histogram(std::int32_t *SA, std::int32_t n, std::int32_t k, std::int32_t m,
                            const std::int32_t *counters) {
  const std::int32_t *ends = counters + 3 * std::int64_t{k};
  lms_groups_place(
      SA, n, k, m, [&](std::int64_t c) { return counters[2 * c + 1]; },
      [&](std::int64_t c) { return ends[c]; });
}

}  // namespace suffix_sort
