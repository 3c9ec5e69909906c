// Run-length stage. A run of length L of a run-coded value c is written as
// c, then (L - 1) / 255 bytes 0xFF, then the byte (L - 1) % 255; values that
// are not run-coded are copied as they are.
#include "run_stage.h"

#include <cstring>

namespace codec {
namespace {

constexpr std::uint8_t length_continuation = 0xFF;
constexpr std::int64_t continuation_step = 255;

inline bool is_run_coded(const std::uint8_t *bitmap, std::uint32_t v) {
  return (bitmap[v >> 3] >> (v & 7)) & 1;
}

}  // namespace

std::int64_t run_stage_encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output) {
  // Savings per value: every run pays 1 for its first byte, gains 1 for each
  // further byte and gives that gain back for every 255th further byte,
  // where the length code needs one more 0xFF. The pass is free of branches:
  // `phase` is the number of further bytes of the current run modulo 255,
  // and four tables, taken in turn, keep the bytes of one run from waiting
  // on each other's counter.
  constexpr int lanes = 4;
  std::int32_t lane_score[lanes][256] = {};
  {
    std::uint32_t previous = 256;  // no byte equals it
    std::uint32_t phase = 0;
    std::int64_t i = 0;
    auto count = [&](std::int32_t *score, std::uint32_t c) {
      const bool repeat = c == previous;
      phase = repeat ? (phase == continuation_step - 1 ? 0 : phase + 1) : 0;
      score[c] += repeat ? static_cast<std::int32_t>(phase != 0) : -1;
      previous = c;
    };
    for (; i + lanes <= n; i += lanes) {
      for (int l = 0; l < lanes; ++l) count(lane_score[l], input[i + l]);
    }
    for (; i < n; ++i) count(lane_score[0], input[i]);
  }

  std::uint8_t *bitmap = output;
  std::memset(bitmap, 0, run_bitmap_size);
  bool coded[256];
  for (std::uint32_t v = 0; v < 256; ++v) {
    std::int32_t score = 0;
    for (int l = 0; l < lanes; ++l) score += lane_score[l][v];
    coded[v] = score > 0;
    if (coded[v]) bitmap[v >> 3] |= static_cast<std::uint8_t>(1u << (v & 7));
  }

  // A value that is not run-coded is copied byte by byte: its runs come out
  // as they went in.
  std::uint8_t *out = output + run_bitmap_size;
  std::int64_t i = 0;
  while (i < n) {
    const std::uint8_t c = input[i];
    if (!coded[c]) {
      *out++ = c;
      ++i;
      continue;
    }
    std::int64_t end = i + 1;
    while (end < n && input[end] == c) ++end;
    const std::int64_t length = end - i;
    *out++ = c;
    const std::int64_t continuations = (length - 1) / continuation_step;
    std::memset(out, length_continuation, static_cast<std::size_t>(continuations));
    out += continuations;
    *out++ = static_cast<std::uint8_t>(length - 1 - continuation_step * continuations);
    i = end;
  }
  return out - output;
}

int run_stage_decode(const std::uint8_t *input, std::uint8_t *output, std::int32_t out_len,
                     std::int32_t in_len) {
  if (in_len < run_bitmap_size) return 1;
  const std::uint8_t *bitmap = input;
  if (in_len == run_bitmap_size || out_len <= 0) return out_len == 0 ? 0 : 1;

  const std::uint8_t *in = input + run_bitmap_size;
  const std::uint8_t *const in_end = input + in_len;
  std::uint8_t *out = output;
  std::uint8_t *const out_end = output + out_len;
  // The last length byte read, kept from one run to the next: only a stream
  // cut inside a length code ever uses a value left by an earlier run.
  std::int64_t b = -1;
  while (in < in_end && out < out_end) {
    const std::uint8_t c = *in++;
    if (!is_run_coded(bitmap, c)) {
      *out++ = c;
      continue;
    }
    // The sum is kept in 64 bits: a long run of 0xFF bytes must not wrap.
    std::int64_t sum = 0;
    while (in < in_end) {
      b = *in++;
      if (b != length_continuation) break;
      sum += continuation_step;
    }
    const std::int64_t room = out_end - out;
    const std::int64_t length = sum + b + 1;
    const std::int64_t count = length < room ? length : room;
    if (count > 0) {
      std::memset(out, c, static_cast<std::size_t>(count));
      out += count;
    }
  }
  return out == out_end ? 0 : 1;
}

}  // namespace codec
