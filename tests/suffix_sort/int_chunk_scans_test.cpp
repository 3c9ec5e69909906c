// The integer induction scans on teams of threads: every scan run in chunks
// (and the group marks and marker shift run on a team) must leave exactly
// what the one-thread scan leaves in the array, in the counters and in the
// name counter, for every team size and wherever the chunk edges fall.
//
// The states the scans start from are built here from the text itself: the
// types of its positions, its LMS positions sorted by first symbol and, for
// the final scans, the LMS suffixes in their sorted order (taken from the
// one-thread sorter). Each scan is run from the state the one-thread scans
// before it left.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "int_phases.h"
#include "parallel.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

constexpr std::int32_t team_sizes[] = {2, 3, 4, 8, 9, 16, 17};

std::int64_t chunk_width(std::int32_t threads) { return std::int64_t{threads} * 24576; }

// ------------------------------------------------------------------ texts

using text_t = std::vector<std::int32_t>;

struct text_shape {
  std::vector<std::uint8_t> l_type;  // 1 at L-type positions
  std::int32_t first = -1;           // leftmost LMS position, -1 when there is none
  std::vector<std::int32_t> lms;     // LMS positions after `first`, increasing
  std::int64_t left = 0;             // LMS and L-after-L positions after `first`
  std::int64_t right = 0;            // S-after-S and L-after-S positions after `first`
};

bool is_lms(const std::vector<std::uint8_t> &l_type, std::int64_t p) {
  return p > 0 && !l_type[p] && l_type[p - 1];
}

text_shape shape_of(const text_t &T) {
  const std::int64_t n = static_cast<std::int64_t>(T.size());
  text_shape s;
  s.l_type.assign(n, 1);
  for (std::int64_t p = n - 2; p >= 0; --p)
    s.l_type[p] = T[p] > T[p + 1] || (T[p] == T[p + 1] && s.l_type[p + 1]);
  for (std::int64_t p = 1; p < n; ++p) {
    if (!is_lms(s.l_type, p)) continue;
    if (s.first < 0) {
      s.first = static_cast<std::int32_t>(p);
    } else {
      s.lms.push_back(static_cast<std::int32_t>(p));
    }
  }
  for (std::int64_t p = s.first + 1; s.first >= 0 && p < n; ++p) {
    const bool left_region = is_lms(s.l_type, p) || (s.l_type[p] && s.l_type[p - 1]);
    ++(left_region ? s.left : s.right);
  }
  return s;
}

text_t random_symbols(std::int64_t count, std::int32_t low, std::int32_t high,
                      std::mt19937_64 &rng) {
  text_t t(static_cast<std::size_t>(count));
  for (auto &c : t)
    c = low + static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(high - low + 1));
  return t;
}

// 0^prefix, a random body over 2 .. k - 3, the largest symbol repeated
// `l_run` times, symbol 1 repeated `s_run` times, another random body. The
// prefix holds no LMS position, so it adds to the text alone; every symbol
// of the first run after its first one is L-type after L-type (one more
// left-region entry, a chain the left-to-right scans induce slot after
// slot), every symbol of the second after its first is S-type after S-type
// (one more right-region entry, a chain going down). Symbol k - 2 never
// occurs: it has no LMS suffix, and its group mark falls on the first empty
// slot of the largest symbol's chain.
text_t runs_text(std::int32_t k, std::int64_t prefix, std::int64_t body, std::int64_t l_run,
                 std::int64_t s_run, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  text_t t(static_cast<std::size_t>(prefix), 0);
  auto append = [&](const text_t &part) { t.insert(t.end(), part.begin(), part.end()); };
  append(random_symbols(body, 2, k - 3, rng));
  t.insert(t.end(), static_cast<std::size_t>(l_run), k - 1);
  t.insert(t.end(), static_cast<std::size_t>(s_run), 1);
  append(random_symbols(body, 2, k - 3, rng));
  return t;
}

