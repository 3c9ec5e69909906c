// The team forms of the integer-alphabet collection, radix sorts, naming,
// compaction and map back against their one-thread forms: every team size,
// teams the runtime adjusts, and teams refused inside a nested region.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "int_phases.h"
#include "parallel.h"
#include "suffix_sort.h"

using namespace suffix_sort;

namespace {

using ints = std::vector<std::int32_t>;

constexpr std::int32_t team_sizes[] = {2, 3, 4, 8, 9, 16, 17};
constexpr std::int32_t max_team = 17;

struct slots_deleter {
  void operator()(thread_slot *s) const { thread_slots_free(s); }
};
using slots_ptr = std::unique_ptr<thread_slot, slots_deleter>;

slots_ptr make_slots() {
  slots_ptr s(thread_slots_create(max_team));
  EXPECT_NE(s, nullptr);
  return s;
}

ints random_text(std::int64_t n, std::int32_t k, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  ints t(static_cast<std::size_t>(n));
  for (auto &s : t) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  return t;
}

ints alternating_text(std::int64_t n) {
  ints t(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) t[i] = static_cast<std::int32_t>(i & 1);
  return t;
}

// The team the runtime grants a fixed request (no dynamic adjustment).
std::int32_t granted(std::int32_t requested) {
  return std::min<std::int32_t>(requested, omp_get_thread_limit());
}

// Teams of exactly the size granted() tells, for the life of the guard.
struct fixed_teams {
  const int saved = omp_get_dynamic();
  fixed_teams() { omp_set_dynamic(0); }
  ~fixed_teams() { omp_set_dynamic(saved); }
};

// Runs run(thread_count, slots) for every team size against run(1,
// nullptr); then with dynamic adjustment on; then from both threads of an
// outer region at once, where the inner teams are refused. `check` compares
// a team's result with the one-thread result.
template <class Result, class Run, class Check>
void across_teams(Run &&run, Check &&check) {
  const Result expected = run(1, nullptr);
  slots_ptr slots = make_slots();
  const int saved_dynamic = omp_get_dynamic();
  for (std::int32_t team : team_sizes) {
    SCOPED_TRACE("team " + std::to_string(team));
    check(run(team, slots.get()), expected);
  }
  omp_set_dynamic(1);
  for (std::int32_t team : {4, 17}) {
    SCOPED_TRACE("dynamic team " + std::to_string(team));
    check(run(team, slots.get()), expected);
  }
  omp_set_dynamic(saved_dynamic);

  const int saved_levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  slots_ptr second = make_slots();
  thread_slot *per_thread[2] = {slots.get(), second.get()};
  std::vector<Result> nested(2);
  int outer = 0;
#pragma omp parallel num_threads(2)
  {
    if (omp_get_thread_num() == 0) outer = omp_get_num_threads();
    nested[omp_get_thread_num()] = run(8, per_thread[omp_get_thread_num()]);
  }
  omp_set_max_active_levels(saved_levels);
  for (int t = 0; t < outer; ++t) {
    SCOPED_TRACE("nested, outer thread " + std::to_string(t));
    check(nested[t], expected);
  }
}

template <class Result, class Run>
void expect_same_across_teams(Run &&run) {
  across_teams<Result>(run, [](const Result &got, const Result &expected) {
    EXPECT_TRUE(got == expected);
  });
}

// ---------------------------------------------------------- collection

struct collected {
  std::int32_t m;
  ints counters, block;
  bool operator==(const collected &) const = default;
};

enum class counting { four, two };

TEST(IntTeamCollection, CountersAndBlockEqualOneThread) {
  struct collect_case {
    std::string name;
    ints text;
    std::int32_t k;
    std::int64_t fs_beyond_counters;  // free slots between slot n and the counters
    counting form;
  };
  const std::int32_t n = 200000;
  const collect_case cases[] = {
      // Copies 4 KiB apart for every team.
      {"four, page strides", random_text(n, 300, 1), 300, 18 * 2048, counting::four},
      // Copies packed at 64-byte strides for the larger teams.
      {"four, line strides", random_text(n, 304, 2), 304, 17 * 1216, counting::four},
      // The alphabet bounds the team to n / (16k) = 2.
      {"four, team bounded by the alphabet", random_text(n, 5000, 3), 5000, 60 * 20000,
       counting::four},
      // No room for two copies: a counting and a gathering thread.
      {"four, two tasks", random_text(n, 300, 4), 300, 100, counting::four},
      {"two, page strides", random_text(n, 300, 5), 300, 18 * 1024, counting::two},
      {"two, two tasks", random_text(n, 300, 6), 300, 0, counting::two},
      {"two, dense LMS positions", alternating_text(n), 2, 18 * 1024, counting::two},
      {"four, one symbol", ints(65536, 0), 1, 18 * 1024, counting::four},
      {"two, shortest team text", random_text(65536, 3, 7), 3, 18 * 1024, counting::two},
      {"two, one short of a team", random_text(65535, 3, 8), 3, 18 * 1024, counting::two},
  };
  for (const collect_case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t len = static_cast<std::int64_t>(c.text.size());
    const std::int64_t g = (c.form == counting::four ? 4 : 2) * std::int64_t{c.k};
    expect_same_across_teams<collected>(
        [&](std::int32_t threads, thread_slot *slots) {
          ints sa(static_cast<std::size_t>(len + c.fs_beyond_counters + g), -9);
          std::int32_t *counters = sa.data() + len + c.fs_beyond_counters;
          const std::int32_t nn = static_cast<std::int32_t>(len);
          const std::int32_t m =
              c.form == counting::four
                  ? lms_collect_four_team(c.text.data(), sa.data(), nn, c.k, counters, threads,
                                          slots)
                  : lms_collect_two_team(c.text.data(), sa.data(), nn, c.k, counters, threads,
                                         slots);
          return collected{m, ints(counters, counters + g), ints(sa.begin() + (len - m),
                                                                 sa.begin() + len)};
        });
  }
}

// LMS positions of a text (slow, plain typing).
std::vector<std::int64_t> lms_positions(const ints &t) {
  const std::int64_t n = static_cast<std::int64_t>(t.size());
  std::vector<bool> l_type(static_cast<std::size_t>(n));
  l_type[n - 1] = true;
  for (std::int64_t i = n - 2; i >= 0; --i)
    l_type[i] = t[i] > t[i + 1] || (t[i] == t[i + 1] && l_type[i + 1]);
  std::vector<std::int64_t> lms;
  for (std::int64_t i = 1; i < n; ++i)
    if (!l_type[i] && l_type[i - 1]) lms.push_back(i);
  return lms;
}

TEST(IntTeamCollection, MarkedCollectionLeavesTheSlotsBelowItsBlockAlone) {
  const std::int32_t n = 150000, k = 200;
  ints text = random_text(n, k, 11);
  std::mt19937_64 rng(12);
  std::int64_t marked = 0;
  for (std::int64_t p : lms_positions(text)) {
    if (rng() % 3 == 0) {
      text[p] = with_bit31(text[p], true);
      ++marked;
    }
  }
  const std::int64_t kept = static_cast<std::int64_t>(lms_positions(text).size()) - marked;
  for (std::int64_t fs : {std::int64_t{n} + 18 * 512, std::int64_t{n} + 600, std::int64_t{1000}}) {
    SCOPED_TRACE("free space " + std::to_string(fs));
    expect_same_across_teams<collected>([&](std::int32_t threads, thread_slot *slots) {
      ints sa(static_cast<std::size_t>(n + fs), -9);
      std::int32_t *counters = sa.data() + (n + fs - 2 * k);
      lms_collect_unmarked_team(text.data(), sa.data(), n, k, counters, threads, slots);
      // Every form may leave a stale position just below the block, nothing
      // lower.
      const bool below_untouched =
          std::all_of(sa.begin(), sa.begin() + (n - kept - 1), [](std::int32_t x) { return x == -9; });
      return collected{below_untouched ? 1 : 0, ints(counters, counters + 2 * k),
                       ints(sa.begin() + (n - kept), sa.begin() + n)};
    });
  }
}

TEST(IntTeamCollection, CounterSumsFoldNineArraysPerPass) {
  // Copies of 20 entries, 32 apart; copy j of entry i holds 100 j + i.
  for (std::int32_t copies : {1, 2, 8, 9, 10, 16, 17, 18}) {
    SCOPED_TRACE("copies " + std::to_string(copies));
    const std::int64_t stride = 32, length = 20;
    ints area(static_cast<std::size_t>(stride * copies), -1);
    std::int32_t *copy0 = area.data() + stride * (copies - 1);
    for (std::int32_t j = 0; j < copies; ++j)
      for (std::int64_t i = 0; i < length; ++i)
        copy0[i - j * stride] = static_cast<std::int32_t>(100 * j + i);
    counter_arrays_sum(copy0, length, stride, copies);
    for (std::int64_t i = 0; i < length; ++i)
      EXPECT_EQ(copy0[i], 100 * copies * (copies - 1) / 2 + copies * i) << i;
    // Nothing beyond the slice of any copy.
    for (std::int32_t j = 0; j < copies; ++j)
      for (std::int64_t i = length; i < stride; ++i) EXPECT_EQ(copy0[i - j * stride], -1);
  }
}

// ---------------------------------------------------------- radix sorts

struct sorted {
  ints sa, pointers;
  bool operator==(const sorted &) const = default;
};

TEST(IntTeamRadixSort, ChunkedSortsEqualOneThread) {
  // m - 1 positions of a text in slots n - m + 1 .. n - 1, their targets
  // slots 0 .. m - 2 by first symbol. Chunk edges for two and four threads:
  // 49152 + 16383 (last chunk on one thread), 49152 + 16384, 98304 + 1,
  // 2 * 98304.
  const std::int32_t k = 700;
  const ints text = random_text(400000, k, 21);
  for (std::int64_t count : {65534, 65535, 65536, 98304 + 1, 98304 + 16384, 2 * 98304}) {
    for (std::int64_t stride : {1, 2}) {
      SCOPED_TRACE("count " + std::to_string(count) + " stride " + std::to_string(stride));
      const std::int32_t m = static_cast<std::int32_t>(count + 1);
      const std::int32_t n = 3 * m;
      std::mt19937_64 rng(static_cast<std::uint64_t>(count));
      ints list(static_cast<std::size_t>(count));
      for (auto &p : list) p = static_cast<std::int32_t>(rng() % text.size());
      ints ends(static_cast<std::size_t>(k), 0);
      for (std::int32_t p : list) ++ends[text[p]];
      std::partial_sum(ends.begin(), ends.end(), ends.begin());
      expect_same_across_teams<sorted>([&](std::int32_t threads, thread_slot *slots) {
        ints sa(static_cast<std::size_t>(n), -9);
        std::copy(list.begin(), list.end(), sa.begin() + (n - m + 1));
        ints pointers(static_cast<std::size_t>(2 * k), -5);
        for (std::int32_t c = 0; c < k; ++c) pointers[stride * c] = ends[c];
        if (stride == 1)
          lms_radix_sort_team(text.data(), sa.data(), n, m, pointers.data(), threads, slots);
        else
          lms_radix_sort_strided_team(text.data(), sa.data(), n, m, pointers.data(), threads,
                                      slots);
        return sorted{sa, pointers};
      });
    }
  }
}

// ------------------------------------------------------------ gathering

struct gathered {
  std::int32_t m;
  ints front;
  bool operator==(const gathered &) const = default;
};

TEST(IntTeamNaming, GatheringKeepsMarkedEntriesInOrder) {
  for (std::int32_t n : {65535, 65536, 200017}) {
    std::mt19937_64 rng(static_cast<std::uint64_t>(n));
    ints entries(static_cast<std::size_t>(n));
    for (auto &x : entries) x = static_cast<std::int32_t>(rng());
    for (bool shift : {false, true}) {
      SCOPED_TRACE("n " + std::to_string(n) + (shift ? " shifting" : ""));
      expect_same_across_teams<gathered>([&](std::int32_t threads, thread_slot *slots) {
        ints sa = entries;
        const std::int32_t m = shift ? lms_gather_marked_shift(sa.data(), n, threads, slots)
                                     : lms_gather_marked(sa.data(), n, threads, slots);
        return gathered{m, ints(sa.begin(), sa.begin() + m)};
      });
    }
  }
}

// ---------------------------------------------------------------- naming

// The first entry of every share of a split of `length` over `team` threads
// (0 excluded).
std::vector<std::int64_t> share_starts(std::int64_t length, std::int32_t team) {
  std::vector<std::int64_t> starts;
  for (int t = 1; t < team; ++t) starts.push_back(range_share(0, length, t, team).begin);
  return starts;
}

TEST(IntTeamNaming, MarkerNamingLosesUniqueMarksOnlyAtShareStarts) {
  // Every entry ends a group: names 1 .. m, and every entry but the first
  // of the walk (of every share, on a team) is unique.
  for (std::int32_t m : {65535, 65536, 100001}) {
    SCOPED_TRACE("m " + std::to_string(m));
    const std::int32_t n = 2 * m + 10;
    ints list(static_cast<std::size_t>(m));
    std::iota(list.begin(), list.end(), 0);
    std::shuffle(list.begin(), list.end(), std::mt19937_64(static_cast<std::uint64_t>(m)));
    for (auto &p : list) p = with_bit31(2 * p + 1, true);
    slots_ptr slots = make_slots();
    const fixed_teams fixed;
    for (std::int32_t team : {1, 2, 3, 9, 17}) {
      ints sa(static_cast<std::size_t>(n), -9);
      std::copy(list.begin(), list.end(), sa.begin());
      ASSERT_EQ(lms_renumber_and_mark_distinct(sa.data(), n, m, team, slots.get()), m);
      const std::int32_t actual = m >= 65536 ? granted(team) : 1;
      const std::vector<std::int64_t> starts = share_starts(m, actual);
      for (std::int64_t i = 0; i < m; ++i) {
        const std::int32_t p = clear_bit31(list[i]);
        ASSERT_EQ(sa[i], p);
        const bool unique = i > 0 && std::find(starts.begin(), starts.end(), i) == starts.end();
        ASSERT_EQ(sa[m + (p >> 1)], with_bit31(static_cast<std::int32_t>(i + 1), unique))
            << "team " << team << " entry " << i;
      }
    }
  }
}

struct named {
  std::int32_t names;
  ints list, slots;
  bool operator==(const named &) const = default;
};

// Names equal, every slot's name equal, and a team keeps a subset of the
// unique marks of one thread.
void expect_fewer_unique_marks(const named &got, const named &expected) {
  ASSERT_EQ(got.names, expected.names);
  ASSERT_EQ(got.list, expected.list);
  ASSERT_EQ(got.slots.size(), expected.slots.size());
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < got.slots.size(); ++i) {
    ASSERT_EQ(clear_bit31(got.slots[i]), clear_bit31(expected.slots[i])) << i;
    ASSERT_LE(bit31_of(got.slots[i]), bit31_of(expected.slots[i])) << i;
    lost += bit31_of(expected.slots[i]) - bit31_of(got.slots[i]);
  }
  EXPECT_LT(lost, 2 * 17 * 3);  // a few per share
}

