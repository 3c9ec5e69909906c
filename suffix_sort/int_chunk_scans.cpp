// The integer induction scans of one level on a team of threads.
//
// A scan over a range of 65536 entries or more on several threads runs in
// chunks of thread_count * 24576 entries, taken in scan order, one parallel
// region per chunk (a chunk under 16384 entries runs the one-thread scan).
// In a chunk's region:
//   stage   every thread records, for each entry of its share, one pair in
//           the chunk cache: the (sub-)bucket its induced suffix goes through
//           and the entry read or the entry to place; it changes the slot as
//           the one-thread scan changes it on reading;
//   walk    thread 0 alone goes through the chunk's pairs in scan order and
//           does all the counter and name-counter work of the one-thread
//           scan, turning each pair into (target slot, entry to write). A
//           target inside the chunk is a slot the scan reads later in the
//           same walk: thread 0 stages the placed entry into that slot's pair
//           itself, and the pair writes what the scan leaves in the slot
//           after reading it;
//   commit  every thread writes the pairs of its share.
// Every target receives exactly one pair, so the commits never meet, and the
// result is the one-thread scan's over the same range for any team size.
#include <algorithm>

#include "int_phases.h"
#include "int_scan_steps.h"

namespace suffix_sort {

namespace {

// ------------------------------------------------------------ scan kinds
// Each kind tells the chunk machinery, for its scan in direction Dir:
//   run(d, start, length)   the one-thread scan; returns the name counter
//   stage(x)                the pair of an entry x read
//   after_read(x)           what the scan leaves in a slot after reading x
//                           (kinds with keeps_slot leave every slot as read)
//   place(pair, d)          the walk's step for a staged pair: false when it
//                           places nothing, else the pair becomes (target,
//                           entry placed)
//   fetch(key)              fetches the counters the walk's step for a pair
//                           of that key will touch
//   commit_all              every pair writes (else those with a target)

template <int Dir>
struct six_scan {
  const std::int32_t *T;
  std::int32_t *SA;
  std::int32_t *counters;
  static constexpr scan_steps::entry_kind kind = scan_steps::entry_kind::marked31;
  static constexpr bool keeps_slot = true;
  static constexpr bool commit_all = true;

  std::int32_t run(std::int32_t d, std::int64_t start, std::int64_t length) const {
    return Dir > 0 ? partial_scan_left_to_right_six(T, SA, counters, d, start, length)
                   : partial_scan_right_to_left_six(T, SA, counters, d, start, length);
  }
  // A slot not yet filled (0, or only the group mark of bit 31) is staged
  // with sub-bucket 0; an earlier entry of the chunk fills it and restages
  // it before the walk reaches it. Its position bits must not reach the
  // text: they would address the cells before T[0].
  scan_pair stage(std::int32_t x) const {
    const std::int32_t p = clear_bit31(x);
    return {p == 0 ? 0 : static_cast<std::int32_t>(scan_steps::six_subbucket<Dir>(T, p)), x};
  }
  static std::int32_t after_read(std::int32_t x) { return x; }
  bool place(scan_pair &q, std::int32_t &d) const {
    d += static_cast<std::int32_t>(bit31_of(q.value));
    scan_steps::six_place<Dir>(counters, q.key, clear_bit31(q.value), d,
                               [&](std::int32_t j, std::int32_t e) {
                                 q = {j, e};
                               });
    return true;
  }
  void fetch(std::int32_t key) const { prefetch_write(&counters[key]); }
};

template <int Dir>
struct four_scan {
  const std::int32_t *T;
  std::int32_t *SA;
  std::int32_t k;
  std::int32_t *counters;  // the trackers in 2k cells, then heads and ends
  std::int32_t *buckets;   // the heads going up, the ends going down
  static constexpr scan_steps::entry_kind kind = scan_steps::entry_kind::positive30;
  static constexpr bool keeps_slot = false;
  static constexpr bool commit_all = false;

