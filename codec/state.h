// The codec state's record and the sizes derived from a block size.
#ifndef CODEC_STATE_H
#define CODEC_STATE_H

#include <cstdint>

#include "mix_coder.h"
#include "tvo.h"

struct tvo_state {
  std::uint8_t *swap_buffer;     // tvo_block_buffer_size(block_size) bytes
  std::int32_t block_size;       // largest block the state codes
  std::int32_t *work_array;      // work_array_entries(block_size) entries
  std::int32_t *lzp_table;       // lzp_table_size entries
  codec::mix_coder_state *coder;  // rebuilt by every block
  tvo_error last_error;
};

namespace codec {

constexpr bool block_size_accepted(std::int64_t block_size) {
  return block_size >= TVO_MIN_BLOCK_SIZE && block_size <= TVO_MAX_BLOCK_SIZE;
}

constexpr std::uint64_t block_buffer_size(std::uint64_t n) { return n + (n / 2) / 25 + 32; }

// Entries of the transform's work array: block size + block size/50 + 160.
constexpr std::uint64_t work_array_entries(std::int32_t block_size) {
  return static_cast<std::uint64_t>(block_size) + static_cast<std::uint64_t>(block_size) / 50 + 160;
}

}  // namespace codec

#endif
