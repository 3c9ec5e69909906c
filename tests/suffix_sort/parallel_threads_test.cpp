#include "parallel.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace suffix_sort;

TEST(RangeShare, SharesAreGranulesAndTheLastTakesTheRest) {
  struct split_case {
    std::int64_t start, length;
    int team;
  };
  const split_case cases[] = {{0, 0, 1},     {5, 15, 2},      {0, 31, 2},     {0, 32, 2},
                              {7, 100, 3},   {0, 65536, 4},   {3, 65537, 7},  {0, 47, 3},
                              {0, 1000, 64}, {11, 1 << 20, 5}};
  for (const split_case &c : cases) {
    std::int64_t next = c.start;
    for (int t = 0; t < c.team; ++t) {
      const share_range r = range_share(c.start, c.length, t, c.team);
      EXPECT_EQ(r.begin, next) << c.length << " " << t;
      EXPECT_LE(r.begin, r.end);
      if (t < c.team - 1) {
        EXPECT_EQ((r.end - r.begin) % share_granule, 0);
        if (c.length < share_granule * c.team) {
          EXPECT_EQ(r.begin, r.end);
        }
      }
      next = r.end;
    }
    EXPECT_EQ(next, c.start + c.length);
  }
}

TEST(StreamShare, FirstThreadsTakeOneMore) {
  for (std::int64_t streams : {1, 2, 7, 8, 9, 16, 100}) {
    for (int team : {1, 2, 3, 7, 8}) {
      std::int64_t next = 0;
      for (int t = 0; t < team; ++t) {
        const stream_share s = stream_share_of(streams, t, team);
        EXPECT_EQ(s.first, next);
        EXPECT_EQ(s.count, streams / team + (t < streams % team ? 1 : 0));
        next += s.count;
      }
      EXPECT_EQ(next, streams);
    }
  }
}

TEST(ThreadCount, ZeroIsTheDefaultAndHugeCountsAreClamped) {
  EXPECT_EQ(resolve_thread_count(1), 1);
  EXPECT_EQ(resolve_thread_count(3), 3);
  EXPECT_EQ(resolve_thread_count(0),
            omp_get_max_threads() > max_thread_count ? max_thread_count : omp_get_max_threads());
  EXPECT_EQ(resolve_thread_count(1535), max_thread_count);
  EXPECT_EQ(resolve_thread_count(INT32_MAX), max_thread_count);
  for (std::int32_t t = 1; t <= max_thread_count; ++t) ASSERT_GT(run_cap_two_pairs(t), 0);
}

// A run region splits its run by the planned team and every thread stages
// its share into its own buffer: one pair per entry, or two in the
// right-to-left scan of the sampled transform. Every share of every run
// length up to the cap must fit, including the lengths just below the cap,
// where the shares before the last round down and the last one grows.
TEST(RunCaps, EveryShareOfARunFitsItsStageBuffer) {
  for (int pairs : {1, 2}) {
    for (std::int32_t t = 2; t <= 64; ++t) {
      const std::int64_t cap = pairs == 1 ? run_cap(t) : run_cap_two_pairs(t);
      std::int64_t most = 0;
      for (std::int64_t length = cap - 32 * t; length <= cap; ++length) {
        for (int u = 0; u < t; ++u) {
          const share_range r = range_share(0, length, u, t);
          most = std::max(most, pairs * (r.end - r.begin));
        }
      }
      ASSERT_LE(most, stage_pairs_per_thread) << pairs << " pairs per entry, " << t << " threads";
    }
  }
}

// Runs get a team sized to their length; its shares must fit as well, for
// every length from the team threshold up to the cap.
TEST(RunCaps, SharesOfASizedTeamFitTheirStageBuffers) {
  const int was = omp_get_dynamic();
  omp_set_dynamic(0);
  EXPECT_EQ(run_team(8, run_team_threshold - 1), 1);
  EXPECT_EQ(run_team(8, run_team_threshold), 2);
  EXPECT_EQ(run_team(8, 5 * run_team_threshold), 5);
  EXPECT_EQ(run_team(8, 5 * run_team_threshold, 2), 8);
  EXPECT_EQ(run_team(1, 1 << 20), 1);
  for (int pairs : {1, 2}) {
    for (std::int32_t t = 2; t <= 64; ++t) {
      const std::int64_t cap = pairs == 1 ? run_cap(t) : run_cap_two_pairs(t);
      for (std::int64_t length = run_team_threshold; length <= cap; length += 13 + length / 64) {
        for (std::int64_t near : {length, length + 1, length + 15}) {
          const int team = run_team(t, near, pairs);
          ASSERT_GE(team, 2);
          ASSERT_LE(team, t);
          for (int u = 0; u < team; ++u) {
            const share_range r = range_share(0, near, u, team);
            ASSERT_LE(pairs * (r.end - r.begin), stage_pairs_per_thread)
                << near << " entries, " << team << " of " << t << " threads";
          }
        }
      }
    }
  }
  omp_set_dynamic(1);
  EXPECT_EQ(run_team(8, 1 << 20), 1);
  omp_set_dynamic(was);
}

