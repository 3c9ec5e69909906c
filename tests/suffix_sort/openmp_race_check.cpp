// Self-check of the ThreadSanitizer build of the OpenMP regions: a region
// built from the sorter's own helpers, in which every thread writes its
// record and thread 0 sums them. With the team barrier between the two steps
// the region is race-free and must run clean; "race" leaves the barrier out,
// and the tool must report the race. A run that reports nothing for "race"
// means the checks of the sorter's regions see nothing either.
#include <cstdio>
#include <cstring>

#include "parallel.h"

int main(int argc, char **argv) {
  const bool race = argc > 1 && std::strcmp(argv[1], "race") == 0;
  constexpr int team = 4;
  suffix_sort::thread_slot slots[team] = {};
  std::int64_t sum = 0;
  bool formed = false;
  suffix_sort::planned_region(
      team,
      [&](int t, int threads) {
        slots[t].count = t + 1;
        if (!race) suffix_sort::team_barrier();
        if (t == 0) {
          for (int u = 0; u < threads; ++u) sum += slots[u].count;
          formed = true;
        }
      },
      [&] { sum = 10; });
  std::printf("team %s, sum %lld\n", formed ? "formed" : "not formed",
              static_cast<long long>(sum));
  return sum == 10 ? 0 : 1;
}
