// Fuzz target: the LZP stage.
//
// Input: the output limit (unsigned 16-bit, little-endian), then the coded
// bytes. The decoder writes into a buffer of exactly the limit. The whole
// input is also encoded and, when the stage takes it, must decode back to
// itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzp_stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  static std::vector<std::int32_t> table(codec::lzp_table_size);
  const std::int64_t limit = data[0] | data[1] << 8;
  std::vector<std::uint8_t> in(data + 2, data + size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(limit));
  const std::int64_t got = codec::lzp_stage_decode(in.data(), static_cast<std::int64_t>(in.size()), out.data(),
                                                   limit, table.data());
  if (got < -1 || got > limit) std::abort();

  if (size >= static_cast<std::size_t>(codec::lzp_min_input)) {
    std::vector<std::uint8_t> coded(size);
    const std::int64_t n = codec::lzp_stage_encode(data, static_cast<std::int64_t>(size), coded.data(), table.data());
    if (n >= 0) {
      if (n >= static_cast<std::int64_t>(size) - 8) std::abort();
      coded.resize(static_cast<std::size_t>(n));
      std::vector<std::uint8_t> back(size);
      if (codec::lzp_stage_decode(coded.data(), n, back.data(), static_cast<std::int64_t>(size), table.data()) !=
              static_cast<std::int64_t>(size) ||
          std::memcmp(back.data(), data, size) != 0) {
        std::abort();
      }
    }
  }
  return 0;
}