// A runs_text whose left region has `left` entries, whose right region has
// `right` and whose length is `n`.
text_t runs_text_sized(std::int32_t k, std::int64_t body, std::int64_t left, std::int64_t right,
                       std::int64_t n, std::uint64_t seed) {
  const text_shape base = shape_of(runs_text(k, 0, body, 2, 2, seed));
  const std::int64_t l_run = 2 + left - base.left, s_run = 2 + right - base.right;
  const std::int64_t prefix = n - (2 * body + l_run + s_run);
  EXPECT_TRUE(l_run >= 2 && s_run >= 2 && prefix >= 0) << "body too long for the sizes asked";
  return runs_text(k, std::max<std::int64_t>(prefix, 0), body, std::max<std::int64_t>(l_run, 2),
                   std::max<std::int64_t>(s_run, 2), seed);
}

// ----------------------------------------------------------- scan states

struct scan_state {
  std::vector<std::int32_t> sa;
  std::vector<std::int32_t> counters;
  std::int32_t d = 0;
};

// A scan from a state on `threads` threads (1: the one-thread scan), with
// thread slots when threads > 1.
using scan_run = std::function<void(scan_state &, std::int32_t threads, thread_slot *slots)>;

struct slots_holder {
  explicit slots_holder(std::int32_t threads)
      : slots(threads > 1 ? thread_slots_create(threads) : nullptr) {}
  ~slots_holder() { thread_slots_free(slots); }
  slots_holder(const slots_holder &) = delete;
  slots_holder &operator=(const slots_holder &) = delete;
  thread_slot *slots;
};

// Runs `run` from `state` on one thread and on each team, expecting the same
// array, counters and name counter; leaves the one-thread result in `state`.
void expect_teams_match(const std::string &what, scan_state &state, const scan_run &run,
                        const std::vector<std::int32_t> &teams) {
  scan_state expected = state;
  run(expected, 1, nullptr);
  for (std::int32_t threads : teams) {
    slots_holder holder(threads);
    ASSERT_NE(holder.slots, nullptr);
    scan_state got = state;
    run(got, threads, holder.slots);
    ASSERT_EQ(got.d, expected.d) << what << ", " << threads << " threads";
    ASSERT_TRUE(got.counters == expected.counters) << what << ", " << threads << " threads";
    ASSERT_TRUE(got.sa == expected.sa) << what << ", " << threads << " threads";
  }
  state = std::move(expected);
}

struct bucket_bounds {
  std::vector<std::int32_t> starts, ends;
};

bucket_bounds buckets_of(const text_t &T, std::int32_t k) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(k), 0);
  for (std::int32_t c : T) ++counts[c];
  bucket_bounds b{std::vector<std::int32_t>(k), std::vector<std::int32_t>(k)};
  std::int64_t sum = 0;
  for (std::int32_t c = 0; c < k; ++c) {
    b.starts[c] = static_cast<std::int32_t>(sum);
    sum += counts[c];
    b.ends[c] = static_cast<std::int32_t>(sum);
  }
  return b;
}

// An array of n empty slots with `suffixes` at the ends of their buckets,
// in the order given within each bucket.
std::vector<std::int32_t> at_bucket_ends(const text_t &T, const bucket_bounds &b,
                                         const std::vector<std::int32_t> &suffixes) {
  std::vector<std::int32_t> sa(T.size(), 0);
  std::vector<std::int32_t> next = b.ends;
  for (auto p = suffixes.rbegin(); p != suffixes.rend(); ++p) sa[--next[T[*p]]] = *p;
  return sa;
}

// ------------------------------------------------------------ six counters
// Left region [0, L): per symbol its L-after-L slots (empty) and then its
// LMS suffixes after `first` in increasing position order; right region from
// L + 1 on, per symbol its S-after-S and L-after-S slots.