TEST(IntTeamNaming, MarkerNamingWithRepeatedSubstringsNamesAsOneThread) {
  const std::int32_t m = 150000, n = 2 * m + 3;
  ints list(static_cast<std::size_t>(m));
  std::iota(list.begin(), list.end(), 0);
  std::mt19937_64 rng(31);
  std::shuffle(list.begin(), list.end(), rng);
  for (auto &p : list) p = with_bit31(2 * p + 1, rng() % 3 != 0);
  list.back() = with_bit31(list.back(), true);
  across_teams<named>(
      [&](std::int32_t threads, thread_slot *slots) {
        ints sa(static_cast<std::size_t>(n), -9);
        std::copy(list.begin(), list.end(), sa.begin());
        const std::int32_t names = lms_renumber_and_mark_distinct(sa.data(), n, m, threads, slots);
        return named{names, ints(sa.begin(), sa.begin() + m),
                     ints(sa.begin() + m, sa.begin() + (m + n / 2))};
      },
      [](const named &got, const named &expected) {
        expect_fewer_unique_marks(got, expected);
      });
}

TEST(IntTeamNaming, DistinctMarksLostOnlyAtTheFirstNameOfAShare) {
  const std::int32_t n = 300001, m = 7;
  const std::int64_t count = n >> 1;
  std::mt19937_64 rng(41);
  ints slots(static_cast<std::size_t>(count));
  for (auto &x : slots) x = rng() % 3 == 0 ? 0 : with_bit31(1 + static_cast<std::int32_t>(rng() % 1000), rng() % 2);
  // A long empty stretch across share edges.
  std::fill(slots.begin() + 40000, slots.begin() + 120000, 0);
  auto run = [&](std::int32_t threads) {
    ints sa(static_cast<std::size_t>(m), -9);
    sa.insert(sa.end(), slots.begin(), slots.end());
    lms_mark_distinct(sa.data(), n, m, threads);
    return ints(sa.begin() + m, sa.end());
  };
  const ints expected = run(1);
  const fixed_teams fixed;
  for (std::int32_t team : team_sizes) {
    const ints got = run(team);
    std::vector<bool> first_of_share(static_cast<std::size_t>(count), false);
    const std::int32_t actual = granted(team);
    for (int t = 1; t < actual; ++t) {
      const share_range r = range_share(0, count, t, actual);
      for (std::int64_t i = r.begin; i < r.end; ++i) {
        if (slots[i] != 0) {
          first_of_share[i] = true;
          break;
        }
      }
    }
    for (std::int64_t i = 0; i < count; ++i)
      ASSERT_EQ(got[i], first_of_share[i] ? clear_bit31(expected[i]) : expected[i])
          << "team " << team << " slot " << i;
  }
}

