// The context-mixing coder alone: encode and decode throughput on the bytes
// it gets inside the codec (each file's first block put through the
// run-length stage, the LZP stage and bwt_forward as tvo_encode_block does),
// against the coder of an earlier commit compiled into the same program
// (coder_base_entry.cpp). The two run in turn, each figure the best of the
// runs; the output bytes of the two encoders must be identical and each
// decoder must give the transformed block back.
//
//   bench_coder [--reps N] [--bytes N] [--only current|base] [--save DIR | --transformed] [FILE...]
//
// --bytes N codes only the first N transformed bytes; --only runs one of the
// two coders; --save DIR also writes each transformed block to
// DIR/<file>.bwt, and --transformed takes the files as such blocks (for
// instruction counts under callgrind, which need not sort the block again).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "coder_base_entry.h"
#include "lzp_stage.h"
#include "mix_coder.h"
#include "run_stage.h"
#include "suffix_sort.h"
#include "state.h"

namespace {

constexpr std::int32_t block_size = 16 << 20;

// The block as the coder sees it inside tvo_encode_block.
bool transform_like_codec(const std::vector<std::uint8_t> &file, std::vector<std::uint8_t> &bwt) {
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(file.size()), block_size);
  const size_t cap = static_cast<size_t>(codec::block_buffer_size(block_size));
  std::vector<std::uint8_t> after_run(cap), after_lzp(cap);
  std::vector<std::int32_t> table(codec::lzp_table_size);
  std::vector<std::int32_t> work(codec::work_array_entries(block_size));
  const std::uint8_t *current = file.data();
  std::int64_t length = n;
  const std::int64_t run_length = codec::run_stage_encode(current, length, after_run.data());
  if (run_length < length) {
    current = after_run.data();
    length = run_length;
  }
  if (length >= codec::lzp_min_input) {
    const std::int64_t lzp_length = codec::lzp_stage_encode(current, length, after_lzp.data(), table.data());
    if (lzp_length >= 0) {
      current = after_lzp.data();
      length = lzp_length;
    }
  }
  bwt.assign(cap, 0);
  if (bwt_forward(current, bwt.data(), work.data(), static_cast<std::int32_t>(length), 0, nullptr) < 0) return false;
  bwt.resize(static_cast<size_t>(length));
  return true;
}

struct figures {
  bench::timing enc, dec;
};

}  // namespace

