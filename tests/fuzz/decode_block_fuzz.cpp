// Fuzz target: tvo_decode_block on arbitrary blocks.
//
// Input: the original size (signed 32-bit, little-endian), then the encoded
// block. The block is decoded in a buffer of exactly the block buffer size,
// so any access beyond it is caught; whatever happens, a success must give
// back exactly the original size and a failure a code of the decoder.
//
// Decoding costs time in proportion to the sizes in the header, so sizes
// between a few KiB and the block buffer size (which only make the same
// steps longer) are skipped; sizes beyond it still reach their checks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tvo.h"

namespace {

constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;
constexpr std::int64_t longest_quick_size = 8192;

std::int32_t load_i32(const std::uint8_t *p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool slow(std::int64_t size, std::uint64_t buffer_size) {
  return size > longest_quick_size && static_cast<std::uint64_t>(size) <= buffer_size;
}

tvo_state *shared_state() {
  static tvo_state *state = tvo_state_create(block_size);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4) return 0;
  std::int32_t original;
  std::memcpy(&original, data, 4);
  const std::uint64_t buffer_size = tvo_block_buffer_size(block_size);
  const std::size_t encoded = size - 4;
  if (encoded > buffer_size) return 0;
  const std::uint8_t *block = data + 4;
  if (slow(original, buffer_size)) return 0;
  if (encoded >= 9) {
    const std::uint8_t flags = block[8];
    std::size_t at = 9;
    if ((flags & 2) && encoded >= at + 4) {
      if (slow(load_i32(block + at), buffer_size)) return 0;
      at += 4;
    }
    if ((flags & 4) && encoded >= at + 4 && slow(load_i32(block + at), buffer_size)) return 0;
  }
  std::vector<std::uint8_t> buffer(block, block + encoded);
  buffer.resize(buffer_size);
  tvo_state *state = shared_state();
  const std::int32_t got =
      tvo_decode_block(state, buffer.data(), buffer_size, static_cast<std::int32_t>(encoded), original);
  const tvo_error code = tvo_error_code(state);
  if (got >= 0) {
    if (got != original || code != TVO_NO_ERROR) std::abort();
  } else if (code != TVO_ERR_BUFFER_TOO_SMALL && code != TVO_ERR_HEADER && code != TVO_ERR_TRANSFORM &&
             code != TVO_ERR_CHECKSUM) {
    std::abort();
  }
  return 0;
}