// ------------------------------------- comparison naming, compaction, map back

// A level's state after its partial scans: a text whose LMS substrings
// repeat and are unique in about equal parts, its LMS positions sorted in
// SA[0 .. m).
struct level_state {
  std::int32_t n, k, m;
  ints text, sorted_lms;
};

const level_state &mixed_level() {
  static const level_state state = [] {
    level_state s;
    s.n = 300000;
    s.k = 60;
    s.text = random_text(s.n, s.k, 51);
    ints text = s.text;
    ints sa(static_cast<std::size_t>(s.n));
    EXPECT_EQ(suffix_array_int32(text.data(), sa.data(), s.n, s.k, 0), SORT_OK);
    std::vector<bool> is_lms(static_cast<std::size_t>(s.n), false);
    for (std::int64_t p : lms_positions(s.text)) is_lms[p] = true;
    for (std::int32_t p : sa)
      if (is_lms[p]) s.sorted_lms.push_back(p);
    s.m = static_cast<std::int32_t>(s.sorted_lms.size());
    return s;
  }();
  return state;
}

TEST(IntTeamNaming, ComparisonNamingNamesAsOneThread) {
  const level_state &s = mixed_level();
  ASSERT_GE(s.m, 65536);
  across_teams<named>(
      [&](std::int32_t threads, thread_slot *) {
        ints sa(static_cast<std::size_t>(s.n), -9);
        std::copy(s.sorted_lms.begin(), s.sorted_lms.end(), sa.begin());
        const std::int32_t names = lms_renumber_by_comparison(s.text.data(), sa.data(), s.n, s.m, threads);
        return named{names, ints(sa.begin(), sa.begin() + s.m),
                     ints(sa.begin() + s.m, sa.begin() + (s.m + s.n / 2))};
      },
      [&](const named &got, const named &expected) {
        EXPECT_LT(expected.names, s.m);
        expect_fewer_unique_marks(got, expected);
      });
}

