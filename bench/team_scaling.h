// The scaling table of bench_bwt_forward (--scaling): bwt_forward_threads
// and suffix_array_int32_threads on teams of 1, 2, 4, 8 and the core count,
// beside libdivsufsort's divbwt and divsufsort (one thread), every
// configuration of a file timed in the same rounds so that the machine's
// load weighs on all of them alike. With --load a second pass repeats 1, 2
// and the core count while busy processes keep about half the cores
// occupied.
#ifndef TRELVO_BENCH_TEAM_SCALING_H
#define TRELVO_BENCH_TEAM_SCALING_H

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "sorter_entries.h"

namespace bench {

// Processes that spin until the object goes away, each on a core of its own
// as far as the scheduler gives one; they also end when the benchmark dies.
class busy_processes {
 public:
  explicit busy_processes(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile std::uint64_t x = 1;
        for (;;) x = x * 6364136223846793005u + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~busy_processes() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  int count() const { return static_cast<int>(pids_.size()); }
  busy_processes(const busy_processes &) = delete;
  busy_processes &operator=(const busy_processes &) = delete;

 private:
  std::vector<pid_t> pids_;
};

struct scaling_options {
  bool load = false;  // add the pass under load
  int busy = 0;       // busy processes of that pass; 0: half the cores
};

// One timed configuration: prepare (untimed), run (timed, returns a status),
// check (untimed, after every run: false when the result is wrong).
struct configuration {
  int threads;  // 0 for the peer
  std::function<void()> prepare;
  std::function<long long()> run;
  std::function<bool()> check;
  timing t;
  bool correct = true;
};

inline void add_configuration(std::vector<configuration> &configs, int threads,
                              std::function<void()> prepare, std::function<long long()> run,
                              std::function<bool()> check) {
  configuration c;
  c.threads = threads;
  c.prepare = std::move(prepare);
  c.run = std::move(run);
  c.check = std::move(check);
  configs.push_back(std::move(c));
}

// Times every configuration reps times, round by round.
inline void time_rounds(std::vector<configuration> &configs, int reps) {
  for (configuration &c : configs) c.t.ran = true;
  for (int r = 0; r < reps; ++r) {
    for (configuration &c : configs) {
      if (c.t.ran && !c.t.ok && r > 0) continue;  // failed before
      if (c.prepare) c.prepare();
      const double start = seconds_now();
      const long long s = c.run();
      const double elapsed = seconds_now() - start;
      c.t.status = s;
      if (s < 0) {
        c.t.ok = false;
        continue;
      }
      c.t.best = r == 0 ? elapsed : std::min(c.t.best, elapsed);
      c.t.ok = true;
      if (c.check && !c.check()) c.correct = false;
    }
  }
  for (configuration &c : configs)
    if (!c.correct) mark_wrong(c.t);
}

inline std::vector<int> team_counts(bool loaded) {
  const int cores = core_count();
  std::vector<int> counts = loaded ? std::vector<int>{1, 2, cores} : std::vector<int>{1, 2, 4, 8, cores};
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  return counts;
}

inline std::string ms_cell(const timing &t) {
  if (!t.ran) return "-";
  if (t.wrong) return "WRONG";
  if (!t.ok) return "FAILED (" + std::to_string(t.status) + ")";
  char s[32];
  std::snprintf(s, sizeof s, "%.0f", t.best * 1e3);
  return s;
}

// Free space given to suffix_array_int32_threads: room for six counters per
// symbol of a byte alphabet, aligned.
inline constexpr std::int32_t int32_extra_space = 6 * 256 + 2048;

inline void print_scaling_head(int reps) {
  const int cores = core_count();
  std::printf(
      "# Thread teams (%s; best of %d rounds, every configuration of a file in the same rounds; "
      "times in ms)\n\n",
      machine_line().c_str(), reps);
  std::printf(
      "| data | bytes | load | entry | libdivsufsort | 1 thread | 2 | 4 | 8 | %d | %d vs libdivsufsort "
      "| %d vs 1 | 2 vs 1 | check |\n",
      cores, cores, cores);
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

inline void print_scaling_row(const std::string &data, std::size_t bytes, const std::string &load,
                              const std::string &entry, const std::vector<configuration> &configs,
                              const std::string &check) {
  const int cores = core_count();
  auto find = [&](int threads) -> const timing * {
    for (const configuration &c : configs)
      if (c.threads == threads) return &c.t;
    return nullptr;
  };
  static const timing none;
  auto at = [&](int threads) -> const timing & {
    const timing *t = find(threads);
    return t ? *t : none;
  };
  std::printf("| %s | %zu | %s | %s | %s |", data.c_str(), bytes, load.c_str(), entry.c_str(),
              ms_cell(at(0)).c_str());
  for (int threads : {1, 2, 4, 8}) std::printf(" %s |", ms_cell(at(threads)).c_str());
  if (cores > 8) std::printf(" %s |", ms_cell(at(cores)).c_str());
  else std::printf(" (%d above) |", cores);
  std::printf(" %s | %s | %s | %s |\n", ratio_cell(at(0), at(cores)).c_str(),
              ratio_cell(at(1), at(cores)).c_str(), ratio_cell(at(1), at(2)).c_str(), check.c_str());
  std::fflush(stdout);
}

// What the row's results were checked against: the peer's result when the
// peer ran first, else the first team's.
inline std::string check_cell(const std::vector<configuration> &configs, bool entry_built,
                              const char *peer) {
  bool correct = true;
  for (const configuration &c : configs) correct = correct && c.correct;
  std::string cell = entry_built ? "" : "entry not built; ";
  if (!correct) return cell + "RESULTS DIFFER";
  if (!configs.empty() && configs[0].threads == 0) return cell + "every result equals " + peer + "'s";
  return cell + "every result equals the first team's";
}

// Both entries on one file, for the team counts of one pass.
inline void scaling_file(const std::string &path, int reps, [[maybe_unused]] bool peers,
                         const std::string &load, const std::vector<int> &counts) {
  std::vector<std::uint8_t> text;
  if (!read_file(path, text) || text.size() < 2 ||
      text.size() > static_cast<std::size_t>(0x7fffffff - int32_extra_space)) {
    std::printf("| %s | - | %s | cannot read the file, or it is too short or too long | | | | | | | | | | |\n",
                base_name(path).c_str(), load.c_str());
    return;
  }
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  const std::string name = base_name(path);

  // The transform: every output is compared with divbwt's when it ran, else
  // with the first team's.
  {
    std::vector<std::uint8_t> out(text.size()), reference;
    std::vector<std::int32_t> work(text.size());
    std::int32_t reference_index = -1, index = 0;
    std::vector<configuration> configs;
    auto same = [&] {
      if (reference.empty()) {
        reference = out;
        reference_index = index;
        return true;
      }
      return index == reference_index && out == reference;
    };
    auto clear = [&] { std::memset(out.data(), 0, out.size()); };
#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
    std::vector<saidx_t> peer_work;
    if (peers) {
      peer_work.resize(text.size());
      add_configuration(configs, 0, clear, [&] {
                           index = divbwt(text.data(), out.data(), peer_work.data(), n);
                           return static_cast<long long>(index);
                         },
                         same);
    }
#endif
    if (present(bwt_forward_threads)) {
      for (int threads : counts) {
        add_configuration(configs, threads, clear, [&, threads] {
                             index = bwt_forward_threads(text.data(), out.data(), work.data(), n, 0,
                                                         nullptr, threads);
                             return static_cast<long long>(index);
                           },
                           same);
      }
    }
    time_rounds(configs, reps);
    print_scaling_row(name, text.size(), load, "bwt_forward_threads", configs,
                      check_cell(configs, present(bwt_forward_threads), "divbwt"));
  }

  // The 32-bit suffix array over the bytes as symbols 0 .. 255: the same
  // order as divsufsort's suffix array of the bytes.
  {
    std::vector<std::int32_t> symbols(text.begin(), text.end());
    std::vector<std::int32_t> sa(text.size() + int32_extra_space), reference;
    std::vector<configuration> configs;
    auto same = [&] {
      if (reference.empty()) {
        reference.assign(sa.begin(), sa.begin() + n);
        return true;
      }
      return std::equal(reference.begin(), reference.end(), sa.begin());
    };
#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
    if (peers) {
      add_configuration(configs, 0, nullptr, [&] {
                           return static_cast<long long>(divsufsort(text.data(), sa.data(), n));
                         },
                         same);
    }
#endif
    if (present(suffix_array_int32_threads)) {
      for (int threads : counts) {
        add_configuration(configs, threads, nullptr, [&, threads] {
                             return static_cast<long long>(suffix_array_int32_threads(
                                 symbols.data(), sa.data(), n, 256, int32_extra_space, threads));
                           },
                           same);
      }
    }
    time_rounds(configs, reps);
    print_scaling_row(name, text.size(), load, "suffix_array_int32_threads", configs,
                      check_cell(configs, present(suffix_array_int32_threads), "divsufsort"));
  }
}

inline void scaling_table(const options &opt, const scaling_options &scaling) {
  print_scaling_head(opt.reps);
  for (const std::string &path : opt.files)
    scaling_file(path, opt.reps, opt.peers, "none", team_counts(false));
  if (scaling.load) {
    const int busy = scaling.busy > 0 ? scaling.busy : core_count() / 2;
    busy_processes spinning(busy);
    const std::string load = std::to_string(spinning.count()) + " busy processes";
    for (const std::string &path : opt.files)
      scaling_file(path, opt.reps, opt.peers, load, team_counts(true));
  }
}

}  // namespace bench

#endif
