// Per-entry steps of the integer induction scans, shared by the one-thread
// scans (int_induction.cpp) and their chunk forms (int_chunk_scans.cpp).
//
// A scan reads the entry x at a slot, works out from the text through which
// bucket (or sub-bucket) the suffix one position to the left of x's suffix is
// placed, and places it there. Dir is +1 for a scan going up the array (it
// places through bucket heads, counting up) and -1 for one going down
// (through bucket ends, counting down). The pieces below are the text half of
// a step (what a chunk's stage records per entry) and the counter half (what
// thread 0 does per entry in a chunk's walk); the one-thread scans run both
// halves back to back.
#pragma once

#include <cstdint>

#include "int_phases.h"

namespace suffix_sort::scan_steps {

// Key of a staged entry that places nothing: only bit 31 set.
inline constexpr std::int32_t no_key = INT32_MIN;

// How a scan reads its entries: the six-counter scans use every entry (bit
// 31 is a boundary), the others only positive entries, with bit 30 a
// boundary in the four-counter scans.
enum class entry_kind { marked31, positive, positive30 };

inline std::int32_t clear_bit30(std::int32_t x) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) & ~mark30);
}

// Position bits of an entry; 0 for an entry the scan will not use or one not
// yet filled, which fetches the cells of position 0.
template <entry_kind Kind>
inline std::int32_t position_of(std::int32_t entry) {
  if constexpr (Kind == entry_kind::marked31) return clear_bit31(entry);
  return entry <= 0 ? 0 : Kind == entry_kind::positive30 ? clear_bit30(entry) : entry;
}

// Fetches the text cells T[p - 2] and T[p - 1] of an entry's position p (one
// line in the common case); positions below 2 fetch T[0].
template <entry_kind Kind>
[[gnu::always_inline]] inline void prefetch_text_of(const std::int32_t *T, std::int32_t entry) {
  const std::int32_t p = position_of<Kind>(entry);
  prefetch_read(&T[p >= 2 ? p - 2 : 0]);
}

// Next free slot of a bucket: heads count up, ends count down.
template <int Dir>
[[gnu::always_inline]] inline std::int32_t take_slot(std::int32_t &pointer) {
  return Dir > 0 ? pointer++ : --pointer;
}

// ------------------------------------------------------------- six counters
// counters[4c + t] is the next free slot of sub-bucket (c, t), counters[4c +
// 2 + t] its name tracker. Every entry read is a position with bit 31 as its
// name boundary.

// Sub-bucket 4c + t through which suffix p - 1 is placed, c = T[p - 1]: t = 1
// when p - 1's predecessor is L-type (T[p - 2] >= c going up; > c going down).
template <int Dir>
[[gnu::always_inline]] inline std::int64_t six_subbucket(const std::int32_t *T, std::int32_t p) {
  const std::int32_t c = T[p - 1];
  return 4 * std::int64_t{c} + (Dir > 0 ? T[p - 2] >= c : T[p - 2] > c);
}

// Places suffix p - 1 through sub-bucket v with the name counter d (which
// already counts the entry read): sink(slot, entry), then the tracker moves.
template <int Dir, class Sink>
[[gnu::always_inline]] inline void six_place(std::int32_t *counters, std::int64_t v, std::int32_t p,
                                             std::int32_t d, Sink &&sink) {
  const std::int32_t j = take_slot<Dir>(counters[v]);
  sink(j, with_bit31(p - 1, counters[v + 2] != d));
  counters[v + 2] = d;
}

// ------------------------------------------------------------ four counters
// counters[2c + f] is the name tracker of (c, f); the bucket pointers are
// heads (going up) or ends (going down). Entries > 0 are read; bit 30 is the
// name boundary, bit 31 of a placed entry the flag f.

// f of suffix p - 1, c = T[p - 1]: T[p - 2] < c going up, c < T[p - 2] going
// down.
template <int Dir>
[[gnu::always_inline]] inline std::uint32_t four_flag(const std::int32_t *T, std::int32_t p,
                                                      std::int32_t c) {
  return Dir > 0 ? T[p - 2] < c : c < T[p - 2];
}

// Places suffix p - 1 of the entry x read (tracker t = 2c + f, bucket pointer
// of c): sink(slot, entry).
template <int Dir, class Sink>
[[gnu::always_inline]] inline void four_place(std::int32_t *trackers, std::int32_t &bucket,
                                              std::int64_t t, std::uint32_t f, std::int32_t x,
                                              std::int32_t p, std::int32_t &d, Sink &&sink) {
  const std::int32_t r = trackers[t];
  const std::int32_t j = take_slot<Dir>(bucket);
  d += static_cast<std::int32_t>(bit30_of(x));
  trackers[t] = d;
  sink(j, with_bit30(with_bit31(p - 1, f != 0), d != r));
}

// ----------------------------------------------- two and one counter, final
// Both place suffix p = x - 1 through the bucket of c = T[p], with bit 31
// when the predecessor is S-type going up (T[p - 1] < c) or L-type going
// down (T[p - 1] > c). The partial scans never read a position below 2; the
// final scans read position 1, whose suffix 0 compares T[0] with itself.

struct induced_suffix {
  std::int32_t symbol;
  std::int32_t entry;
};

template <int Dir>
[[gnu::always_inline]] inline bool predecessor_marked(std::int32_t predecessor, std::int32_t c) {
  return Dir > 0 ? predecessor < c : predecessor > c;
}

template <int Dir>
[[gnu::always_inline]] inline induced_suffix partial_induced(const std::int32_t *T,
                                                             std::int32_t x) {
  const std::int32_t c = T[x - 1];
  return {c, with_bit31(x - 1, predecessor_marked<Dir>(T[x - 2], c))};
}

template <int Dir>
[[gnu::always_inline]] inline induced_suffix final_induced(const std::int32_t *T, std::int32_t x) {
  const std::int32_t p = x - 1;
  const std::int32_t c = T[p];
  return {c, with_bit31(p, predecessor_marked<Dir>(T[p - (p > 0)], c))};
}

}  // namespace suffix_sort::scan_steps