  std::int32_t run(std::int32_t d, std::int64_t start, std::int64_t length) const {
    return Dir > 0 ? partial_scan_left_to_right_four(T, SA, k, counters, d, start, length)
                   : partial_scan_right_to_left_four(T, SA, k, counters, d, start, length);
  }
  scan_pair stage(std::int32_t x) const {
    if (x <= 0) return {scan_steps::no_key, x};
    const std::int32_t p = scan_steps::clear_bit30(x);
    const std::int32_t c = T[p - 1];
    return {2 * c + static_cast<std::int32_t>(scan_steps::four_flag<Dir>(T, p, c)), x};
  }
  static std::int32_t after_read(std::int32_t x) {
    if (x > 0) return 0;
    return Dir > 0 ? clear_bit31(x) : x;
  }
  bool place(scan_pair &q, std::int32_t &d) const {
    if (q.key < 0) return false;
    const std::uint32_t f = static_cast<std::uint32_t>(q.key) & 1u;
    scan_steps::four_place<Dir>(counters, buckets[q.key >> 1], q.key, f, q.value,
                                scan_steps::clear_bit30(q.value), d,
                                [&](std::int32_t j, std::int32_t e) {
                                  q = {j, e};
                                });
    return true;
  }
  void fetch(std::int32_t key) const {
    if (key < 0) return;
    prefetch_write(&counters[key]);
    prefetch_write(&buckets[key >> 1]);
  }
};

// The two- and one-counter partial scans and the final scans: no names, the
// pair carries the suffix to place from the stage on.
template <int Dir, bool Final>
struct bucket_scan {
  const std::int32_t *T;
  std::int32_t *SA;
  std::int32_t *buckets;  // heads going up, ends going down
  static constexpr scan_steps::entry_kind kind = scan_steps::entry_kind::positive;
  static constexpr bool keeps_slot = false;
  static constexpr bool commit_all = false;

