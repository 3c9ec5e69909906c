// Fuzz target: the run-length stage.
//
// Input: the wanted output length (unsigned 16-bit, little-endian), then
// the coded bytes. The decoder writes into a buffer of exactly that length.
// The whole input is also encoded and must decode back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const std::int32_t wanted = data[0] | data[1] << 8;
  std::vector<std::uint8_t> in(data + 2, data + size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(wanted));
  const int status = codec::run_stage_decode(in.data(), out.data(), wanted, static_cast<std::int32_t>(in.size()));
  if (status != 0 && status != 1) std::abort();

  std::vector<std::uint8_t> coded(size + 32);
  const std::int64_t n = codec::run_stage_encode(data, static_cast<std::int64_t>(size), coded.data());
  if (n < 32 || n > static_cast<std::int64_t>(size) + 32) std::abort();
  coded.resize(static_cast<std::size_t>(n));
  std::vector<std::uint8_t> back(size);
  if (codec::run_stage_decode(coded.data(), back.data(), static_cast<std::int32_t>(size),
                              static_cast<std::int32_t>(n)) != 0 ||
      std::memcmp(back.data(), data, size) != 0) {
    std::abort();
  }
  return 0;
}
