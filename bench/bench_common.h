// Small helpers shared by the benchmark programs: option parsing, reading
// the data files, a repeat timer and table formatting.
#ifndef TRELVO_BENCH_COMMON_H
#define TRELVO_BENCH_COMMON_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct options {
  int reps = 3;
  int threads = 0;  // 0: the number of cores
  bool peers = true;
  std::vector<std::string> files;
};

inline int core_count() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// Default data: the 16 MiB slices that bench/setup.sh writes.
inline std::vector<std::string> default_files() {
  std::vector<std::string> files;
  for (const char *kind : {"source.tar", "text.txt", "binary.tar"}) {
    files.push_back(std::string(TRELVO_BENCH_DATA_DIR) + "/" + kind + ".16m");
  }
  return files;
}

inline void usage(const char *program, const char *what) {
  std::printf(
      "usage: %s [--reps N] [--threads N] [--no-peers] [FILE...]\n"
      "%s\n"
      "FILE defaults to the 16 MiB slices in %s (made by bench/setup.sh).\n"
      "--threads N: team size of the threaded runs (default: the core count)\n"
      "--reps N: timed runs per figure; the best is shown (default 3)\n"
      "--no-peers: leave out the comparison programs\n",
      program, what, TRELVO_BENCH_DATA_DIR);
}

// Returns false (after printing the usage) when the arguments are not understood.
inline bool parse_options(int argc, char **argv, const char *what, options &opt) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--reps" || a == "--threads") && i + 1 < argc) {
      int v = std::atoi(argv[++i]);
      if (a == "--reps") {
        opt.reps = std::max(1, v);
      } else {
        opt.threads = std::max(0, v);
      }
    } else if (a == "--no-peers") {
      opt.peers = false;
    } else if (a == "-h" || a == "--help" || (!a.empty() && a[0] == '-')) {
      usage(argv[0], what);
      return false;
    } else {
      opt.files.push_back(a);
    }
  }
  if (opt.files.empty()) opt.files = default_files();
  if (opt.threads == 0) opt.threads = core_count();
  return true;
}

inline bool read_file(const std::string &path, std::vector<std::uint8_t> &data) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  data.clear();
  std::uint8_t chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

inline std::string base_name(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline double seconds_now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// One measured figure: the best of the runs, or the failure of a run.
struct timing {
  bool ran = false;     // a run was attempted
  bool wrong = false;   // the runs succeeded but the result was wrong
  bool ok = false;
  double best = 0;      // seconds
  long long status = 0; // what the failing run returned
};

// Runs prepare (untimed) and then run (timed) reps times; run returns a
// status, negative for failure, which ends the measurement.
inline timing time_best(int reps, const std::function<void()> &prepare,
                        const std::function<long long()> &run) {
  timing t;
  t.ran = true;
  for (int r = 0; r < reps; ++r) {
    if (prepare) prepare();
    double start = seconds_now();
    long long s = run();
    double elapsed = seconds_now() - start;
    if (s < 0) {
      t.ok = false;
      t.status = s;
      return t;
    }
    t.status = s;
    t.best = (r == 0) ? elapsed : std::min(t.best, elapsed);
  }
  t.ok = true;
  return t;
}

// "123.4 ms, 136.0 MB/s" (MB = 10^6 bytes), "FAILED (status s)", "WRONG
// OUTPUT" or "-" when nothing ran.
inline std::string cell(const timing &t, size_t bytes) {
  char s[96];
  if (!t.ran) return "-";
  if (t.wrong) return "WRONG OUTPUT";
  if (!t.ok) {
    std::snprintf(s, sizeof s, "FAILED (status %lld)", t.status);
  } else {
    std::snprintf(s, sizeof s, "%.1f ms, %.1f MB/s", t.best * 1e3,
                  t.best > 0 ? static_cast<double>(bytes) / t.best / 1e6 : 0.0);
  }
  return s;
}

inline void mark_wrong(timing &t) {
  t.ok = false;
  t.wrong = true;
}

inline std::string ratio_cell(const timing &base, const timing &t) {
  char s[32];
  if (!base.ok || !t.ok || t.best <= 0) return "-";
  std::snprintf(s, sizeof s, "%.2fx", base.best / t.best);
  return s;
}

inline std::string machine_line() {
  std::string model = "unknown CPU";
  if (std::FILE *f = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "model name", 10) == 0) {
        const char *colon = std::strchr(line, ':');
        if (colon) {
          model = colon + 1;
          while (!model.empty() && (model.front() == ' ' || model.front() == '\t')) model.erase(0, 1);
          while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
        }
        break;
      }
    }
    std::fclose(f);
  }
  return model + ", " + std::to_string(core_count()) + " cores";
}

}  // namespace bench

#endif