  std::int32_t run(std::int32_t d, std::int64_t start, std::int64_t length) const {
    if constexpr (Final) {
      if constexpr (Dir > 0)
        final_scan_left_to_right_int(T, SA, buckets, start, length);
      else
        final_scan_right_to_left_int(T, SA, buckets, start, length);
    } else {
      if constexpr (Dir > 0)
        partial_scan_left_to_right_two(T, SA, buckets, start, length);
      else
        partial_scan_right_to_left_two(T, SA, buckets, start, length);
    }
    return d;
  }
  scan_pair stage(std::int32_t x) const {
    if (x <= 0) return {scan_steps::no_key, x};
    const scan_steps::induced_suffix s =
        Final ? scan_steps::final_induced<Dir>(T, x) : scan_steps::partial_induced<Dir>(T, x);
    return {s.symbol, s.entry};
  }
  static std::int32_t after_read(std::int32_t x) {
    if constexpr (Final) return Dir > 0 ? flip_bit31(x) : clear_bit31(x);
    if (x > 0) return 0;
    return Dir > 0 ? clear_bit31(x) : x;
  }
  bool place(scan_pair &q, std::int32_t &) const {
    if (q.key < 0) return false;
    q.key = scan_steps::take_slot<Dir>(buckets[q.key]);
    return true;
  }
  void fetch(std::int32_t key) const {
    if (key >= 0) prefetch_write(&buckets[key]);
  }
};

}  // namespace

#ifndef TRELVO_BASELINE

// Fetch distance of the stage, walk and commit loops.
namespace {
inline constexpr std::int64_t chunk_prefetch_distance = 32;
}  // namespace

// ------------------------------------------------------ stage and commit
// The pairs of one share: pairs[u] belongs to the entry at slot start + u.

void chunk_scan_stage(const std::int32_t *T, const std::int32_t *SA, scan_pair *pairs,
                      std::int64_t start, std::int64_t length) {
  constexpr std::int64_t ahead = 2 * chunk_prefetch_distance;
  for (std::int64_t u = 0; u < length; ++u) {
    if (u + ahead < length) prefetch_read(&T[SA[start + u + ahead]]);
    const std::int32_t p = SA[start + u];
    pairs[u] = {T[p], p};
  }
}

void chunk_scan_commit(std::int32_t *SA, const scan_pair *pairs, std::int64_t count) {
  for (std::int64_t u = 0; u < count; ++u) {
    if (u + chunk_prefetch_distance < count)
      prefetch_write(&SA[pairs[u + chunk_prefetch_distance].key]);
    SA[pairs[u].key] = pairs[u].value;
  }
}

void chunk_scan_commit_kept(std::int32_t *SA, scan_pair *pairs, std::int64_t count) {
  std::int64_t kept = 0;
  for (std::int64_t u = 0; u < count; ++u) {
    const scan_pair q = pairs[u];
    pairs[kept] = q;
    kept += q.key >= 0;
  }
  chunk_scan_commit(SA, pairs, kept);
}

namespace {

// --------------------------------------------------------- chunk regions

// Stage of the entries [begin, end) of the chunk that starts at s.
template <class Scan>
void chunk_stage(const Scan &scan, scan_pair *cache, std::int64_t s, std::int64_t begin,
                 std::int64_t end) {
  std::int32_t *SA = scan.SA;
  for (std::int64_t i = begin; i < end; ++i) {
    if (i + chunk_prefetch_distance < end)
      scan_steps::prefetch_text_of<Scan::kind>(scan.T, SA[i + chunk_prefetch_distance]);
    const std::int32_t x = SA[i];
    cache[i - s] = scan.stage(x);
    if constexpr (!Scan::keeps_slot) SA[i] = Scan::after_read(x);
  }
}

// Thread 0's walk over the chunk [s, s + length) in scan order; returns the
// name counter.
template <int Dir, class Scan>
std::int32_t chunk_walk(const Scan &scan, scan_pair *cache, std::int64_t s, std::int64_t length,
                        std::int32_t d) {
  auto visit = [&](std::int64_t u) {
    const std::int64_t ahead = u + Dir * chunk_prefetch_distance;
    if (static_cast<std::uint64_t>(ahead) < static_cast<std::uint64_t>(length))
      scan.fetch(cache[ahead].key);
    scan_pair &q = cache[u];
    if (!scan.place(q, d)) return;
    const std::int64_t inside = std::int64_t{q.key} - s;
    if (static_cast<std::uint64_t>(inside) < static_cast<std::uint64_t>(length)) {
      cache[inside] = scan.stage(q.value);
      q.value = Scan::after_read(q.value);
    }
  };
  if constexpr (Dir > 0) {
    for (std::int64_t u = 0; u < length; ++u) visit(u);
  } else {
    for (std::int64_t u = length - 1; u >= 0; --u) visit(u);
  }
  return d;
}

// One chunk [s, s + length) on a team of up to `team` threads; a team of one
// runs the one-thread scan.
template <int Dir, class Scan>
std::int32_t chunk_region(const Scan &scan, std::int32_t d, std::int64_t s, std::int64_t length,
                          std::int32_t team, scan_pair *cache) {
  std::int32_t result = d;
#pragma omp parallel num_threads(team)
  {
    const int t = omp_get_thread_num(), threads = omp_get_num_threads();
    if (threads == 1) {
      result = scan.run(d, s, length);
    } else {
      const share_range r = range_share(s, length, t, threads);
      chunk_stage(scan, cache, s, r.begin, r.end);
#pragma omp barrier
      if (t == 0) result = chunk_walk<Dir>(scan, cache, s, length, d);
#pragma omp barrier
      scan_pair *own = cache + (r.begin - s);
      if constexpr (Scan::commit_all)
        chunk_scan_commit(scan.SA, own, r.end - r.begin);
      else
        chunk_scan_commit_kept(scan.SA, own, r.end - r.begin);
    }
  }
  return result;
}

// The scan over [start, start + length) in chunks of thread_count * 24576
// entries in scan order, carrying the name counter from chunk to chunk.
template <int Dir, class Scan>
std::int32_t chunk_loop(const Scan &scan, std::int32_t d, std::int64_t start, std::int64_t length,
                        std::int32_t thread_count, thread_slot *thread_slots) {
  const std::int64_t width = chunk_entries(thread_count);
  scan_pair *cache = chunk_cache(thread_slots);
  auto one_chunk = [&](std::int64_t s, std::int64_t size) {
    d = size < chunk_team_threshold ? scan.run(d, s, size)
                                    : chunk_region<Dir>(scan, d, s, size, thread_count, cache);
  };
  const std::int64_t end = start + length;
  if constexpr (Dir > 0) {
    for (std::int64_t s = start; s < end; s += width) one_chunk(s, std::min(width, end - s));
  } else {
    for (std::int64_t e = end; e > start; e -= width) {
      const std::int64_t s = std::max(start, e - width);
      one_chunk(s, e - s);
    }
  }
  return d;
}

}  // namespace

#endif  // TRELVO_BASELINE

// ------------------------------------------------------- the level's scans
// One thread, or a range under 65536 entries, runs the one-thread scan over
// the whole range; a team runs it in chunks.

namespace {

template <int Dir, class Scan>
std::int32_t scan_team(const Scan &scan, std::int32_t d, std::int64_t start, std::int64_t length,
                       std::int32_t thread_count, thread_slot *thread_slots) {
#ifndef TRELVO_BASELINE
  if (team_requested(thread_count, length) > 1)
    return chunk_loop<Dir>(scan, d, start, length, thread_count, thread_slots);
#else
  (void)thread_count;
  (void)thread_slots;
#endif
  return scan.run(d, start, length);
}

}  // namespace

std::int32_t partial_scan_left_to_right_six_team(const std::int32_t *T, std::int32_t *SA,
                                                 std::int32_t *counters, std::int32_t d,
                                                 std::int64_t start, std::int64_t length,
                                                 std::int32_t thread_count,
                                                 thread_slot *thread_slots) {
  return scan_team<+1>(six_scan<+1>{T, SA, counters}, d, start, length, thread_count, thread_slots);
}

std::int32_t partial_scan_right_to_left_six_team(const std::int32_t *T, std::int32_t *SA,
                                                 std::int32_t *counters, std::int32_t d,
                                                 std::int64_t start, std::int64_t length,
                                                 std::int32_t thread_count,
                                                 thread_slot *thread_slots) {
  return scan_team<-1>(six_scan<-1>{T, SA, counters}, d, start, length, thread_count, thread_slots);
}

std::int32_t partial_scan_left_to_right_four_team(const std::int32_t *T, std::int32_t *SA,
                                                  std::int32_t n, std::int32_t k,
                                                  std::int32_t *counters, std::int32_t d,
                                                  std::int32_t thread_count,
                                                  thread_slot *thread_slots) {
  return scan_team<+1>(four_scan<+1>{T, SA, k, counters, counters + 2 * std::int64_t{k}}, d, 0, n,
                       thread_count, thread_slots);
}

std::int32_t partial_scan_right_to_left_four_team(const std::int32_t *T, std::int32_t *SA,
                                                  std::int32_t n, std::int32_t k,
                                                  std::int32_t *counters, std::int32_t d,
                                                  std::int32_t thread_count,
                                                  thread_slot *thread_slots) {
  return scan_team<-1>(four_scan<-1>{T, SA, k, counters, counters + 3 * std::int64_t{k}}, d, 0, n,
                       thread_count, thread_slots);
}

void partial_scan_right_to_left_two_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                         std::int32_t *ends, std::int32_t thread_count,
                                         thread_slot *thread_slots) {
  scan_team<-1>(bucket_scan<-1, false>{T, SA, ends}, 0, 0, n, thread_count, thread_slots);
}