int main(int argc, char **argv) {
  std::int64_t limit = -1;
  bool run_current = true, run_base = true, transformed = false;
  std::string save_dir;
  std::vector<char *> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bytes" && i + 1 < argc) {
      limit = std::atoll(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      const std::string which = argv[++i];
      run_current = which == "current";
      run_base = which == "base";
    } else if (a == "--save" && i + 1 < argc) {
      save_dir = argv[++i];
    } else if (a == "--transformed") {
      transformed = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  bench::options opt;
  if (!bench::parse_options(static_cast<int>(rest.size()), rest.data(),
                            "Times the coder alone on transformed blocks against the coder of "
                            TRELVO_CODER_BASE_COMMIT " (--bytes N: first N bytes only; "
                            "--only current|base: one coder).",
                            opt)) {
    return 0;
  }
  std::printf("Coder alone, %s; current coder against %s; best of %d runs\n\n", bench::machine_line().c_str(),
              TRELVO_CODER_BASE_COMMIT, opt.reps);
  std::printf(
      "| data | transformed bytes | coder bytes | encode %s | encode current | encode ratio | decode %s | "
      "decode current | decode ratio |\n|---|---|---|---|---|---|---|---|---|\n",
      TRELVO_CODER_BASE_COMMIT, TRELVO_CODER_BASE_COMMIT);
  bool all_ok = true;
  for (const std::string &path : opt.files) {
    std::vector<std::uint8_t> file, bwt;
    const bool got = bench::read_file(path, file) && (transformed ? (bwt = file, true) : transform_like_codec(file, bwt));
    if (!got) {
      std::printf("| %s | cannot read or transform |\n", bench::base_name(path).c_str());
      all_ok = false;
      continue;
    }
    if (!save_dir.empty()) {
      const std::string out = save_dir + "/" + bench::base_name(path) + ".bwt";
      std::FILE *f = std::fopen(out.c_str(), "wb");
      if (!f || std::fwrite(bwt.data(), 1, bwt.size(), f) != bwt.size() || std::fclose(f) != 0) {
        std::printf("| %s | cannot write %s |\n", bench::base_name(path).c_str(), out.c_str());
        all_ok = false;
      }
    }
    if (limit >= 0 && static_cast<size_t>(limit) < bwt.size()) bwt.resize(static_cast<size_t>(limit));
    const std::int64_t m = static_cast<std::int64_t>(bwt.size());
    const std::int64_t capacity = static_cast<std::int64_t>(codec::block_buffer_size(block_size));
    std::vector<std::uint8_t> coded(static_cast<size_t>(capacity)), coded_base(static_cast<size_t>(capacity));
    std::vector<std::uint8_t> back(static_cast<size_t>(m)), back_base(static_cast<size_t>(m));
    auto current = std::make_unique<codec::mix_coder_state>();
    bench_base::base_coder base;
    figures now, old;
    std::int64_t bytes = -1, bytes_base = -1;
    // Alternate the two so that a burst of load falls on both alike.
    for (int r = 0; r < opt.reps; ++r) {
      if (run_base) {
        bench::timing t = bench::time_best(1, nullptr, [&] { return bytes_base = base.encode(bwt.data(), m, coded_base.data(), capacity); });
        if (r == 0 || t.best < old.enc.best) old.enc = t;
      }
      if (run_current) {
        bench::timing t = bench::time_best(1, nullptr, [&] {
          return bytes = codec::mix_coder_encode(*current, bwt.data(), m, coded.data(), capacity);
        });
        if (r == 0 || t.best < now.enc.best) now.enc = t;
      }
    }
    for (int r = 0; r < opt.reps; ++r) {
      if (run_base && bytes_base >= 0) {
        bench::timing t = bench::time_best(1, nullptr, [&] {
          base.decode(coded_base.data(), static_cast<std::int32_t>(bytes_base), back_base.data(), m);
          return 0LL;
        });
        if (r == 0 || t.best < old.dec.best) old.dec = t;
      }
      if (run_current && bytes >= 0) {
        bench::timing t = bench::time_best(1, nullptr, [&] {
          codec::mix_coder_decode(*current, coded.data(), static_cast<std::int32_t>(bytes), back.data(), m);
          return 0LL;
        });
        if (r == 0 || t.best < now.dec.best) now.dec = t;
      }
    }
    if (run_base && run_current &&
        (bytes != bytes_base || std::memcmp(coded.data(), coded_base.data(), static_cast<size_t>(bytes)) != 0)) {
      bench::mark_wrong(now.enc);
      all_ok = false;
    }
    if (run_current && now.dec.ran && back != bwt) {
      bench::mark_wrong(now.dec);
      all_ok = false;
    }
    if (run_base && old.dec.ran && back_base != bwt) {
      bench::mark_wrong(old.dec);
      all_ok = false;
    }
    const size_t sz = static_cast<size_t>(m);
    std::printf("| %s | %lld | %lld | %s | %s | %s | %s | %s | %s |\n", bench::base_name(path).c_str(),
                static_cast<long long>(m), static_cast<long long>(run_current ? bytes : bytes_base),
                bench::cell(old.enc, sz).c_str(), bench::cell(now.enc, sz).c_str(),
                bench::ratio_cell(old.enc, now.enc).c_str(), bench::cell(old.dec, sz).c_str(),
                bench::cell(now.dec, sz).c_str(), bench::ratio_cell(old.dec, now.dec).c_str());
    std::fflush(stdout);
  }
  std::printf("\nRatio: time of %s over time of the current coder (above 1: the current one is faster).%s\n",
              TRELVO_CODER_BASE_COMMIT, all_ok ? "" : " SOME OUTPUT WAS WRONG.");
  return all_ok ? 0 : 1;
}
