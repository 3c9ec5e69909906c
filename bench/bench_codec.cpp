// Block codec: encode and decode throughput of one block per file (the
// 16 MiB slices of the benchmark data by default), the time split between
// the transform and the rest (checksum, run-length and LZP stages, coder),
// and the encoded size against bzip2 -9 and xz -9 on the same bytes.
//
// The split: the forward transform alone (bwt_forward on the block, as the
// encoder calls it) and the inverse alone (clearing the work array and the
// output, then bwt_inverse_sampled with the primary index as its one
// sample, as the decoder does) are timed apart from the whole
// tvo_encode_block / tvo_decode_block. When a stage shortened the block
// before the transform, the transform inside the codec ran on fewer bytes
// than the one timed here, and the split overstates the transform's share.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "sorter_entries.h"
#include "tvo.h"

#pragma weak tvo_state_create
#pragma weak tvo_state_destroy
#pragma weak tvo_encode_block
#pragma weak tvo_decode_block
#pragma weak tvo_block_buffer_size
#pragma weak tvo_error_text

namespace {

struct peer_result {
  bool ok = false;
  size_t bytes = 0;
  double seconds = 0;
};

std::string shell_quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Compresses the first `bytes` bytes of the file with a command that reads
// standard input, counting its output.
peer_result run_peer(const std::string &command, const std::string &path, size_t bytes) {
  peer_result r;
  std::string line = "head -c " + std::to_string(bytes) + " " + shell_quote(path) + " | " + command + " 2>/dev/null";
  double start = bench::seconds_now();
  std::FILE *p = popen(line.c_str(), "r");
  if (!p) return r;
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.bytes += got;
  int status = pclose(p);
  r.seconds = bench::seconds_now() - start;
  r.ok = status == 0 && r.bytes > 0;
  return r;
}

std::string size_cell(bool ok, size_t bytes, size_t n) {
  if (!ok) return "-";
  char s[64];
  std::snprintf(s, sizeof s, "%zu (%.3f bpB)", bytes, n ? 8.0 * static_cast<double>(bytes) / n : 0.0);
  return s;
}

std::string share_cell(const bench::timing &part, const bench::timing &whole) {
  if (!part.ok || !whole.ok || whole.best <= 0) return "-";
  char s[64];
  double rest = whole.best - part.best;
  std::snprintf(s, sizeof s, "%.1f ms (%.0f%%) / %.1f ms (%.0f%%)", part.best * 1e3, 100 * part.best / whole.best,
                rest * 1e3, 100 * rest / whole.best);
  return s;
}

std::uint32_t read32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// "none", "run-length", "LZP" or both, with the transformed length.
std::string stages_of(const std::vector<std::uint8_t> &block, size_t n) {
  if (block.size() < 8) return "?";
  if (static_cast<std::int32_t>(read32(block.data() + 4)) == -1) return "stored";
  if (block.size() < 9) return "?";
  std::uint8_t flags = block[8];
  size_t at = 9;
  std::string s;
  std::int64_t m = static_cast<std::int64_t>(n);
  if ((flags & 2) && block.size() >= at + 4) {
    m = static_cast<std::int32_t>(read32(block.data() + at));
    at += 4;
    s = "LZP";
  }
  if ((flags & 4) && block.size() >= at + 4) {
    std::int64_t rle = static_cast<std::int32_t>(read32(block.data() + at));
    if (!(flags & 2)) m = rle;
    s += s.empty() ? "run-length" : " + run-length";
  }
  if (s.empty()) return "none";
  return s + ", transform of " + std::to_string(m) + " bytes";
}

}  // namespace

