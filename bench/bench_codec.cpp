// Block codec: encode and decode throughput of one block per file (the
// 16 MiB slices of the benchmark data by default), the time split between
// the transform, the coder and the rest (checksum, run-length and LZP
// stages), and the encoded size against bzip2 -9 and xz -9 on the same
// bytes.
//
// The split: the block is put through the encoder's steps one at a time
// (CRC-32C, run-length stage, LZP stage, bwt_forward, the coder), each timed
// alone on the data that step gets inside tvo_encode_block, and back through
// the decoder's steps (coder, bwt_inverse_sampled, LZP,
// run-length, CRC-32C). The steps' encoded size must equal that of
// tvo_encode_block, so the split is the codec's own.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "sorter_entries.h"
#include "tvo.h"

#if __has_include("mix_coder.h") && __has_include("lzp_stage.h") && __has_include("run_stage.h") && \
    __has_include("crc32c.h")
#define TRELVO_BENCH_STEPS 1
#include "crc32c.h"
#include "lzp_stage.h"
#include "mix_coder.h"
#include "run_stage.h"
#endif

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

std::string ms(const bench::timing &t) {
  if (!t.ran) return "-";
  if (t.wrong) return "WRONG";
  if (!t.ok) return "FAILED";
  char s[32];
  std::snprintf(s, sizeof s, "%.1f", t.best * 1e3);
  return s;
}

// "612.0 ms (64%)": a step's time and its share of the whole call.
std::string share(const bench::timing &t, const bench::timing &whole) {
  if (!t.ok || !whole.ok || whole.best <= 0) return ms(t);
  char s[48];
  std::snprintf(s, sizeof s, "%.1f (%.0f%%)", t.best * 1e3, 100 * t.best / whole.best);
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

#ifdef TRELVO_BENCH_STEPS
// The encoder's and decoder's steps timed one by one, with the same buffers'
// roles as inside the codec.
struct step_times {
  bool ok = false;
  std::string failure;
  bench::timing crc, run, lzp, forward, coder;              // encoding
  bench::timing uncoder, inverse, unlzp, unrun, check_crc;  // decoding
  std::int64_t m = 0;
  std::int64_t encoded = 0;  // header and coder bytes
};

step_times time_steps(const std::vector<std::uint8_t> &text, std::int32_t block_size, int reps) {
  step_times st;
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  const std::int64_t capacity = static_cast<std::int64_t>(tvo_block_buffer_size(static_cast<std::uint64_t>(block_size)));
  const size_t cap = static_cast<size_t>(capacity);
  std::vector<std::uint8_t> after_run(cap), after_lzp(cap), bwt(cap), coded(cap);
  std::vector<std::int32_t> table(codec::lzp_table_size);
  const size_t work_entries = static_cast<size_t>(block_size) + block_size / 50 + 160;
  std::vector<std::int32_t> work(work_entries);
  auto coder = std::make_unique<codec::mix_coder_state>();

  volatile std::uint32_t sink = 0;
  st.crc = bench::time_best(reps, nullptr, [&] {
    sink = codec::crc32c(text.data(), text.size());
    return 0LL;
  });
  const std::uint8_t *current = text.data();
  std::int64_t length = n;
  std::int64_t run_length = 0, lzp_length = -1;
  st.run = bench::time_best(reps, nullptr, [&] {
    run_length = codec::run_stage_encode(text.data(), n, after_run.data());
    return 0LL;
  });
  bool used_run = run_length < n;
  if (used_run) {
    current = after_run.data();
    length = run_length;
  }
  if (length >= codec::lzp_min_input) {
    st.lzp = bench::time_best(reps, nullptr, [&] {
      lzp_length = codec::lzp_stage_encode(current, length, after_lzp.data(), table.data());
      return 0LL;
    });
  }
  bool used_lzp = lzp_length >= 0;
  if (used_lzp) {
    current = after_lzp.data();
    length = lzp_length;
  }
  st.m = length;
  const std::int32_t m = static_cast<std::int32_t>(length);
  st.forward = bench::time_best(reps, nullptr, [&] {
    return static_cast<long long>(bwt_forward(current, bwt.data(), work.data(), m, 0, nullptr));
  });
  if (!st.forward.ok) {
    st.failure = "bwt_forward failed";
    return st;
  }
  const std::int32_t index = static_cast<std::int32_t>(st.forward.status);
  const std::int32_t header = 9 + (used_lzp ? 4 : 0) + (used_run ? 4 : 0);
  std::int64_t coder_bytes = 0;
  st.coder = bench::time_best(reps, nullptr, [&] {
    coder_bytes = codec::mix_coder_encode(*coder, bwt.data(), length, coded.data(), capacity - header);
    return coder_bytes < 0 ? -1LL : 0LL;
  });
  if (!st.coder.ok) {
    st.failure = "coder failed";
    return st;
  }
  st.encoded = header + coder_bytes;

  // Decoding, each step from the previous step's output.
  std::vector<std::uint8_t> uncoded(cap), inverted(cap), unlzp(cap), unrun(cap);
  st.uncoder = bench::time_best(reps, nullptr, [&] {
    codec::mix_coder_decode(*coder, coded.data(), static_cast<std::int32_t>(coder_bytes), uncoded.data(), length);
    return 0LL;
  });
  if (std::memcmp(uncoded.data(), bwt.data(), static_cast<size_t>(length)) != 0) bench::mark_wrong(st.uncoder);
  std::uint32_t *w = reinterpret_cast<std::uint32_t *>(work.data());
  st.inverse = bench::time_best(reps, nullptr, [&] {
    return static_cast<long long>(bwt_inverse_sampled(uncoded.data(), inverted.data(), w, m, nullptr, m, &index));
  });
  if (st.inverse.ok && std::memcmp(inverted.data(), current, static_cast<size_t>(length)) != 0) {
    bench::mark_wrong(st.inverse);
  }
  const std::uint8_t *back = inverted.data();
  std::int64_t back_length = length;
  if (used_lzp) {
    std::int64_t got = 0;
    st.unlzp = bench::time_best(reps, nullptr, [&] {
      got = codec::lzp_stage_decode(inverted.data(), length, unlzp.data(), capacity, table.data());
      return got;
    });
    back = unlzp.data();
    back_length = got;
  }
  if (used_run) {
    st.unrun = bench::time_best(reps, nullptr, [&] {
      return codec::run_stage_decode(back, unrun.data(), static_cast<std::int32_t>(n),
                                     static_cast<std::int32_t>(back_length)) == 0 ? 0LL : -1LL;
    });
    back = unrun.data();
    back_length = n;
  }
  st.check_crc = bench::time_best(reps, nullptr, [&] {
    sink = codec::crc32c(back, static_cast<size_t>(back_length));
    return 0LL;
  });
  if (back_length != n || std::memcmp(back, text.data(), text.size()) != 0) {
    st.failure = "the steps do not give the block back";
    return st;
  }
  (void)sink;
  st.ok = true;
  return st;
}
#endif

}  // namespace