void six_counter_scans(const std::string &what, const text_t &T, const text_shape &shape,
                       std::int32_t k, bool group_marks, const std::vector<std::int32_t> &teams) {
  const std::int32_t n = static_cast<std::int32_t>(T.size());
  ASSERT_GE(shape.first, 0);
  const std::int64_t K = k;
  // class counts after `first`: 4c + 2 type(p) + type(p - 1)
  std::vector<std::int32_t> classes(4 * K, 0);
  for (std::int64_t p = shape.first + 1; p < n; ++p)
    ++classes[4 * T[p] + 2 * shape.l_type[p] + shape.l_type[p - 1]];

  scan_state state;
  state.sa.assign(n, 0);
  state.counters.assign(6 * K, 0);
  std::vector<std::int32_t> group_starts(K);
  std::int64_t left_end = 0;
  for (std::int64_t c = 0; c < K; ++c) {
    left_end += classes[4 * c + 1] + classes[4 * c + 3];
    group_starts[c] = static_cast<std::int32_t>(left_end - classes[4 * c + 1]);
  }
  ASSERT_EQ(left_end, shape.left);
  {
    std::vector<std::int32_t> next = group_starts;
    for (std::int32_t p : shape.lms) state.sa[next[T[p]]++] = p;
  }
  if (group_marks) {
    expect_teams_match(
        what + ": group marks", state,
        [&](scan_state &s, std::int32_t threads, thread_slot *) {
          group_marks_six(s.sa.data(), group_starts.data(), k, threads);
        },
        teams);
  }
  {
    std::int32_t *C = state.counters.data();
    std::int32_t *pairs = C + 4 * K;
    std::int64_t right = shape.left + 1, head = 0, lms_end = 0;
    for (std::int64_t c = 0; c < K; ++c) {
      if (c == T[shape.first]) ++lms_end;
      C[4 * c] = static_cast<std::int32_t>(right);
      C[4 * c + 1] = static_cast<std::int32_t>(head);
      right += classes[4 * c] + classes[4 * c + 2];
      lms_end += classes[4 * c + 1];
      head += classes[4 * c + 1] + classes[4 * c + 3];
      pairs[2 * c] = static_cast<std::int32_t>(right);
      pairs[2 * c + 1] = static_cast<std::int32_t>(lms_end);
    }
    const std::int32_t c = T[n - 1];
    const std::int64_t v = 4 * std::int64_t{c} + (T[n - 2] >= c);
    state.sa[C[v]++] = with_bit31(n - 1, true);
    C[v + 2] = 1;
    state.d = 1;
  }
  const std::int32_t *text = T.data();
  expect_teams_match(
      what + ": six counters, left to right", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *slots) {
        s.d = partial_scan_left_to_right_six_team(text, s.sa.data(), s.counters.data(), s.d, 0,
                                                  shape.left, threads, slots);
      },
      teams);
  expect_teams_match(
      what + ": six-counter marker shift", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *) {
        markers_shift_six(s.sa.data(), s.counters.data(), s.counters.data() + 4 * K, k, threads);
      },
      teams);
  for (std::int64_t c = 0; c < K; ++c) {
    state.counters[4 * c] = state.counters[4 * K + 2 * c];
    state.counters[4 * c + 1] = state.counters[4 * K + 2 * c + 1];
  }
  expect_teams_match(
      what + ": six counters, right to left", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *slots) {
        s.d = partial_scan_right_to_left_six_team(text, s.sa.data(), s.counters.data(), s.d,
                                                  shape.left + 1, shape.right, threads, slots);
      },
      teams);
  // The LMS suffixes now lead the array, every one of them once.
  std::vector<std::int32_t> lms(state.sa.begin(), state.sa.begin() + shape.lms.size() + 1);
  for (auto &p : lms) p = clear_bit31(p);
  std::sort(lms.begin(), lms.end());
  std::vector<std::int32_t> all_lms = shape.lms;
  all_lms.insert(all_lms.begin(), shape.first);
  EXPECT_TRUE(lms == all_lms) << what;
}