void final_scan_right_to_left_int_team(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                       std::int32_t *ends, std::int32_t thread_count,
                                       thread_slot *thread_slots) {
  scan_team<-1>(bucket_scan<-1, true>{T, SA, ends}, 0, 0, n, thread_count, thread_slots);
}

namespace {

// Suffix n - 1 is L-type: it goes to the head of its bucket, marked when its
// predecessor is S-type, before the scan reads slot 0.
template <bool Final>
void induce_left_to_right(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                          std::int32_t *heads, std::int32_t thread_count,
                          thread_slot *thread_slots) {
  const std::int32_t c = T[n - 1];
  SA[heads[c]++] = with_bit31(n - 1, T[n - 2] < c);
  scan_team<+1>(bucket_scan<+1, Final>{T, SA, heads}, 0, 0, n, thread_count, thread_slots);
}

}  // namespace

void partial_induce_left_to_right_two(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                      std::int32_t *heads, std::int32_t thread_count,
                                      thread_slot *thread_slots) {
  induce_left_to_right<false>(T, SA, n, heads, thread_count, thread_slots);
}

void final_induce_left_to_right_int(const std::int32_t *T, std::int32_t *SA, std::int32_t n,
                                    std::int32_t *heads, std::int32_t thread_count,
                                    thread_slot *thread_slots) {
  induce_left_to_right<true>(T, SA, n, heads, thread_count, thread_slots);
}

}  // namespace suffix_sort
