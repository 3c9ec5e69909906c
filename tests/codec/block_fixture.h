// Shared helpers of the codec tests: little-endian fields, test data for each
// stage path, and a reference encoder that builds a coded block from the
// stages, the coder and the naive transform, independently of the block
// driver's buffer juggling.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crc32c.h"
#include "lzp_stage.h"
#include "mix_coder.h"
#include "naive.h"
#include "run_stage.h"
#include "tvo.h"

namespace fixture {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t flag_lzp = 2;
constexpr std::uint8_t flag_run = 4;

inline std::uint32_t load_u32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void store_u32(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline bytes of(const std::string &s) { return bytes(s.begin(), s.end()); }

// Random bytes without runs of three or more and without long repeats: no
// stage shortens them.
inline bytes plain_data(std::size_t n, std::uint64_t seed) { return naive::random_bytes(n, 256, seed); }

// Runs of 3 to 12 equal bytes of random values: the run-length stage pays,
// the LZP stage finds nothing.
inline bytes run_data(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  bytes v;
  while (v.size() < n) {
    const std::uint8_t c = static_cast<std::uint8_t>(rng());
    v.insert(v.end(), std::min<std::size_t>(3 + rng() % 10, n - v.size()), c);
  }
  return v;
}

// A random phrase repeated with a changed byte now and then: long repeats
// for the LZP stage, runs too rare for the run-length stage.
inline bytes repeat_data(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  bytes phrase = naive::random_bytes(300, 256, seed + 1);
  bytes v;
  while (v.size() < n) {
    v.insert(v.end(), phrase.begin(), phrase.end());
    phrase[rng() % phrase.size()] = static_cast<std::uint8_t>(rng());
  }
  v.resize(n);
  return v;
}

// Long repeats of a phrase made of runs: both stages pay.
inline bytes both_data(std::size_t n, std::uint64_t seed) {
  bytes phrase = run_data(400, seed);
  bytes v;
  while (v.size() < n) v.insert(v.end(), phrase.begin(), phrase.end());
  v.resize(n);
  return v;
}

// The encoded block for data, built step by step: run-length output kept
// when strictly shorter, LZP tried from 72 bytes, the naive transform, the
// coder, the header.
inline bytes reference_encode(const bytes &data) {
  const std::uint32_t crc = codec::crc32c(data.data(), data.size());
  bytes out;
  out.reserve(data.size() * 2 + 64);
  out.resize(8);
  store_u32(out.data(), crc);
  if (data.size() < 64) {
    store_u32(out.data() + 4, 0xFFFFFFFFu);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  bytes current = data;
  std::uint8_t flags = 0;
  std::int64_t run_size = 0, lzp_size = 0;
  bytes run(current.size() + 32);
  run_size = codec::run_stage_encode(current.data(), static_cast<std::int64_t>(current.size()), run.data());
  if (run_size < static_cast<std::int64_t>(current.size())) {
    run.resize(static_cast<std::size_t>(run_size));
    current = run;
    flags |= flag_run;
  }
  if (current.size() >= 72) {
    bytes lzp(current.size());
    std::vector<std::int32_t> table(codec::lzp_table_size);
    lzp_size = codec::lzp_stage_encode(current.data(), static_cast<std::int64_t>(current.size()), lzp.data(),
                                       table.data());
    if (lzp_size >= 0) {
      lzp.resize(static_cast<std::size_t>(lzp_size));
      current = lzp;
      flags |= flag_lzp;
    }
  }
  const naive::transform t = naive::bwt(current);
  store_u32(out.data() + 4, static_cast<std::uint32_t>(t.primary_index));
  out.push_back(flags);
  if (flags & flag_lzp) {
    out.resize(out.size() + 4);
    store_u32(out.data() + out.size() - 4, static_cast<std::uint32_t>(lzp_size));
  }
  if (flags & flag_run) {
    out.resize(out.size() + 4);
    store_u32(out.data() + out.size() - 4, static_cast<std::uint32_t>(run_size));
  }
  auto coder = std::make_unique<codec::mix_coder_state>();
  bytes coded(t.bytes.size() * 2 + 64);
  const std::int64_t count = codec::mix_coder_encode(*coder, t.bytes.data(), static_cast<std::int64_t>(t.bytes.size()),
                                                     coded.data(), static_cast<std::int64_t>(coded.size()));
  coded.resize(static_cast<std::size_t>(count));
  out.insert(out.end(), coded.begin(), coded.end());
  return out;
}

// Size of the header of an encoded block.
inline std::size_t header_size(const bytes &block) {
  if (fixture::load_u32(block.data() + 4) == 0xFFFFFFFFu) return 8;
  return 9 + ((block[8] & flag_lzp) ? 4 : 0) + ((block[8] & flag_run) ? 4 : 0);
}

struct state_deleter {
  void operator()(tvo_state *s) const { tvo_state_destroy(s); }
};
using state_ptr = std::unique_ptr<tvo_state, state_deleter>;

inline state_ptr make_state(std::int32_t block_size = TVO_MIN_BLOCK_SIZE) {
  return state_ptr(tvo_state_create(block_size));
}

}  // namespace fixture