// ----------------------------------------------------------- four counters
// The LMS suffixes but the leftmost, grouped by first symbol, at their
// bucket ends with bit 30 on each group's first; trackers in [0, 2k), bucket
// heads in [2k, 3k), ends in [3k, 4k).

void four_counter_scans(const std::string &what, const text_t &T, const text_shape &shape,
                        std::int32_t k, const std::vector<std::int32_t> &teams) {
  const std::int32_t n = static_cast<std::int32_t>(T.size());
  ASSERT_GE(shape.first, 0);
  const std::int64_t K = k;
  const bucket_bounds b = buckets_of(T, k);
  scan_state state;
  state.sa.assign(n, 0);
  state.counters.assign(4 * K, 0);
  std::int32_t *C = state.counters.data();
  std::copy(b.starts.begin(), b.starts.end(), C + 2 * K);
  std::copy(b.ends.begin(), b.ends.end(), C + 3 * K);
  std::vector<std::int32_t> group_starts(K + 1, 0), lms_counts(K, 0);
  for (std::int32_t p : shape.lms) ++lms_counts[T[p]];
  for (std::int64_t c = 0; c < K; ++c) group_starts[c + 1] = group_starts[c] + lms_counts[c];
  std::vector<std::int32_t> group_cells(2 * K, 0);  // the radix sort's pointers at 2c + 1
  {
    std::vector<std::int32_t> next(group_starts.begin(), group_starts.end() - 1);
    for (std::int32_t p : shape.lms) state.sa[next[T[p]]++] = p;
    for (std::int64_t c = 0; c < K; ++c) group_cells[2 * c + 1] = group_starts[c];
  }
  expect_teams_match(
      what + ": four-counter group marks", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *) {
        group_marks_four(s.sa.data(), group_cells.data(), k, threads);
      },
      teams);
  C = state.counters.data();
  lms_groups_place(
      state.sa.data(), n, k, static_cast<std::int32_t>(shape.lms.size()),
      [&](std::int64_t c) { return group_starts[c + 1] - group_starts[c]; },
      [&](std::int64_t c) { return C[3 * K + c]; });
  {
    const std::int32_t v = T[n - 1];
    const bool b = T[n - 2] < v;
    state.sa[C[2 * K + v]++] = with_bit30(with_bit31(n - 1, b), true);
    C[2 * std::int64_t{v} + b] = 1;
    state.d = 1;
  }
  const std::int32_t *text = T.data();
  expect_teams_match(
      what + ": four counters, left to right", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *slots) {
        s.d = partial_scan_left_to_right_four_team(text, s.sa.data(), n, k, s.counters.data(), s.d,
                                                   threads, slots);
      },
      teams);
  markers_shift_four(state.sa.data(), n);
  expect_teams_match(
      what + ": four counters, right to left", state,
      [&](scan_state &s, std::int32_t threads, thread_slot *slots) {
        s.d = partial_scan_right_to_left_four_team(text, s.sa.data(), n, k, s.counters.data(), s.d,
                                                   threads, slots);
      },
      teams);
  std::int64_t marked = 0;
  for (std::int32_t x : state.sa) marked += x < 0;
  EXPECT_EQ(marked, static_cast<std::int64_t>(shape.lms.size()) + 1) << what;
}

// ------------------------------------------- two counters and final scans
// Seeds at their bucket ends; the left-to-right scan (which places the last
// suffix itself) from the bucket heads, then the right-to-left scan from the
// bucket ends.

using bucket_pass = void (*)(const std::int32_t *, std::int32_t *, std::int32_t, std::int32_t *,
                             std::int32_t, thread_slot *);

