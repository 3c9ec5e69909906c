// Fuzz target: tvo_encode_block then tvo_decode_block on arbitrary data of
// up to one block; the decoded bytes must equal the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tvo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;
  if (size > static_cast<std::size_t>(block_size)) return 0;
  static tvo_state *state = tvo_state_create(block_size);
  const std::uint64_t buffer_size = tvo_block_buffer_size(block_size);
  std::vector<std::uint8_t> buffer(buffer_size);
  std::memcpy(buffer.data(), data, size);
  const std::int32_t encoded = tvo_encode_block(state, buffer.data(), static_cast<std::int32_t>(size));
  if (encoded < 8 || static_cast<std::uint64_t>(encoded) > buffer_size) std::abort();
  const std::int32_t decoded =
      tvo_decode_block(state, buffer.data(), buffer_size, encoded, static_cast<std::int32_t>(size));
  if (decoded != static_cast<std::int32_t>(size) || std::memcmp(buffer.data(), data, size) != 0) std::abort();
  return 0;
}
