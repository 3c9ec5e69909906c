// Forward Burrows-Wheeler transform: bwt_forward on one thread (as the codec
// calls it: extra_space 0, no histogram) against libdivsufsort's divbwt, on
// whole files (the 16 MiB slices of the benchmark data by default). With
// --team, bwt_forward_threads on a team of --threads is timed as well.
// --scaling prints the table of team_scaling.h instead: bwt_forward_threads
// and suffix_array_int32_threads on teams of 1, 2, 4, 8 and the core count
// against divbwt and divsufsort; --load adds a pass with busy processes on
// half the cores (--busy N: N of them).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "sorter_entries.h"
#include "team_scaling.h"

int main(int argc, char **argv) {
  bool with_team = false, scaling = false;
  bench::scaling_options scaling_opt;
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--team") == 0) {
      with_team = true;
    } else if (std::strcmp(argv[i], "--scaling") == 0) {
      scaling = true;
    } else if (std::strcmp(argv[i], "--load") == 0) {
      scaling_opt.load = true;
    } else if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
      scaling_opt.busy = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  bench::options opt;
  if (!bench::parse_options(static_cast<int>(args.size()), args.data(),
                            "Times the forward transform (--team: also on a team of threads;\n"
                            "--scaling [--load] [--busy N]: both threaded forward entries on teams of\n"
                            "1, 2, 4, 8 and the core count, quiet and with N busy processes).",
                            opt)) {
    return 0;
  }
  if (scaling) {
    bench::scaling_table(opt, scaling_opt);
    return 0;
  }

  std::printf("# bwt_forward (%s; best of %d runs; MB = 10^6 bytes)\n\n", bench::machine_line().c_str(),
              opt.reps);
  std::printf("| data | bytes | bwt_forward, 1 thread | libdivsufsort divbwt | 1 thread vs divbwt |");
  if (with_team) std::printf(" bwt_forward_threads, %d threads | %d threads vs divbwt |", opt.threads, opt.threads);
  std::printf(" notes |\n|---|---|---|---|---|%s---|\n", with_team ? "---|---|" : "");

  for (const std::string &path : opt.files) {
    std::vector<std::uint8_t> text;
    if (!bench::read_file(path, text) || text.empty() || text.size() > 0x7fffffffu) {
      std::printf("| %s | - | cannot read the file or it is empty | | | |\n", path.c_str());
      continue;
    }
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    std::string notes;
    std::vector<std::uint8_t> out(text.size()), peer_out(text.size());
    std::vector<std::int32_t> work(static_cast<size_t>(n));
    auto touch = [&] { std::memset(out.data(), 0, out.size()); };

    bench::timing ours, team, peer;
    std::int32_t our_index = 0, peer_index = 0, team_index = 0;
    std::vector<std::uint8_t> team_out;
    if (bench::present(bwt_forward)) {
      ours = bench::time_best(opt.reps, touch, [&] {
        return static_cast<long long>(bwt_forward(text.data(), out.data(), work.data(), n, 0, nullptr));
      });
      our_index = static_cast<std::int32_t>(ours.status);
    } else {
      notes += "bwt_forward not built; ";
    }
    if (with_team) {
      if (bench::present(bwt_forward_threads)) {
        team_out.resize(text.size());
        team = bench::time_best(opt.reps, [&] { std::memset(team_out.data(), 0, team_out.size()); }, [&] {
          return static_cast<long long>(
              bwt_forward_threads(text.data(), team_out.data(), work.data(), n, 0, nullptr, opt.threads));
        });
        team_index = static_cast<std::int32_t>(team.status);
        if (ours.ok && team.ok && (team_index != our_index || team_out != out)) {
          notes += "threaded output DIFFERS from one thread; ";
        }
      } else {
        notes += "bwt_forward_threads not built; ";
      }
    }
#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
    if (opt.peers) {
      std::vector<saidx_t> peer_work(static_cast<size_t>(n));
      peer = bench::time_best(opt.reps, [&] { std::memset(peer_out.data(), 0, peer_out.size()); }, [&] {
        return static_cast<long long>(divbwt(text.data(), peer_out.data(), peer_work.data(), n));
      });
      peer_index = static_cast<std::int32_t>(peer.status);
      if (ours.ok && peer.ok) {
        bool same = our_index == peer_index && out == peer_out;
        notes += same ? "output equals divbwt's; " : "output differs from divbwt's; ";
      }
    }
#else
    notes += "libdivsufsort not found at build time; ";
#endif
    // The transform is checked by inverting it.
    if (ours.ok && bench::present(bwt_inverse)) {
      std::vector<std::uint8_t> back(text.size());
      std::vector<std::uint32_t> w(static_cast<size_t>(n) + 1);
      sort_status s = bwt_inverse(out.data(), back.data(), w.data(), n, nullptr, our_index);
      if (s == 0 && back == text) {
        notes += "bwt_inverse restores the text; ";
      } else {
        notes += "bwt_inverse does NOT restore the text (status " + std::to_string(s) + "); ";
        if (peer.ran && !(our_index == peer_index && out == peer_out)) bench::mark_wrong(ours);
      }
    }
    if (notes.size() >= 2) notes.resize(notes.size() - 2);
    std::printf("| %s | %d | %s | %s | %s |", bench::base_name(path).c_str(), n,
                bench::cell(ours, text.size()).c_str(), bench::cell(peer, text.size()).c_str(),
                bench::ratio_cell(peer, ours).c_str());
    if (with_team) {
      std::printf(" %s | %s |", bench::cell(team, text.size()).c_str(), bench::ratio_cell(peer, team).c_str());
    }
    std::printf(" %s |\n", notes.c_str());
    std::fflush(stdout);
  }
  return 0;
}