std::vector<std::int32_t> bucket_scans(const std::string &what, const text_t &T, std::int32_t k,
                                       const std::vector<std::int32_t> &seeds, bucket_pass up,
                                       bucket_pass down, const std::vector<std::int32_t> &teams) {
  const std::int32_t n = static_cast<std::int32_t>(T.size());
  const bucket_bounds b = buckets_of(T, k);
  scan_state state;
  state.sa = at_bucket_ends(T, b, seeds);
  for (const auto &[pass, counters, name] :
       {std::tuple{up, &b.starts, "left to right"}, std::tuple{down, &b.ends, "right to left"}}) {
    state.counters = *counters;
    expect_teams_match(
        what + ", " + name, state,
        [&, pass = pass](scan_state &s, std::int32_t threads, thread_slot *slots) {
          pass(T.data(), s.sa.data(), n, s.counters.data(), threads, slots);
        },
        teams);
  }
  return state.sa;
}

// The LMS suffixes but the leftmost, grouped by first symbol.
void two_counter_scans(const std::string &what, const text_t &T, const text_shape &shape,
                       std::int32_t k, const std::vector<std::int32_t> &teams) {
  ASSERT_GE(shape.first, 0);
  bucket_scans(what + ": two counters", T, k, shape.lms, partial_induce_left_to_right_two,
               partial_scan_right_to_left_two_team, teams);
}

// All LMS suffixes in their sorted order: the two scans leave the suffix
// array.
void final_scans(const std::string &what, const text_t &T, const text_shape &shape, std::int32_t k,
                 const std::vector<std::int32_t> &teams) {
  const std::int32_t n = static_cast<std::int32_t>(T.size());
  std::vector<std::int32_t> sorted(n);
  {
    text_t copy = T;
    ASSERT_EQ(suffix_array_int32(copy.data(), sorted.data(), n, k, 0), SORT_OK);
  }
  std::vector<std::int32_t> sorted_lms;
  for (std::int32_t p : sorted)
    if (is_lms(shape.l_type, p)) sorted_lms.push_back(p);
  EXPECT_TRUE(bucket_scans(what + ": final", T, k, sorted_lms, final_induce_left_to_right_int,
                           final_scan_right_to_left_int_team, teams) == sorted)
      << what;
}

// Every scan of every layout; the six-counter scans with group marks and,
// when asked, without them as well.
void every_scan(const std::string &what, const text_t &T, const text_shape &shape, std::int32_t k,
                const std::vector<std::int32_t> &teams, bool unmarked_too = true) {
  six_counter_scans(what, T, shape, k, true, teams);
  if (unmarked_too) six_counter_scans(what + " (no group marks)", T, shape, k, false, teams);
  four_counter_scans(what, T, shape, k, teams);
  two_counter_scans(what, T, shape, k, teams);
  final_scans(what, T, shape, k, teams);
}

}  // namespace

// ------------------------------------------------------------------ tests

// Per team size, texts whose scanned ranges end with a chunk of 16383
// entries (the one-thread scan), of 16384 (a team) or at a chunk edge: the
// left region, the right region and the whole text each of 1 (or 2) chunks
// plus that rest. The runs of the texts cross every chunk edge with a chain
// of entries that each fill the next slot: the slot just past a chunk's end
// (going up) or just below its start (going down) is filled from inside the
// chunk, and every other slot of the chain from inside its own chunk.
TEST(IntChunkScans, ChunkEdgesOnEveryTeamSize) {
  for (std::int32_t threads : team_sizes) {
    const std::int64_t w = chunk_width(threads);
    for (std::int64_t rest : {std::int64_t{16383}, std::int64_t{16384}, std::int64_t{0}}) {
      const std::int64_t left = (rest == 0 ? 2 * w : w) + rest;
      const std::int64_t right = w + rest;
      const std::int64_t n = (rest == 0 ? 4 : 3) * w + rest;
      const text_t T = runs_text_sized(12, w / 16, left, right, n, 100 + threads + rest);
      const text_shape shape = shape_of(T);
      ASSERT_EQ(shape.left, left);
      ASSERT_EQ(shape.right, right);
      ASSERT_EQ(static_cast<std::int64_t>(T.size()), n);
      every_scan("team " + std::to_string(threads) + ", rest " + std::to_string(rest), T, shape, 12,
                 {threads}, false);
    }
  }
}

