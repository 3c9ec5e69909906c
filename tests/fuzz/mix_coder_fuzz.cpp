// Fuzz target: the context-mixing coder.
//
// Input: the number of bytes to produce (the low 13 bits of an unsigned
// 16-bit little-endian value),
// then coder bytes, decoded into a buffer of exactly that length. The whole
// input is also encoded into a buffer of the size that the encoder reports
// and must decode back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mix_coder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2 || size > 8192) return 0;
  static std::unique_ptr<codec::mix_coder_state> coder = std::make_unique<codec::mix_coder_state>();
  const std::int64_t n = (data[0] | data[1] << 8) & 0x1FFF;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  codec::mix_coder_decode(*coder, data + 2, static_cast<std::int32_t>(size - 2), out.data(), n);

  std::vector<std::uint8_t> coded(2 * size + 64);
  const std::int64_t count = codec::mix_coder_encode(*coder, data, static_cast<std::int64_t>(size), coded.data(),
                                                     static_cast<std::int64_t>(coded.size()));
  if (count < 4) std::abort();
  // Exactly the room needed suffices, one byte less does not.
  std::vector<std::uint8_t> exact(static_cast<std::size_t>(count));
  if (codec::mix_coder_encode(*coder, data, static_cast<std::int64_t>(size), exact.data(), count) != count) {
    std::abort();
  }
  if (codec::mix_coder_encode(*coder, data, static_cast<std::int64_t>(size), exact.data(), count - 1) != -1) {
    std::abort();
  }
  std::vector<std::uint8_t> back(size);
  codec::mix_coder_decode(*coder, exact.data(), static_cast<std::int32_t>(count), back.data(),
                          static_cast<std::int64_t>(size));
  if (std::memcmp(back.data(), data, size) != 0 || coder->input_position != count) std::abort();
  return 0;
}