int main(int argc, char **argv) {
  bench::options opt;
  if (!bench::parse_options(argc, argv,
                            "Times tvo_encode_block and tvo_decode_block on one block per file, "
                            "with the transform's share, and compares sizes with bzip2 -9 and xz -9.",
                            opt)) {
    return 0;
  }
  const std::int32_t block_size = 16 << 20;

  std::printf("# Block codec, one 16 MiB block per file (%s; best of %d runs; MB = 10^6 bytes)\n\n",
              bench::machine_line().c_str(), opt.reps);
  if (!bench::present(tvo_state_create) || !bench::present(tvo_encode_block) ||
      !bench::present(tvo_decode_block) || !bench::present(tvo_block_buffer_size)) {
    std::printf("The codec library's block functions are not built yet: nothing to time.\n");
    return 0;
  }
  std::printf("| data | bytes | stages | tvo_encode_block | transform / rest of encode | tvo_decode_block | "
              "inverse / rest of decode | notes |\n|---|---|---|---|---|---|---|---|\n");

  struct size_row {
    std::string name;
    size_t n;
    bool ok;
    size_t ours;
    peer_result bzip2, xz;
  };
  std::vector<size_row> sizes;

  tvo_state *state = tvo_state_create(block_size);
  if (!state) {
    std::printf("tvo_state_create(%d) returned null.\n", block_size);
    return 0;
  }
  const size_t buffer_size = static_cast<size_t>(tvo_block_buffer_size(static_cast<std::uint64_t>(block_size)));
  std::vector<std::uint8_t> buffer(buffer_size);

  for (const std::string &path : opt.files) {
    std::vector<std::uint8_t> text;
    if (!bench::read_file(path, text) || text.empty()) {
      std::printf("| %s | - | cannot read the file or it is empty | | | | | |\n", path.c_str());
      continue;
    }
    std::string notes;
    if (text.size() > static_cast<size_t>(block_size)) {
      text.resize(static_cast<size_t>(block_size));
      notes += "first block of the file; ";
    }
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    auto error_text = [&] {
      return std::string(bench::present(tvo_error_text) ? tvo_error_text(state) : "?");
    };

    bench::timing enc = bench::time_best(opt.reps, [&] { std::memcpy(buffer.data(), text.data(), text.size()); },
                                         [&] { return static_cast<long long>(tvo_encode_block(state, buffer.data(), n)); });
    std::vector<std::uint8_t> block;
    if (enc.ok) {
      block.assign(buffer.begin(), buffer.begin() + enc.status);
    } else {
      notes += "encode failed: " + error_text() + "; ";
    }

    bench::timing dec;
    if (enc.ok) {
      const std::int32_t encoded = static_cast<std::int32_t>(block.size());
      dec = bench::time_best(opt.reps, [&] { std::memcpy(buffer.data(), block.data(), block.size()); }, [&] {
        return static_cast<long long>(tvo_decode_block(state, buffer.data(), buffer_size, encoded, n));
      });
      if (!dec.ok) {
        notes += "decode failed: " + error_text() + "; ";
      } else if (dec.status != n || std::memcmp(buffer.data(), text.data(), text.size()) != 0) {
        bench::mark_wrong(dec);
        notes += "decoded bytes differ from the input; ";
      }
    }

    // The transform alone, on the block's bytes, with the codec's work array.
    bench::timing fwd, inv;
    const size_t work_entries = static_cast<size_t>(block_size) + block_size / 50 + 160;
    std::vector<std::int32_t> work(work_entries);
    std::vector<std::uint8_t> bwt(text.size()), back(text.size());
    if (bench::present(bwt_forward)) {
      fwd = bench::time_best(opt.reps, nullptr, [&] {
        return static_cast<long long>(bwt_forward(text.data(), bwt.data(), work.data(), n, 0, nullptr));
      });
      if (!fwd.ok) notes += "bwt_forward failed; ";
    }
    if (fwd.ok && bench::present(bwt_inverse_sampled)) {
      const std::int32_t index = static_cast<std::int32_t>(fwd.status);
      std::uint32_t *w = reinterpret_cast<std::uint32_t *>(work.data());
      inv = bench::time_best(opt.reps, nullptr, [&] {
        std::memset(w, 0, work_entries * sizeof(std::uint32_t));
        std::memset(back.data(), 0, back.size());
        return static_cast<long long>(bwt_inverse_sampled(bwt.data(), back.data(), w, n, nullptr, n, &index));
      });
      if (inv.ok && back != text) {
        bench::mark_wrong(inv);
        notes += "bwt_inverse_sampled output wrong; ";
      }
    }

    if (notes.size() >= 2) notes.resize(notes.size() - 2);
    std::printf("| %s | %d | %s | %s | %s | %s | %s | %s |\n", bench::base_name(path).c_str(), n,
                enc.ok ? stages_of(block, text.size()).c_str() : "-", bench::cell(enc, text.size()).c_str(),
                share_cell(fwd, enc).c_str(), bench::cell(dec, text.size()).c_str(), share_cell(inv, dec).c_str(),
                notes.c_str());
    std::fflush(stdout);

    size_row row{bench::base_name(path), text.size(), enc.ok && dec.ok, block.size(), {}, {}};
    if (opt.peers) {
      row.bzip2 = run_peer("bzip2 -9 -c", path, text.size());
      row.xz = run_peer("xz -9 -c -T1", path, text.size());
    }
    sizes.push_back(row);
  }
  tvo_state_destroy(state);

  std::printf("\n| data | bytes | trelvo block | bzip2 -9 | xz -9 | trelvo vs bzip2 | trelvo vs xz |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const size_row &r : sizes) {
    auto vs = [&](const peer_result &p) -> std::string {
      if (!r.ok || !p.ok) return "-";
      char s[32];
      std::snprintf(s, sizeof s, "%+.1f%%", 100.0 * (static_cast<double>(r.ours) / p.bytes - 1.0));
      return s;
    };
    std::printf("| %s | %zu | %s | %s | %s | %s | %s |\n", r.name.c_str(), r.n, size_cell(r.ok, r.ours, r.n).c_str(),
                size_cell(r.bzip2.ok, r.bzip2.bytes, r.n).c_str(), size_cell(r.xz.ok, r.xz.bytes, r.n).c_str(),
                vs(r.bzip2).c_str(), vs(r.xz).c_str());
  }
  return 0;
}
