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
//
// Each thread compacts its share of SA[0 .. n) to the share's front; thread
// 0 then joins the pieces behind piece 0 in thread order.

namespace {

// Keeps the entries of SA[begin .. end) with bit 31 set, transformed, at
// SA[begin ..) in their order; returns how many.
template <bool Shift>
std::int64_t gather_marked_range(std::int32_t *SA, std::int64_t begin, std::int64_t end) {
  std::int64_t w = begin;
  for (std::int64_t i = begin; i < end; ++i) {
    const std::int32_t x = SA[i];
    if constexpr (Shift)
      SA[w] = static_cast<std::int32_t>((static_cast<std::uint32_t>(x) - mark30) & 0xbfffffffu);
    else
      SA[w] = clear_bit31(x);
    w += x < 0;
  }
  return w - begin;
}

template <bool Shift>
std::int32_t gather_marked_team(std::int32_t *SA, std::int32_t n, std::int32_t thread_count,
                                thread_slot *thread_slots) {
#ifndef TRELVO_BASELINE
  const std::int32_t team = team_requested(thread_count, n);
  if (team > 1) {
    std::int64_t m = 0;
#pragma omp parallel num_threads(team)
    {
      const int t = thread_number(), threads = team_size();
      const share_range r = range_share(0, n, t, threads);
      thread_slots[t].position = r.begin;
      thread_slots[t].count = gather_marked_range<Shift>(SA, r.begin, r.end);
      team_barrier();
      if (t == 0) m = pieces_join_up(SA, thread_slots, threads);
    }
    return static_cast<std::int32_t>(m);
  }
#else
  (void)thread_count;
  (void)thread_slots;
#endif
  return static_cast<std::int32_t>(gather_marked_range<Shift>(SA, 0, n));
}

}  // namespace

std::int32_t lms_gather_marked(std::int32_t *SA, std::int32_t n, std::int32_t thread_count,
                               thread_slot *thread_slots) {
  return gather_marked_team<false>(SA, n, thread_count, thread_slots);
}

// Bit 31 of a kept entry takes its bit 30 (the name boundary); bit 30 clears.
std::int32_t lms_gather_marked_shift(std::int32_t *SA, std::int32_t n,
                                     std::int32_t thread_count, thread_slot *thread_slots) {
  return gather_marked_team<true>(SA, n, thread_count, thread_slots);
}

// ------------------------------------------------------------------ naming

namespace {

// Walks name slots [begin, end): a nonzero entry keeps bit 31 only when the
// nonzero entry before it in the range had it (the first one never does).
void mark_distinct_range(std::int32_t *slots, std::int64_t begin, std::int64_t end) {
  std::uint32_t previous = 0;
  for (std::int64_t i = begin; i < end; ++i) {
    const std::uint32_t x = static_cast<std::uint32_t>(slots[i]);
    slots[i] = static_cast<std::int32_t>(x & (previous | low31));
    previous = x != 0 ? x : previous;
  }
}

// Names entries [begin, end) of the sorted list from `name` on, the entry
// before begin taken as unmarked; returns the name after the last.
std::uint32_t renumber_marked_range(std::int32_t *SA, std::int32_t m, std::int64_t begin,
                                    std::int64_t end, std::uint32_t name) {
  std::uint32_t previous = 0;
  for (std::int64_t i = begin; i < end; ++i) {
    if (i + 32 < end) prefetch_write(name_slot(SA, m, clear_bit31(SA[i + 32])));
    const std::uint32_t x = static_cast<std::uint32_t>(SA[i]);
    const std::int32_t p = static_cast<std::int32_t>(x & low31);
    SA[i] = p;
    *name_slot(SA, m, p) = static_cast<std::int32_t>(name | (previous & x & mark31));
    name += x >> 31;
    previous = x;
  }
  return name;
}

}  // namespace

// Each share is walked on its own, so the first nonzero entry of every share
// loses its mark: a team may remove fewer positions, never a wrong one.
void lms_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                       std::int32_t thread_count) {
  const std::int64_t count = n >> 1;
  range_region(0, count, team_requested(thread_count, count),
               [&](std::int64_t lo, std::int64_t hi) { mark_distinct_range(SA + m, lo, hi); });
}

namespace {

// Count, then prefix: a share's first name is 1 plus the group ends of the
// shares before it. Returns the name after the last entry.
std::uint32_t renumber_marked_team(std::int32_t *SA, std::int32_t m, std::int32_t thread_count,
                                   thread_slot *thread_slots) {
  return static_cast<std::uint32_t>(count_then_prefix(
      m, team_requested(thread_count, m), thread_slots,
      [&](std::int64_t lo, std::int64_t hi) { return marked_entries(SA, lo, hi); },
      [&](std::int64_t lo, std::int64_t hi, std::int64_t before) {
        return renumber_marked_range(SA, m, lo, hi, 1 + static_cast<std::uint32_t>(before));
      }));
}

}  // namespace

