// Thread slots, stage buffers, team rules and the range split shared by every
// parallel region of the sorter.
//
// A phase is written once as a one-thread worker over a range. Its parallel
// form is an OpenMP region that splits the range by the team the runtime
// actually granted (never by the team requested) and calls the same worker on
// each share. The build without the OpenMP runtime (TRELVO_BASELINE) compiles
// the worker alone: the query wrappers below answer "one thread", the region
// helpers call the worker directly, and there are no thread slots.
//
// Typical use inside a phase:
//
//   const std::int32_t team = team_requested(thread_count, n);
//   range_region(0, n, team, [&](std::int64_t lo, std::int64_t hi) {
//     phase_worker(..., lo, hi);
//   });
//
// A region whose per-thread state was planned for a given team (stage buffers
// sized for it, results that must line up with an earlier region) uses
// planned_region: when the runtime grants a different team, thread 0 runs the
// one-thread worker over everything and the shares are never used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifndef TRELVO_BASELINE
#include <omp.h>
#endif

namespace suffix_sort {

// ---------------------------------------------------------------- records

struct scan_pair;

// One per thread of a team; thread t of a region uses record t. The four
// 64-bit fields are results a thread writes before a barrier and the merging
// thread reads after it; their meaning belongs to the region.
struct alignas(64) thread_slot {
  std::int64_t position;
  std::int64_t count;
  std::int64_t lms_count;
  std::int64_t last_lms;
  std::int32_t *counters;  // counters_per_thread int32, 4096-byte aligned
  scan_pair *stage;        // stage_pairs_per_thread pairs
};

// A staged entry: key is a bucket or symbol while staging and the target slot
// (negative: nothing written) after the merge; value what was read or what to
// write.
struct scan_pair {
  std::int32_t key;
  std::int32_t value;
};

static_assert(sizeof(thread_slot) == 64, "one cache line per thread record");
static_assert(sizeof(scan_pair) == 8, "a pair is 64 bits");

inline constexpr std::int64_t counters_per_thread = 1024;
inline constexpr std::int64_t stage_pairs_per_thread = 24576;

// Phases walking fewer items than this stay on one thread.
inline constexpr std::int64_t parallel_threshold = 65536;
// Shares of the range split are multiples of this many entries.
inline constexpr std::int64_t share_granule = 16;

// Upper bound of a resolved thread count. The run regions of the byte
// scans cap a run at 16 * T * (768 - T) entries when they stage two pairs per
// entry, so T must stay below 768 for every cap to be positive; 256 threads
// also bound the per-call memory of the slots and of the inverse transform's
// thread areas.
inline constexpr std::int32_t max_thread_count = 256;

// ------------------------------------------------------- runtime queries
// Each answers for the calling thread; without the runtime, one thread.

inline int thread_number() {
#ifndef TRELVO_BASELINE
  return omp_get_thread_num();
#else
  return 0;
#endif
}

inline int team_size() {
#ifndef TRELVO_BASELINE
  return omp_get_num_threads();
#else
  return 1;
#endif
}

inline int runtime_max_threads() {
#ifndef TRELVO_BASELINE
  return omp_get_max_threads();
#else
  return 1;
#endif
}

inline bool dynamic_teams() {
#ifndef TRELVO_BASELINE
  return omp_get_dynamic() != 0;
#else
  return false;
#endif
}

// -------------------------------------------------------------- team rules

// The thread count an entry works with: 0 becomes the runtime's default,
// and the result is clamped to 1 .. max_thread_count. `requested` must not be
// negative (the entries reject that first). Always 1 without the runtime.
std::int32_t resolve_thread_count(std::int32_t requested);

// Team of a region over `items` items: thread_count when it is above 1 and
// items reach `threshold`, else 1.
inline std::int32_t team_requested(std::int32_t thread_count, std::int64_t items,
                                   std::int64_t threshold = parallel_threshold) {
  return thread_count > 1 && items >= threshold ? thread_count : 1;
}

// As team_requested, for regions whose per-thread state is planned for the
// requested team: one thread whenever the runtime adjusts teams dynamically.
// The runtime is asked only when the other conditions already hold.
inline std::int32_t team_requested_planned(std::int32_t thread_count, std::int64_t items,
                                           std::int64_t threshold = parallel_threshold) {
  return team_requested(thread_count, items, threshold) > 1 && !dynamic_teams() ? thread_count
                                                                                 : 1;
}

// ------------------------------------------------------------------ splits

struct share_range {
  std::int64_t begin;
  std::int64_t end;
};

// Share of thread t in a team of `team` over [start, start + length): every
// thread but the last takes length / team rounded down to a multiple of 16,
// the last takes the rest (everything when length < 16 * team).
inline share_range range_share(std::int64_t start, std::int64_t length, int t, int team) {
  const std::int64_t share = (length / team) & ~(share_granule - 1);
  const std::int64_t begin = start + share * t;
  return {begin, t == team - 1 ? start + length : begin + share};
}

struct stream_share {
  std::int64_t first;
  std::int64_t count;
};

// Consecutive streams of thread t out of `streams`: streams / team each, one
// more for the first streams % team threads.
inline stream_share stream_share_of(std::int64_t streams, int t, int team) {
  const std::int64_t q = streams / team, e = streams % team;
  return {t * q + (t < e ? t : e), q + (t < e ? 1 : 0)};
}

// ----------------------------------------------------------------- regions

// Runs worker(begin, end) over [start, start + length): as one call when
// `team` is 1 (or without the runtime), else as a region of `team` threads,
// each thread on its share of the split by the granted team.
template <class Worker>
inline void range_region(std::int64_t start, std::int64_t length, std::int32_t team,
                         Worker &&worker) {
#ifndef TRELVO_BASELINE
  if (team > 1) {
#pragma omp parallel num_threads(team)
    {
      const share_range r = range_share(start, length, omp_get_thread_num(), omp_get_num_threads());
      worker(r.begin, r.end);
    }
    return;
  }
#else
  (void)team;
#endif
  worker(start, start + length);
}

// A region planned for exactly `team` threads. When the runtime grants that
// team, every thread runs parallel_body(t, team) (barriers inside are safe:
// all threads of a team see the same size). When it grants any other team,
// or `team` is 1, single_body() runs once, on thread 0 of the region or on
// the caller.
template <class ParallelBody, class SingleBody>
inline void planned_region(std::int32_t team, ParallelBody &&parallel_body,
                           SingleBody &&single_body) {
#ifndef TRELVO_BASELINE
  if (team > 1) {
#pragma omp parallel num_threads(team)
    {
      if (omp_get_num_threads() == team) {
        parallel_body(omp_get_thread_num(), static_cast<int>(team));
      } else if (omp_get_thread_num() == 0) {
        single_body();
      }
    }
    return;
  }
#else
  (void)team;
  (void)parallel_body;
#endif
  single_body();
}

// Explicit barrier of the current team; nothing without the runtime.
inline void team_barrier() {
#ifndef TRELVO_BASELINE
#pragma omp barrier
#endif
}

// ---------------------------------------------------------- thread slots

#ifndef TRELVO_BASELINE
// thread_count records (thread_count > 1) with their counter areas and stage
// buffers, three 4096-byte aligned blocks; null, with nothing held, when any
// block cannot be obtained. Fields, counters and stages are left unset.
thread_slot *thread_slots_create(std::int32_t thread_count);

// Releases the stage block, the counter block, then the records; null is
// skipped.
void thread_slots_free(thread_slot *slots);
#endif

// The stage buffers of all slots lie end to end: the chunk scans use them as
// one cache of thread_count * stage_pairs_per_thread pairs.
inline scan_pair *chunk_cache(thread_slot *slots) { return slots[0].stage; }

// Entries of one chunk of the chunk-parallel scans.
inline std::int64_t chunk_entries(std::int32_t thread_count) {
  return std::int64_t{thread_count} * stage_pairs_per_thread;
}
// A chunk with fewer entries than this runs on one thread.
inline constexpr std::int64_t chunk_team_threshold = 16384;

// Longest run of the byte run regions. A run of at most
// 16 * T * (1536 / pairs - T) entries, split by the team it was planned for,
// gives its last (longest) share at most
//   run / T + 16 * (T - 1) <= 16 * (1536 / pairs - 1)
// entries, since every other share is run / T rounded down to a multiple of
// 16; staged at `pairs` pairs per entry that share fits its stage buffer.
// The right-to-left scan of the sampled transform stages two pairs per entry,
// the other scans one.
inline constexpr std::int64_t run_cap_base = 1536;
inline std::int64_t run_cap(std::int32_t thread_count, int pairs_per_entry = 1) {
  return 16 * std::int64_t{thread_count} * (run_cap_base / pairs_per_entry - thread_count);
}
inline std::int64_t run_cap_two_pairs(std::int32_t thread_count) {
  return run_cap(thread_count, 2);
}
// Runs shorter than this are scanned by the driver itself; a run gets a
// team only from run_team_threshold entries on.
inline constexpr std::int64_t run_region_threshold = 32;
inline constexpr std::int64_t run_team_threshold = 16384;

// Team of a run region over `entries` entries: one thread below
// run_team_threshold or with dynamic teams, else one thread per
// run_team_threshold entries (per half of it when two pairs are staged per
// entry), at least two and at most thread_count. Most runs of a scan are far
// shorter than the cap, and each region costs a barrier and a join, both of
// which wait for the slowest member of the team: on a loaded machine that is
// a member the scheduler has not run yet, so a team larger than the work
// needs loses more at the barrier than it gains in the shares.
//
// Every share still fits its stage buffer: with u >= entries / E threads
// (E the entries per thread above) a share holds at most
// entries / u + 16 * (u - 1) <= E + 16 * 255 entries (16384 + 4080 single
// pairs, or 8192 + 4080 double pairs, both within 24576 pairs), and with
// u = thread_count the run cap applies.
inline std::int32_t run_team(std::int32_t thread_count, std::int64_t entries,
                             int pairs_per_entry = 1) {
  if (team_requested_planned(thread_count, entries, run_team_threshold) == 1) return 1;
  const std::int64_t per_thread = run_team_threshold / pairs_per_entry;
  const std::int64_t wanted = std::max<std::int64_t>(2, (entries + per_thread - 1) / per_thread);
  return wanted < thread_count ? static_cast<std::int32_t>(wanted) : thread_count;
}
static_assert(run_team_threshold + 16 * (max_thread_count - 1) <= stage_pairs_per_thread &&
                  run_team_threshold / 2 + 16 * (max_thread_count - 1) <= stage_pairs_per_thread / 2,
              "a run share of a smaller team fits its stage buffer");

static_assert(max_thread_count < run_cap_base / 2, "run caps stay positive");
static_assert(16 * (run_cap_base - 1) <= stage_pairs_per_thread,
              "a run share of one pair per entry fits its stage buffer");
static_assert(2 * 16 * (run_cap_base / 2 - 1) <= stage_pairs_per_thread,
              "a run share of two pairs per entry fits its stage buffer");

// Sum of the `count` fields of records [0, t): thread t's starting offset in
// a count-then-prefix merge.
inline std::int64_t counts_before(const thread_slot *slots, int t) {
  std::int64_t sum = 0;
  for (int u = 0; u < t; ++u) sum += slots[u].count;
  return sum;
}

// Entries of a[lo .. hi) with bit 31 set: the count step of the merges over
// marked entries.
inline std::int64_t marked_entries(const std::int32_t *a, std::int64_t lo, std::int64_t hi) {
  std::int64_t marked = 0;
  for (std::int64_t i = lo; i < hi; ++i) marked += a[i] < 0;
  return marked;
}

// Count, then prefix, over [0, length): on a team of `team` threads (1: on
// the calling thread, without counting) every thread counts its share with
// count(begin, end) into its slot and, after a barrier, runs walk(begin, end,
// before), `before` being the counts of the shares before it. Returns what
// the walk of the last share returned.
template <class Count, class Walk>
inline std::int64_t count_then_prefix(std::int64_t length, std::int32_t team,
                                      thread_slot *thread_slots, Count &&count, Walk &&walk) {
#ifndef TRELVO_BASELINE
  if (team > 1) {
    std::int64_t last = 0;
#pragma omp parallel num_threads(team)
    {
      const int t = omp_get_thread_num(), threads = omp_get_num_threads();
      const share_range r = range_share(0, length, t, threads);
      thread_slots[t].count = count(r.begin, r.end);
      team_barrier();
      const std::int64_t result = walk(r.begin, r.end, counts_before(thread_slots, t));
      if (t == threads - 1) last = result;
    }
    return last;
  }
#else
  (void)team;
  (void)thread_slots;
  (void)count;
#endif
  return walk(0, length, 0);
}

// Gather, then move, upwards (compaction): thread u left slots[u].count
// entries from slots[u].position. Appends pieces 1 .. team - 1 after piece 0
// in thread order, with overlap-safe copies, and returns the joined count.
template <class T>
inline std::int64_t pieces_join_up(T *array, const thread_slot *slots, int team) {
  std::int64_t end = slots[0].position + slots[0].count;
  for (int u = 1; u < team; ++u) {
    if (slots[u].count > 0 && slots[u].position != end)
      std::memmove(array + end, array + slots[u].position, slots[u].count * sizeof(T));
    end += slots[u].count;
  }
  return end - slots[0].position;
}

// Moves the pieces of threads team - 1 down to 0, in that order, so that
// they stand one after another in thread order and end at `top`: piece u
// holds count_of(u) entries ending (exclusive) at end_of(u). Copies are
// overlap-safe; a piece must not be overwritten before it moves, which holds
// when every piece moves up or stays. Returns where the joined pieces start.
template <class T, class End, class Count>
inline std::int64_t pieces_stack(T *array, std::int64_t top, int team, End &&end_of,
                                 Count &&count_of) {
  for (int u = team - 1; u >= 0; --u) {
    const std::int64_t count = count_of(u), from = end_of(u) - count;
    top -= count;
    if (count > 0 && from != top)
      std::memmove(array + top, array + from, static_cast<std::size_t>(count) * sizeof(T));
  }
  return top;
}

// Gather, then move, downwards (collection): thread u left slots[u].count
// entries ending at slots[u].position (exclusive). From the last thread to the
// first, each list is moved up so that it ends just below the list placed
// after it; the last list stays. Returns where the joined list starts.
template <class T>
inline std::int64_t pieces_join_down(T *array, const thread_slot *slots, int team) {
  return pieces_stack(
      array, slots[team - 1].position, team, [&](int u) { return slots[u].position; },
      [&](int u) { return slots[u].count; });
}

}  // namespace suffix_sort
