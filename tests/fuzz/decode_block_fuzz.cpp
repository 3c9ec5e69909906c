// Fuzz target: tvo_decode_block on arbitrary blocks.
//
// Input: the original size (signed 32-bit, little-endian), then the encoded
// block. The block is decoded in a buffer of exactly the block buffer size,
// so any access beyond it is caught; whatever happens, a success must give
// back exactly the original size and a failure a code of the decoder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tvo.h"

namespace {

constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;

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
  std::vector<std::uint8_t> buffer(data + 4, data + size);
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