// The named state of mixed_level() in an array of n + fs entries.
struct named_state {
  ints text, sa;
  std::int32_t names;
};

named_state named_level(std::int32_t fs) {
  const level_state &s = mixed_level();
  named_state st{s.text, ints(static_cast<std::size_t>(s.n) + fs, -9), 0};
  std::copy(s.sorted_lms.begin(), s.sorted_lms.end(), st.sa.begin());
  st.names = lms_renumber_by_comparison(st.text.data(), st.sa.data(), s.n, s.m, 1);
  return st;
}

struct compacted {
  std::int32_t f;
  ints text, reduced;
  bool operator==(const compacted &) const = default;
};

TEST(IntTeamCompaction, ReducedStringAndRanksEqualOneThread) {
  const level_state &s = mixed_level();
  // With m >= fs the split stays on the calling thread.
  for (std::int32_t fs : {0, s.m, s.m + 1, 3 * s.n}) {
    SCOPED_TRACE("free space " + std::to_string(fs));
    const named_state start = named_level(fs);
    expect_same_across_teams<compacted>([&](std::int32_t threads, thread_slot *slots) {
      named_state st = start;
      const std::int32_t f =
          lms_compact(st.text.data(), st.sa.data(), s.n, s.m, fs, threads, slots);
      return compacted{f, st.text, ints(st.sa.end() - s.m, st.sa.end())};
    });
  }
}