// Every team size on one text each of a small, a middle and a wide alphabet,
// the wide one with most symbols lacking an LMS suffix (their group marks
// fall on shared slots, and the marks and the marker shift run on teams).
TEST(IntChunkScans, EveryTeamSizeOnEveryAlphabet) {
  const std::vector<std::int32_t> teams(std::begin(team_sizes), std::end(team_sizes));
  struct alphabet_case {
    const char *name;
    text_t text;
    std::int32_t k;
  };
  const alphabet_case cases[] = {
      {"7 symbols", runs_text(7, 1000, 60000, 30000, 30000, 1), 7},
      {"300 symbols", runs_text(300, 5, 80000, 20000, 20000, 2), 300},
      {"70000 symbols", runs_text(70000, 0, 70000, 40000, 40000, 3), 70000},
  };
  for (const alphabet_case &c : cases) every_scan(c.name, c.text, shape_of(c.text), c.k, teams);
}

// A range of 65535 entries runs the one-thread scan whatever the team; one
// of 65536 runs in chunks (its last chunk of 16384 entries on the team).
TEST(IntChunkScans, ThresholdRanges) {
  for (std::int64_t n : {65535, 65536}) {
    text_t T = runs_text(12, 0, 10000, 30000, 15000, 7);
    T.resize(static_cast<std::size_t>(n), 4);
    every_scan("n " + std::to_string(n), T, shape_of(T), 12, {2, 3});
  }
}

// One long run: every entry of the final scans fills the slot next to it,
// across every chunk edge (going up for the L-type run, down for the S-type
// one).
TEST(IntChunkScans, RunsOfOneSymbolCrossEveryEdge) {
  for (std::int32_t threads : {2, 3, 17}) {
    const std::int64_t n = 3 * chunk_width(threads) + 5;
    text_t down(static_cast<std::size_t>(n), 2), up(static_cast<std::size_t>(n), 1);
    down.back() = 1;  // 2 2 ... 2 1: all L-type
    up.back() = 2;    // 1 1 ... 1 2: S-type up to the last
    final_scans("L-type run", down, shape_of(down), 3, {threads});
    final_scans("S-type run", up, shape_of(up), 3, {threads});
  }
}

// The runtime may grant a smaller team than asked (a nested region gets
// one thread, a dynamic runtime any number): the chunks then run on that
// team, or on one thread, with the same result.
TEST(IntChunkScans, SmallerTeamsThanAsked) {
  const text_t T = runs_text(40, 100, 60000, 60000, 60000, 9);
  const text_shape shape = shape_of(T);
  const int dynamic = omp_get_dynamic();
  omp_set_dynamic(1);
  every_scan("dynamic teams", T, shape, 40, {4, 16});
  omp_set_dynamic(dynamic);
  bool ran = false;
#pragma omp parallel num_threads(2)
  {
    if (omp_get_thread_num() == 0) {
      every_scan("nested region", T, shape, 40, {4});
      ran = true;
    }
  }
  EXPECT_TRUE(ran);
}

