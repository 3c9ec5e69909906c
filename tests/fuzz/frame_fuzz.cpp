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

#include "block_size_field.h"
#include "tvo.h"

namespace {

constexpr std::uint64_t output_capacity = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> frame(data, data + size);
  if (size >= 9) fuzz::fold_block_size(frame.data() + 5);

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