struct mapped {
  ints sorted, counters, text;
  bool operator==(const mapped &) const = default;
};

TEST(IntTeamMapBack, SortedPositionsAndCountersEqualOneThread) {
  const level_state &s = mixed_level();
  // Room for counter copies above slot 2n; then none.
  for (std::int32_t fs : {3 * s.n, s.m + 1}) {
    SCOPED_TRACE("free space " + std::to_string(fs));
    named_state st = named_level(fs);
    const std::int32_t f = lms_compact(st.text.data(), st.sa.data(), s.n, s.m, fs, 1, nullptr);
    ASSERT_GT(f, 0);
    ASSERT_LT(f, s.m);
    // The recursion's result: the suffix array of the reduced string.
    {
      const std::int32_t reduced_n = s.m - f;
      ints reduced(st.sa.end() - reduced_n, st.sa.end());
      ASSERT_EQ(suffix_array_int32(reduced.data(), st.sa.data(), reduced_n, st.names - f, 0),
                SORT_OK);
    }
    for (bool counted : {true, false}) {
      SCOPED_TRACE(counted ? "with counters" : "one-counter form");
      expect_same_across_teams<mapped>([&](std::int32_t threads, thread_slot *slots) {
        named_state run = st;
        std::int32_t *counters = run.sa.data() + (run.sa.size() - 2 * s.k);
        if (counted)
          lms_map_back_compacted(run.text.data(), run.sa.data(), s.n, s.k, s.m, fs, f, counters,
                                 threads, slots);
        else
          lms_map_back_compacted_one(run.text.data(), run.sa.data(), s.n, s.m, fs, f, threads,
                                     slots);
        return mapped{ints(run.sa.begin(), run.sa.begin() + s.m),
                      counted ? ints(counters, counters + 2 * s.k) : ints(), run.text};
      });
    }
    // And the positions are the sorted LMS positions, the text restored.
    named_state run = st;
    slots_ptr slots = make_slots();
    lms_map_back_compacted_one(run.text.data(), run.sa.data(), s.n, s.m, fs, f, 9, slots.get());
    EXPECT_TRUE(std::equal(s.sorted_lms.begin(), s.sorted_lms.end(), run.sa.begin()));
    EXPECT_EQ(run.text, s.text);
  }
}