// Neighbouring symbols without LMS suffixes share a slot; runs of such
// symbols straddle the threads' shares of the alphabet. The team leaves the
// marks of one thread.
TEST(IntChunkScans, GroupMarksOnSharedSlots) {
  const std::int32_t k = 200000;
  std::mt19937_64 rng(11);
  std::vector<std::int32_t> starts(k), cells(2 * std::int64_t{k});
  std::int32_t slot = 0;
  for (std::int32_t c = 0; c < k; ++c) {
    // long stretches of one slot, some of them across many share edges
    if (rng() % 1000 < (c % 50000 < 25000 ? 3u : 900u)) ++slot;
    starts[c] = slot;
    cells[2 * std::int64_t{c} + 1] = slot;
  }
  const std::int32_t n = slot + 1;
  std::vector<std::int32_t> base(n);
  for (auto &x : base) x = static_cast<std::int32_t>(rng() & 0x3fffffff);
  std::vector<std::int32_t> six = base, four = base;
  group_marks_six(six.data(), starts.data(), k, 1);
  group_marks_four(four.data(), cells.data(), k, 1);
  for (std::int32_t threads : team_sizes) {
    std::vector<std::int32_t> got = base;
    group_marks_six(got.data(), starts.data(), k, threads);
    EXPECT_TRUE(got == six) << threads << " threads";
    got = base;
    group_marks_four(got.data(), cells.data(), k, threads);
    EXPECT_TRUE(got == four) << threads << " threads";
  }
}

// The stage and commit steps on a few worked pairs.
TEST(IntChunkScans, StageAndCommitSteps) {
  const std::int32_t T[] = {5, 3, 9, 1, 7};
  const std::int32_t entries[] = {4, 0, 2, 3};
  std::vector<scan_pair> pairs(4);
  chunk_scan_stage(T, entries, pairs.data(), 0, 4);
  const std::vector<std::pair<std::int32_t, std::int32_t>> staged = {
      {7, 4}, {5, 0}, {9, 2}, {1, 3}};
  for (std::size_t u = 0; u < 4; ++u) {
    EXPECT_EQ(pairs[u].key, staged[u].first);
    EXPECT_EQ(pairs[u].value, staged[u].second);
  }
  std::vector<std::int32_t> sa(6, -1);
  std::vector<scan_pair> commit = {{3, 30}, {INT32_MIN, 99}, {0, 10}, {-5, 98}, {5, 50}};
  chunk_scan_commit_kept(sa.data(), commit.data(), 5);
  EXPECT_EQ(sa, (std::vector<std::int32_t>{10, -1, -1, 30, -1, 50}));
  EXPECT_EQ(commit[0].key, 3);  // the kept pairs, packed in order
  EXPECT_EQ(commit[1].key, 0);
  EXPECT_EQ(commit[2].key, 5);
  std::vector<scan_pair> all = {{1, 11}, {4, 44}};
  chunk_scan_commit(sa.data(), all.data(), 2);
  EXPECT_EQ(sa, (std::vector<std::int32_t>{10, 11, -1, 30, 44, 50}));
}

// At the top level the sorter works on the caller's text, held here in an
// array of exactly its size. Group marks set bit 31 on the empty first slot
// of the largest symbol's chain (symbol k - 2 has no LMS suffix); the whole
// left region is one chunk, so that slot is staged before the chain reaches
// it. Its position bits are 0 and must not be read as a position.
TEST(IntChunkScans, MarkedEmptySlotAtTheTopLevel) {
  const std::int32_t k = 40;
  const text_t text = runs_text(k, 0, 40000, 50000, 5000, 13);
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  ASSERT_LT(n / 8192, k);  // the level sets group marks
  const text_shape shape = shape_of(text);
  ASSERT_GE(shape.left, 65536);
  ASSERT_LT(shape.left, chunk_width(4));
  std::vector<std::int32_t> expected(n);
  {
    text_t copy = text;
    ASSERT_EQ(suffix_array_int32(copy.data(), expected.data(), n, k, 0), SORT_OK);
  }
  for (std::int32_t threads : {4, 8}) {
    auto T = std::make_unique<std::int32_t[]>(n);
    std::copy(text.begin(), text.end(), T.get());
    const std::int32_t extra = 6 * k + 2048;
    auto sa = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(n) + extra);
    ASSERT_EQ(suffix_array_int32_threads(T.get(), sa.get(), n, k, extra, threads), SORT_OK);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sa.get())) << threads << " threads";
    EXPECT_TRUE(std::equal(text.begin(), text.end(), T.get()));
  }
}