// The sorted list carries bit 31 on the last entry of every group of equal
// LMS substrings. An entry is unique when it and the entry before it both end
// a group; the first entry of the walk (of every share, on a team) never is.
std::int32_t lms_renumber_and_mark_distinct(std::int32_t *SA, std::int32_t n, std::int32_t m,
                                            std::int32_t thread_count,
                                            thread_slot *thread_slots) {
  std::memset(SA + m, 0, static_cast<std::size_t>(n >> 1) * sizeof(std::int32_t));
  const std::int32_t names =
      static_cast<std::int32_t>(renumber_marked_team(SA, m, thread_count, thread_slots) - 1);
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
  const std::int64_t slot_count = n >> 1;
  range_region(0, slot_count, team_requested(thread_count, slot_count),
               [&](std::int64_t lo, std::int64_t hi) {
                 for (std::int64_t i = lo; i < hi; ++i)
                   slots[i] = slots[i] < 0 ? clear_bit31(slots[i]) : 0;
               });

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

namespace {

// Rewrites the names of sorted entries [begin, end): a unique name becomes
// the entry's rank with bit 31 (and marks its position in the text), any
// other name drops by the unique names before it, `removed` of them lying
// before begin. Returns the unique names of the range.
std::int64_t compact_rank_range(std::int32_t *T, std::int32_t *SA, std::int32_t m,
                                std::int64_t begin, std::int64_t end, std::uint32_t removed) {
  // Without branches (whether a name is unique does not follow a pattern):
  // every text entry of the list is rewritten, with bit 31 or unchanged.
  const std::uint32_t before = removed;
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
  std::int64_t i = begin;
  for (; i + 32 < end; ++i) {
    const std::int32_t ahead = SA[i + 32];
    prefetch_write(name_slot(SA, m, ahead));
    prefetch_write(&T[ahead]);
    step(i);
  }
  for (; i < end; ++i) step(i);
  return removed - before;
}

// Unique names among the names of sorted entries [begin, end).
std::int64_t unique_names(std::int32_t *SA, std::int32_t m, std::int64_t begin,
                          std::int64_t end) {
  std::int64_t unique = 0;
  for (std::int64_t i = begin; i < end; ++i) {
    if (i + 32 < end) prefetch_read(name_slot(SA, m, SA[i + 32]));
    unique += *name_slot(SA, m, SA[i]) < 0;
  }
  return unique;
}

struct split_counts {
  std::int64_t ranks, symbols;
};

// Splits SA[low .. high) from the top down: ranks (entries with bit 31) go
// below rank_top without the bit, names (positive entries) below symbol_top
// as name - 1, zeros are skipped. The symbol cursor never falls below the
// slot being read, so the symbols may share the range.
split_counts compact_split_range(std::int32_t *SA, std::int64_t low, std::int64_t high,
                                 std::int64_t rank_top, std::int64_t symbol_top) {
  std::int64_t r = rank_top - 1, s = symbol_top - 1;
  for (std::int64_t i = high - 1; i >= low; --i) {
    // Both writes are unconditional: a slot written without its cursor
    // moving is either rewritten later or lies in space already consumed.
    const std::int32_t e = SA[i];
    SA[r] = clear_bit31(e);
    r -= e < 0;
    SA[s] = static_cast<std::int32_t>(static_cast<std::uint32_t>(e) - 1u);
    s -= e > 0;
  }
  return {rank_top - 1 - r, symbol_top - 1 - s};
}

// Step 1 of the compaction, count then prefix: a share's names drop by the
// unique names of the shares before it. Returns f.
std::int32_t compact_ranks_team(std::int32_t *T, std::int32_t *SA, std::int32_t m,
                                std::int32_t thread_count, thread_slot *thread_slots) {
  return static_cast<std::int32_t>(count_then_prefix(
      m, team_requested(thread_count, m), thread_slots,
      [&](std::int64_t lo, std::int64_t hi) { return unique_names(SA, m, lo, hi); },
      [&](std::int64_t lo, std::int64_t hi, std::int64_t before) {
        return before + compact_rank_range(T, SA, m, lo, hi, static_cast<std::uint32_t>(before));
      }));
}

// Step 2: ranks to SA[m - f .. m), the reduced string to SA[n + fs - (m - f)
// .. n + fs), both in text order.
void compact_split_team(std::int32_t *SA, std::int32_t n, std::int32_t m, std::int32_t fs,
                        std::int32_t thread_count, thread_slot *thread_slots) {
  const std::int64_t slot_count = n >> 1;
#ifndef TRELVO_BASELINE
  // A team splits each share in place, its symbols down from the share's
  // top and its ranks down from the same place raised by n / 2 entries, in a
  // band above the name slots that needs m < fs.
  const std::int32_t team = m < fs ? team_requested(thread_count, slot_count) : 1;
  if (team > 1) {
#pragma omp parallel num_threads(team)
    {
      const int t = thread_number(), threads = team_size();
      const share_range r = range_share(m, slot_count, t, threads);
      const split_counts c = compact_split_range(SA, r.begin, r.end, r.end + slot_count, r.end);
      // The two piece sizes; each piece ends where its cursor started.
      // (lms_count and last_lms belong to the byte collection, which reads
      // them after the recursion.)
      thread_slots[t].position = c.ranks;
      thread_slots[t].count = c.symbols;
      team_barrier();
      if (t == 0) {
        auto share_end = [&](int u) { return range_share(m, slot_count, u, threads).end; };
        // Rank pieces first: the symbols' destination may cover the band.
        // Then the symbol pieces, each of which moves up or stays.
        pieces_stack(
            SA, m, threads, [&](int u) { return share_end(u) + slot_count; },
            [&](int u) { return thread_slots[u].position; });
        pieces_stack(
            SA, std::int64_t{n} + fs, threads, share_end,
            [&](int u) { return thread_slots[u].count; });
      }
    }
    return;
  }
#else
  (void)thread_count;
  (void)thread_slots;
#endif
  compact_split_range(SA, m, m + slot_count, m, std::int64_t{n} + fs);
}

}  // namespace

// Reduced string: the names minus one of the kept LMS positions, in text
// order, at SA[n + fs - (m - f) .. n + fs); below it, SA[n + fs - m ..
// n + fs - m + f), the ranks of the f removed positions in text order.
std::int32_t lms_compact(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                         std::int32_t fs, std::int32_t thread_count, thread_slot *thread_slots) {
  const std::int32_t f = compact_ranks_team(T, SA, m, thread_count, thread_slots);
  compact_split_team(SA, n, m, fs, thread_count, thread_slots);
  std::memmove(SA + (std::int64_t{n} + fs - m), SA + (m - f),
               static_cast<std::size_t>(f) * sizeof(std::int32_t));
  return f;
}

// ---------------------------------------------------------------- map back
//
// Both steps read a stream from the place that the counts of the shares
// before them give (count, then prefix).

namespace {

// Puts every marked text position of [begin, end) at its rank, read from
// ranks[j ..], and clears its mark.
void place_unique_range(std::int32_t *T, std::int32_t *SA, const std::int32_t *ranks,
                        std::int64_t begin, std::int64_t end, std::int64_t j) {
  for (std::int64_t i = begin; i < end; ++i) {
    if (T[i] < 0) {
      T[i] = clear_bit31(T[i]);
      SA[ranks[j++]] = static_cast<std::int32_t>(i);
      ++i;  // LMS positions are never adjacent
    }
  }
}

// Fills the zero entries of SA[begin .. end) from gaps[j ..].
void fill_gaps_range(std::int32_t *SA, const std::int32_t *gaps, std::int64_t begin,
                     std::int64_t end, std::int64_t j) {
  for (std::int64_t i = begin; i < end; ++i) {
    if (SA[i] == 0) SA[i] = gaps[j++];
  }
}

}  // namespace

void lms_place_unique(std::int32_t *T, std::int32_t *SA, std::int32_t n, std::int32_t m,
                      std::int32_t thread_count, thread_slot *thread_slots) {
  const std::int32_t *ranks = SA + (std::int64_t{n} - m - 1);
  count_then_prefix(
      n, team_requested(thread_count, n), thread_slots,
      [&](std::int64_t lo, std::int64_t hi) { return marked_entries(T, lo, hi); },
      [&](std::int64_t lo, std::int64_t hi, std::int64_t before) {
        place_unique_range(T, SA, ranks, lo, hi, before);
        return std::int64_t{0};
      });
}

void lms_fill_gaps(std::int32_t *SA, std::int32_t n, std::int32_t m, std::int32_t f,
                   std::int32_t thread_count, thread_slot *thread_slots) {
  const std::int32_t *gaps = SA + (std::int64_t{n} - m - 1 + f);
  count_then_prefix(
      m, team_requested(thread_count, m), thread_slots,
      [&](std::int64_t lo, std::int64_t hi) {
        std::int64_t zeros = 0;
        for (std::int64_t i = lo; i < hi; ++i) zeros += SA[i] == 0;
        return zeros;
      },
      [&](std::int64_t lo, std::int64_t hi, std::int64_t before) {
        fill_gaps_range(SA, gaps, lo, hi, before);
        return std::int64_t{0};
      });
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