// --------------------------------------------------------- whole levels

TEST(IntTeamLevels, EveryLayoutSortsAsOneThread) {
  struct level_case {
    std::string name;
    ints text;
    std::int32_t k;
    std::int32_t extra;
  };
  const std::int32_t n = 300000;
  const level_case cases[] = {
      {"six counters, group marks", random_text(n, 40, 61), 40, 17 * 4 * 40 * 2 + 100000},
      {"six counters, renumbered", random_text(n, 4, 62), 4, 3 * n},
      {"four counters", random_text(n, 3000, 63), 3000, 5 * 3000},
      {"two counters", random_text(n, 3000, 64), 3000, 3 * 3000},
      {"one counter", random_text(n, 3000, 65), 3000, 0},
      {"dense LMS positions", alternating_text(n), 2, 0},
  };
  for (const level_case &c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_across_teams<ints>([&](std::int32_t threads, thread_slot *) {
      ints text = c.text;
      ints sa(static_cast<std::size_t>(n) + c.extra, -9);
      EXPECT_EQ(suffix_array_int32_threads(text.data(), sa.data(), n, c.k, c.extra, threads),
                SORT_OK);
      EXPECT_EQ(text, c.text);
      sa.resize(static_cast<std::size_t>(n));
      return sa;
    });
  }
}

}  // namespace

namespace {

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned alphabet, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto &b : v) b = static_cast<std::uint8_t>(rng() % alphabet);
  return v;
}

// The byte driver keeps per-thread results of its collection in the thread
// slots across the integer recursion; the integer phases must leave them.
TEST(IntTeamLevels, ByteTextsWhoseReducedStringsRecurseOnTeams) {
  struct byte_case {
    std::string name;
    std::vector<std::uint8_t> text;
    std::int32_t extra;
  };
  // Reduced strings of about n / 3 names: every naming and compaction step
  // on a team.
  const std::int32_t n = 450000;
  const byte_case cases[] = {
      {"random bytes, room for six counters", random_bytes(n, 256, 71), 3 * n},
      {"random bytes, no extra space", random_bytes(n, 256, 72), 0},
      {"four letters", random_bytes(n, 4, 73), n},
  };
  for (const byte_case &c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_across_teams<ints>([&](std::int32_t threads, thread_slot *) {
      ints sa(static_cast<std::size_t>(n) + c.extra, -9);
      EXPECT_EQ(suffix_array_bytes_threads(c.text.data(), sa.data(), n, c.extra, nullptr, threads),
                SORT_OK);
      sa.resize(static_cast<std::size_t>(n));
      return sa;
    });
  }
}

}  // namespace
