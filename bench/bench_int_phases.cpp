// The integer-alphabet phases that run on thread teams (collection, radix
// sort, gathering, naming, compaction, map back), each timed alone at several
// team sizes on one level's state: a random text of --length symbols over
// --alphabet, its LMS positions sorted, named and compacted as the level would
// leave them. The figures are milliseconds, best of --reps; the last column
// is the one-thread time over the fastest team's.
//
//   bench_int_phases [--reps N] [--length N] [--alphabet K] [TEAM...]
//
// TEAM defaults to 1 2 4 8 and the core count. The teams' results are checked
// against one thread's by the tests; this program only times them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "int_phases.h"
#include "parallel.h"
#include "suffix_sort.h"

using namespace suffix_sort;
using ints = std::vector<std::int32_t>;

int main(int argc, char **argv) {
  int reps = 3;
  std::int32_t n = 16000000, k = 60;
  std::vector<int> teams;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--reps" || a == "--length" || a == "--alphabet") && i + 1 < argc) {
      const int v = std::atoi(argv[++i]);
      if (a == "--reps") reps = std::max(1, v);
      if (a == "--length") n = std::max(65536, v);
      if (a == "--alphabet") k = std::max(2, v);
    } else if (std::atoi(argv[i]) > 0) {
      teams.push_back(std::atoi(argv[i]));
    } else {
      std::printf("usage: %s [--reps N] [--length N] [--alphabet K] [TEAM...]\n", argv[0]);
      return 0;
    }
  }
  if (teams.empty()) teams = {1, 2, 4, 8, bench::core_count()};
  const int largest = *std::max_element(teams.begin(), teams.end());

  // The level: text, LMS positions in suffix order, named, compacted, and
  // the recursion's result in place.
  std::mt19937_64 rng(1);
  ints text(static_cast<std::size_t>(n));
  for (auto &s : text) s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(k));
  ints sorted;
  {
    ints copy = text, sa(static_cast<std::size_t>(n));
    suffix_array_int32(copy.data(), sa.data(), n, k, 0);
    std::vector<char> l_type(static_cast<std::size_t>(n)), lms(static_cast<std::size_t>(n), 0);
    l_type[n - 1] = 1;
    for (std::int64_t i = std::int64_t{n} - 2; i >= 0; --i)
      l_type[i] = text[i] > text[i + 1] || (text[i] == text[i + 1] && l_type[i + 1]);
    for (std::int64_t i = 1; i < n; ++i) lms[i] = !l_type[i] && l_type[i - 1];
    for (std::int32_t p : sa)
      if (lms[p]) sorted.push_back(p);
  }
  const std::int32_t m = static_cast<std::int32_t>(sorted.size());
  const std::int32_t fs = 3 * n;
  const std::size_t size = static_cast<std::size_t>(n) + fs;
  ints named_sa(size), named_text = text;
  std::copy(sorted.begin(), sorted.end(), named_sa.begin());
  const std::int32_t names =
      lms_renumber_by_comparison(named_text.data(), named_sa.data(), n, m, 1);
  ints compact_sa = named_sa, compact_text = named_text;
  const std::int32_t f =
      lms_compact(compact_text.data(), compact_sa.data(), n, m, fs, 1, nullptr);
  {
    ints reduced(compact_sa.end() - (m - f), compact_sa.end());
    suffix_array_int32(reduced.data(), compact_sa.data(), m - f, names - f, 0);
  }
  ints radix_list(static_cast<std::size_t>(m) - 1);
  for (auto &p : radix_list) p = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(n));
  ints ends(static_cast<std::size_t>(k), 0);
  for (std::int32_t p : radix_list) ++ends[text[p]];
  std::partial_sum(ends.begin(), ends.end(), ends.begin());
  ints marked(static_cast<std::size_t>(n));
  for (auto &x : marked) x = static_cast<std::int32_t>(rng());

  thread_slot *slots = largest > 1 ? thread_slots_create(largest) : nullptr;
  ints work(size), pointers(static_cast<std::size_t>(k)), level_text(static_cast<std::size_t>(n));
  std::int32_t *counters = work.data() + (size - 4 * static_cast<std::size_t>(k));

  struct phase {
    const char *name;
    std::function<void()> prepare;
    std::function<void(std::int32_t, thread_slot *)> run;
  };
  const std::vector<phase> phases = {
      {"lms_collect_four_team", nullptr,
       [&](std::int32_t t, thread_slot *s) {
         lms_collect_four_team(text.data(), work.data(), n, k, counters, t, s);
       }},
      {"lms_collect_two_team", nullptr,
       [&](std::int32_t t, thread_slot *s) {
         lms_collect_two_team(text.data(), work.data(), n, k, counters, t, s);
       }},
      {"lms_radix_sort_team",
       [&] {
         std::copy(radix_list.begin(), radix_list.end(), work.begin() + (n - m + 1));
         pointers = ends;
       },
       [&](std::int32_t t, thread_slot *s) {
         lms_radix_sort_team(text.data(), work.data(), n, m, pointers.data(), t, s);
       }},
      {"lms_gather_marked", [&] { std::copy(marked.begin(), marked.end(), work.begin()); },
       [&](std::int32_t t, thread_slot *s) { lms_gather_marked(work.data(), n, t, s); }},
      {"lms_renumber_and_mark_distinct",
       [&] {
         for (std::int32_t i = 0; i < m; ++i)
           work[i] = with_bit31(sorted[i], marked[i] < 0 || i == m - 1);
       },
       [&](std::int32_t t, thread_slot *s) {
         lms_renumber_and_mark_distinct(work.data(), n, m, t, s);
       }},
      {"lms_renumber_by_comparison", [&] { std::copy(sorted.begin(), sorted.end(), work.begin()); },
       [&](std::int32_t t, thread_slot *) {
         lms_renumber_by_comparison(text.data(), work.data(), n, m, t);
       }},
      {"lms_compact",
       [&] {
         work = named_sa;
         level_text = named_text;
       },
       [&](std::int32_t t, thread_slot *s) {
         lms_compact(level_text.data(), work.data(), n, m, fs, t, s);
       }},
      {"lms_map_back_compacted",
       [&] {
         work = compact_sa;
         level_text = compact_text;
       },
       [&](std::int32_t t, thread_slot *s) {
         lms_map_back_compacted(level_text.data(), work.data(), n, k, m, fs, f,
                                work.data() + (size - 2 * static_cast<std::size_t>(k)), t, s);
       }},
  };

  std::printf("# integer team phases (%s; n = %d, k = %d, m = %d, f = %d; ms, best of %d)\n\n",
              bench::machine_line().c_str(), n, k, m, f, reps);
  std::printf("| phase |");
  for (int t : teams) std::printf(" %d |", t);
  std::printf(" 1 thread / best |\n|---|");
  for (std::size_t i = 0; i < teams.size(); ++i) std::printf("---|");
  std::printf("---|\n");
  for (const phase &ph : phases) {
    std::printf("| %s |", ph.name);
    double one = 0, best = 0;
    for (int t : teams) {
      const bench::timing time = bench::time_best(reps, ph.prepare, [&] {
        ph.run(t, t > 1 ? slots : nullptr);
        return 0LL;
      });
      if (t == 1) one = time.best;
      best = best == 0 ? time.best : std::min(best, time.best);
      std::printf(" %.1f |", time.best * 1e3);
      std::fflush(stdout);
    }
    if (one > 0 && best > 0)
      std::printf(" %.2fx |\n", one / best);
    else
      std::printf(" - |\n");
  }
  thread_slots_free(slots);
  return 0;
}
