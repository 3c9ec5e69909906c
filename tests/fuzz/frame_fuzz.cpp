// Fuzz target: tvo_decompress_buffer on arbitrary frames.
//
// A frame names its own block size, and a state for the largest one takes
// more than two gigabytes, beyond the fuzzer's memory limit. Block sizes in
// the accepted range are therefore folded into its first 64 KiB; sizes
// outside it stay as they are, to reach the refusal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tvo.h"

namespace {

constexpr std::uint32_t smallest_block = 66560;
constexpr std::uint32_t largest_block = 535822336;
constexpr std::uint32_t folded_span = 1u << 16;
constexpr std::uint64_t output_capacity = 1u << 20;

std::uint32_t load_u32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> frame(data, data + size);
  if (size >= 9) {
    std::uint32_t block_size = load_u32(frame.data() + 5);
    if (block_size >= smallest_block && block_size <= largest_block) {
      block_size = smallest_block + (block_size - smallest_block) % folded_span;
      for (int i = 0; i < 4; ++i) frame[5 + i] = static_cast<std::uint8_t>(block_size >> (8 * i));
    }
  }

  // The capacity comes from the input's length, so that small and exactly
  // fitting outputs are reached as well as roomy ones.
  const std::uint64_t capacity = size % 7 == 0 ? output_capacity : (size * 131) % output_capacity;
  std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[capacity]);
  std::uint64_t output_size = capacity;
  const tvo_error code =
      tvo_decompress_buffer(frame.data(), output.get(), frame.size(), &output_size);

  // Whatever the outcome, the output size never claims more than the room.
  if (output_size > capacity) std::abort();
  if (code > 0 || code < TVO_ERR_BUFFER_TOO_SMALL) std::abort();
  return 0;
}
