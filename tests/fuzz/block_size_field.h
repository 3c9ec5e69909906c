// The block size field of fuzzed frames and containers. A state for the
// largest block size takes gigabytes, beyond the fuzzer's memory limit, so
// the targets fold the sizes they let through into the first 64 KiB above
// the smallest one.
#pragma once

#include <cstdint>

#include "tvo.h"

namespace fuzz {

inline constexpr std::uint32_t folded_span = 1u << 16;

inline std::uint32_t load_u32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Folds the little-endian block size at field: a size in the accepted range
// into its first folded_span sizes; one out of range only when
// fold_out_of_range is set (otherwise it stays, to reach the refusal).
inline void fold_block_size(std::uint8_t *field, bool fold_out_of_range = false) {
  std::uint32_t size = load_u32(field);
  const bool in_range = size >= TVO_MIN_BLOCK_SIZE && size <= TVO_MAX_BLOCK_SIZE;
  if (!in_range && !fold_out_of_range) return;
  size = TVO_MIN_BLOCK_SIZE + (in_range ? size - TVO_MIN_BLOCK_SIZE : size) % folded_span;
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(size >> (8 * i));
}

}  // namespace fuzz