TEST(TeamRules, ThresholdAndDynamicAdjustment) {
  EXPECT_EQ(team_requested(1, 1 << 20), 1);
  EXPECT_EQ(team_requested(4, 65535), 1);
  EXPECT_EQ(team_requested(4, 65536), 4);
  EXPECT_EQ(team_requested(4, 16383, chunk_team_threshold), 1);
  EXPECT_EQ(team_requested(4, 16384, chunk_team_threshold), 4);
  const int was = omp_get_dynamic();
  omp_set_dynamic(0);
  EXPECT_EQ(team_requested_planned(4, 65536), 4);
  omp_set_dynamic(1);
  EXPECT_EQ(team_requested_planned(4, 65536), 1);
  omp_set_dynamic(was);
}

TEST(ThreadSlots, ThreeAlignedBlocksLaidEndToEnd) {
  for (std::int32_t count : {2, 3, 8}) {
    thread_slot *slots = thread_slots_create(count);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[0].counters) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[0].stage) % 4096, 0u);
    for (std::int32_t t = 0; t < count; ++t) {
      EXPECT_EQ(slots[t].counters, slots[0].counters + t * counters_per_thread);
      EXPECT_EQ(slots[t].stage, slots[0].stage + t * stage_pairs_per_thread);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots[t].counters) % 4096, 0u);
    }
    EXPECT_EQ(chunk_cache(slots), slots[0].stage);
    // Every pair of the chunk cache is writable.
    for (std::int64_t i = 0; i < chunk_entries(count); ++i) chunk_cache(slots)[i] = {1, 2};
    thread_slots_free(slots);
  }
  thread_slots_free(nullptr);
}

TEST(Regions, RangeRegionCoversEveryEntryOnce) {
  for (std::int32_t team : {1, 2, 3, 7}) {
    std::vector<int> hits(100003, 0);
    range_region(3, 100000, team, [&](std::int64_t lo, std::int64_t hi) {
      for (std::int64_t i = lo; i < hi; ++i) ++hits[i];
    });
    for (std::size_t i = 0; i < hits.size(); ++i)
      ASSERT_EQ(hits[i], i >= 3 ? 1 : 0) << "team " << team << " entry " << i;
  }
}

TEST(Regions, PlannedRegionFallsBackWhenTheTeamDiffers) {
  // Inside an outer region with nesting off, the inner region gets one thread
  // although four were planned: the single body must run exactly once.
  const int was_levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  int parallel_runs = 0, single_runs = 0;
#pragma omp parallel num_threads(2)
  {
#pragma omp single
    planned_region(
        4, [&](int, int) { ++parallel_runs; }, [&] { ++single_runs; });
  }
  EXPECT_EQ(parallel_runs, 0);
  EXPECT_EQ(single_runs, 1);
  omp_set_max_active_levels(was_levels);

  // With the planned team granted every thread runs its share between
  // barriers.
  std::vector<int> seen(3, 0);
  single_runs = 0;
  planned_region(
      3,
      [&](int t, int team) {
        EXPECT_EQ(team, 3);
        seen[t] = 1;
        team_barrier();
        if (t == 0) {
          EXPECT_EQ(seen[0] + seen[1] + seen[2], 3);
        }
      },
      [&] { ++single_runs; });
  // The runtime may still grant fewer threads on a loaded machine; then the
  // single body ran instead.
  EXPECT_TRUE((seen[0] + seen[1] + seen[2] == 3 && single_runs == 0) || single_runs == 1);
  single_runs = 0;
  planned_region(1, [&](int, int) { ADD_FAILURE(); }, [&] { ++single_runs; });
  EXPECT_EQ(single_runs, 1);
}

TEST(Merges, PiecesJoinInThreadOrder) {
  // Each thread of a team of four gathers the multiples of 3 of its share.
  const std::int64_t length = 1000;
  for (int team : {1, 2, 4}) {
    std::vector<std::int32_t> up(length), down(length);
    std::vector<thread_slot> slots(team);
    std::vector<std::int32_t> expected;
    for (std::int32_t v = 0; v < length; ++v)
      if (v % 3 == 0) expected.push_back(v);
    for (int t = 0; t < team; ++t) {
      const share_range r = range_share(0, length, t, team);
      std::int64_t w = r.begin, top = r.end;
      std::vector<std::int32_t> mine;
      for (std::int64_t v = r.begin; v < r.end; ++v)
        if (v % 3 == 0) mine.push_back(static_cast<std::int32_t>(v));
      for (std::int32_t v : mine) up[w++] = v;
      for (std::size_t i = 0; i < mine.size(); ++i) down[top - mine.size() + i] = mine[i];
      slots[t].count = static_cast<std::int64_t>(mine.size());
      slots[t].position = r.begin;
    }
    ASSERT_EQ(pieces_join_up(up.data(), slots.data(), team), std::int64_t(expected.size()));
    EXPECT_EQ(std::vector<std::int32_t>(up.begin(), up.begin() + expected.size()), expected);
    for (int t = 0; t < team; ++t) slots[t].position = range_share(0, length, t, team).end;
    const std::int64_t start = pieces_join_down(down.data(), slots.data(), team);
    ASSERT_EQ(start, length - std::int64_t(expected.size()));
    EXPECT_EQ(std::vector<std::int32_t>(down.begin() + start, down.end()), expected);
  }
}
