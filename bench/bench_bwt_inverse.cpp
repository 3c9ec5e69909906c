// Inverse Burrows-Wheeler transform: bwt_inverse on one thread and on a
// team of all cores, against libdivsufsort's inverse_bw_transform, on whole
// files (the 16 MiB slices of the benchmark data by default).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "sorter_entries.h"

namespace {

struct transform {
  bool ok = false;
  std::vector<std::uint8_t> bwt;
  std::int32_t index = 0;
  std::string from;
};

}  // namespace

int main(int argc, char **argv) {
  bench::options opt;
  if (!bench::parse_options(argc, argv, "Times the inverse transform.", opt)) return 0;

  std::printf("# bwt_inverse (%s; best of %d runs; MB = 10^6 bytes)\n\n", bench::machine_line().c_str(),
              opt.reps);
  std::printf("| data | bytes | bwt_inverse, 1 thread | bwt_inverse_threads, %d threads | "
              "libdivsufsort inverse_bw_transform | 1 thread vs libdivsufsort | %d threads vs "
              "libdivsufsort | %d threads vs 1 thread | notes |\n",
              opt.threads, opt.threads, opt.threads);
  std::printf("|---|---|---|---|---|---|---|---|---|\n");

  for (const std::string &path : opt.files) {
    std::vector<std::uint8_t> text;
    if (!bench::read_file(path, text) || text.empty() || text.size() > 0x7fffffffu) {
      std::printf("| %s | - | cannot read the file or it is empty | | | | | | |\n", path.c_str());
      continue;
    }
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    std::string notes;

    // The transform that our inverse starts from: ours when the forward
    // transform works, else libdivsufsort's (the same layout).
    transform ours, theirs;
    if (bench::present(bwt_forward)) {
      std::vector<std::int32_t> work(static_cast<size_t>(n));
      ours.bwt.resize(text.size());
      sort_status s = bwt_forward(text.data(), ours.bwt.data(), work.data(), n, 0, nullptr);
      ours.ok = s > 0;
      ours.index = s;
      ours.from = "bwt_forward";
      if (!ours.ok) notes += "bwt_forward failed (status " + std::to_string(s) + "); ";
    } else {
      notes += "bwt_forward not built; ";
    }
#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
    {
      std::vector<saidx_t> work(static_cast<size_t>(n));
      theirs.bwt.resize(text.size());
      saidx_t s = divbwt(text.data(), theirs.bwt.data(), work.data(), n);
      theirs.ok = s > 0;
      theirs.index = s;
      theirs.from = "divbwt";
    }
    if (ours.ok && theirs.ok) {
      bool same = ours.index == theirs.index && ours.bwt == theirs.bwt;
      notes += same ? "forward output equals divbwt's; " : "forward output DIFFERS from divbwt's; ";
    }
#endif
    const transform &input = ours.ok ? ours : theirs;

    std::vector<std::uint8_t> out(text.size());
    std::vector<std::uint32_t> work32(static_cast<size_t>(n) + 1);
    auto prepare = [&] {
      std::memset(work32.data(), 0, work32.size() * sizeof(std::uint32_t));
      std::memset(out.data(), 0, out.size());
    };
    auto check = [&](const char *what, bench::timing &t) {
      if (t.ok && out != text) {
        notes += std::string(what) + " output WRONG; ";
        bench::mark_wrong(t);
      }
    };

    bench::timing one, team, peer;
    if (!input.ok) {
      notes += "no transform to invert; ";
    } else {
      if (input.from != "bwt_forward") notes += "inverting divbwt's output; ";
      if (bench::present(bwt_inverse)) {
        one = bench::time_best(opt.reps, prepare, [&] {
          return static_cast<long long>(
              bwt_inverse(input.bwt.data(), out.data(), work32.data(), n, nullptr, input.index));
        });
        check("bwt_inverse", one);
      } else {
        notes += "bwt_inverse not built; ";
      }
      if (bench::present(bwt_inverse_threads)) {
        team = bench::time_best(opt.reps, prepare, [&] {
          return static_cast<long long>(bwt_inverse_threads(input.bwt.data(), out.data(),
                                                            work32.data(), n, nullptr,
                                                            input.index, opt.threads));
        });
        check("bwt_inverse_threads", team);
      } else {
        notes += "bwt_inverse_threads not built; ";
      }
    }
#ifdef TRELVO_BENCH_HAVE_DIVSUFSORT
    if (theirs.ok && opt.peers) {
      std::vector<saidx_t> work(static_cast<size_t>(n));
      peer = bench::time_best(opt.reps, [&] { std::memset(out.data(), 0, out.size()); }, [&] {
        saint_t s = inverse_bw_transform(theirs.bwt.data(), out.data(), work.data(), n, theirs.index);
        return static_cast<long long>(s);
      });
      check("inverse_bw_transform", peer);
    }
#else
    notes += "libdivsufsort not found at build time; ";
#endif
    if (notes.size() >= 2) notes.resize(notes.size() - 2);
    std::printf("| %s | %d | %s | %s | %s | %s | %s | %s | %s |\n", bench::base_name(path).c_str(), n,
                bench::cell(one, text.size()).c_str(), bench::cell(team, text.size()).c_str(),
                bench::cell(peer, text.size()).c_str(),
                bench::ratio_cell(peer, one).c_str(), bench::ratio_cell(peer, team).c_str(),
                bench::ratio_cell(one, team).c_str(), notes.c_str());
    std::fflush(stdout);
  }
  return 0;
}