int main(int argc, char **argv) {
  bench::options opt;
  if (!bench::parse_options(argc, argv,
                            "Times tvo_encode_block and tvo_decode_block on one block per file, "
                            "split into their steps, and compares sizes with bzip2 -9 and xz -9.",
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

  struct row {
    std::string name;
    size_t n = 0;
    std::string stages, notes;
    bench::timing enc, dec;
    size_t ours = 0;
    peer_result bzip2, xz;
#ifdef TRELVO_BENCH_STEPS
    step_times steps;
#endif
  };
  std::vector<row> rows;

  tvo_state *state = tvo_state_create(block_size);
  if (!state) {
    std::printf("tvo_state_create(%d) returned null.\n", block_size);
    return 0;
  }
  const size_t buffer_size = static_cast<size_t>(tvo_block_buffer_size(static_cast<std::uint64_t>(block_size)));
  std::vector<std::uint8_t> buffer(buffer_size);

  std::printf("| data | bytes | stages | tvo_encode_block | tvo_decode_block | notes |\n|---|---|---|---|---|---|\n");
  for (const std::string &path : opt.files) {
    row r;
    r.name = bench::base_name(path);
    std::vector<std::uint8_t> text;
    if (!bench::read_file(path, text) || text.empty()) {
      std::printf("| %s | - | cannot read the file or it is empty | | | |\n", path.c_str());
      continue;
    }
    if (text.size() > static_cast<size_t>(block_size)) {
      text.resize(static_cast<size_t>(block_size));
      r.notes += "first block of the file; ";
    }
    r.n = text.size();
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    auto error_text = [&] {
      return std::string(bench::present(tvo_error_text) ? tvo_error_text(state) : "?");
    };

    r.enc = bench::time_best(opt.reps, [&] { std::memcpy(buffer.data(), text.data(), text.size()); },
                             [&] { return static_cast<long long>(tvo_encode_block(state, buffer.data(), n)); });
    std::vector<std::uint8_t> block;
    if (r.enc.ok) {
      block.assign(buffer.begin(), buffer.begin() + r.enc.status);
      r.ours = block.size();
      r.stages = stages_of(block, text.size());
    } else {
      r.notes += "encode failed: " + error_text() + "; ";
    }
    if (r.enc.ok) {
      const std::int32_t encoded = static_cast<std::int32_t>(block.size());
      r.dec = bench::time_best(opt.reps, [&] { std::memcpy(buffer.data(), block.data(), block.size()); }, [&] {
        return static_cast<long long>(tvo_decode_block(state, buffer.data(), buffer_size, encoded, n));
      });
      if (!r.dec.ok) {
        r.notes += "decode failed: " + error_text() + "; ";
      } else if (r.dec.status != n || std::memcmp(buffer.data(), text.data(), text.size()) != 0) {
        bench::mark_wrong(r.dec);
        r.notes += "decoded bytes differ from the input; ";
      }
    }
#ifdef TRELVO_BENCH_STEPS
    if (r.enc.ok) {
      r.steps = time_steps(text, block_size, opt.reps);
      if (!r.steps.ok) {
        r.notes += "steps: " + r.steps.failure + "; ";
      } else if (r.steps.encoded != static_cast<std::int64_t>(block.size())) {
        r.notes += "steps give " + std::to_string(r.steps.encoded) + " bytes, not the block's; ";
      }
    }
#endif
    if (r.notes.size() >= 2) r.notes.resize(r.notes.size() - 2);
    std::printf("| %s | %zu | %s | %s | %s | %s |\n", r.name.c_str(), r.n, r.stages.empty() ? "-" : r.stages.c_str(),
                bench::cell(r.enc, r.n).c_str(), bench::cell(r.dec, r.n).c_str(), r.notes.c_str());
    std::fflush(stdout);
    if (opt.peers) {
      r.bzip2 = run_peer("bzip2 -9 -c", path, text.size());
      r.xz = run_peer("xz -9 -c -T1", path, text.size());
    }
    rows.push_back(std::move(r));
  }
  tvo_state_destroy(state);

#ifdef TRELVO_BENCH_STEPS
  std::printf("\nEncoding, step by step (ms, share of tvo_encode_block):\n\n"
              "| data | CRC-32C | run-length | LZP | bwt_forward | coder | transformed bytes | sum of steps | tvo_encode_block |\n"
              "|---|---|---|---|---|---|---|---|---|\n");
  for (const row &r : rows) {
    const step_times &s = r.steps;
    double sum = (s.crc.ok ? s.crc.best : 0) + (s.run.ok ? s.run.best : 0) + (s.lzp.ok ? s.lzp.best : 0) +
                 (s.forward.ok ? s.forward.best : 0) + (s.coder.ok ? s.coder.best : 0);
    std::printf("| %s | %s | %s | %s | %s | %s | %lld | %.1f | %s |\n", r.name.c_str(), share(s.crc, r.enc).c_str(),
                share(s.run, r.enc).c_str(), share(s.lzp, r.enc).c_str(), share(s.forward, r.enc).c_str(),
                share(s.coder, r.enc).c_str(), static_cast<long long>(s.m), sum * 1e3, ms(r.enc).c_str());
  }
  std::printf("\nDecoding, step by step (ms, share of tvo_decode_block):\n\n"
              "| data | coder | bwt_inverse_sampled | LZP | run-length | CRC-32C | sum of steps | tvo_decode_block |\n"
              "|---|---|---|---|---|---|---|---|\n");
  for (const row &r : rows) {
    const step_times &s = r.steps;
    double sum = (s.uncoder.ok ? s.uncoder.best : 0) + (s.inverse.ok ? s.inverse.best : 0) +
                 (s.unlzp.ok ? s.unlzp.best : 0) + (s.unrun.ok ? s.unrun.best : 0) +
                 (s.check_crc.ok ? s.check_crc.best : 0);
    std::printf("| %s | %s | %s | %s | %s | %s | %.1f | %s |\n", r.name.c_str(), share(s.uncoder, r.dec).c_str(),
                share(s.inverse, r.dec).c_str(), share(s.unlzp, r.dec).c_str(), share(s.unrun, r.dec).c_str(),
                share(s.check_crc, r.dec).c_str(), sum * 1e3, ms(r.dec).c_str());
  }
#else
  std::printf("\n(The codec's step functions are not available: no step-by-step split.)\n");
#endif

  std::printf("\nEncoded size:\n\n| data | bytes | trelvo block | bzip2 -9 | xz -9 | trelvo vs bzip2 | trelvo vs xz |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const row &r : rows) {
    bool ok = r.enc.ok && r.dec.ok;
    auto vs = [&](const peer_result &p) -> std::string {
      if (!ok || !p.ok) return "-";
      char s[32];
      std::snprintf(s, sizeof s, "%+.1f%%", 100.0 * (static_cast<double>(r.ours) / p.bytes - 1.0));
      return s;
    };
    std::printf("| %s | %zu | %s | %s | %s | %s | %s |\n", r.name.c_str(), r.n, size_cell(ok, r.ours, r.n).c_str(),
                size_cell(r.bzip2.ok, r.bzip2.bytes, r.n).c_str(), size_cell(r.xz.ok, r.xz.bytes, r.n).c_str(),
                vs(r.bzip2).c_str(), vs(r.xz).c_str());
  }
  return 0;
}
