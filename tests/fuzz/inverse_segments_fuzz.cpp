// Fuzz target: the segmented one-thread stream decoder against the plain
// stream decoder on the same tables, at lengths where many segments exist.
//
// Layout of a fuzz input:
//   byte 0     control: bit 0 a real transform (the forward transform of the
//              text) rather than the text itself taken as a transform
//   bytes 1-2  the length n, 2 + (value modulo 4095)
//   bytes 3-4  the spacing, from the smallest one allowed up to n
//   bytes 5-6  the primary index of an arbitrary transform (modulo n, plus 1)
//   the rest   the pattern repeated into the text (a fixed one when empty);
//              every copy is shifted by its number so repeats drift
// The segmented decoder must either write exactly the plain decoder's bytes
// or decline with nothing written, and in both cases leave the work array as
// it found it. Every array is exactly as large as the calls may use.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bwt_inverse.h"
#include "suffix_sort.h"

namespace {

constexpr std::size_t header_size = 7;
constexpr std::uint8_t flag_real_transform = 0x01;
constexpr std::int32_t longest = 4096;

std::uint32_t word16(const std::uint8_t *p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace suffix_sort;
  if (size < header_size) return 0;
  static const std::uint8_t fixed_pattern[] = {'a', 'b', 'r', 'a', 'c', 'a', 'd'};
  const std::uint8_t *pattern = data + header_size;
  std::size_t pattern_length = size - header_size;
  if (pattern_length == 0) {
    pattern = fixed_pattern;
    pattern_length = sizeof fixed_pattern;
  }
  const std::int32_t n = 2 + static_cast<std::int32_t>(word16(data + 1) % std::uint32_t(longest - 1));
  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<std::uint8_t> text(count);
  for (std::size_t i = 0; i < count; ++i) {
    text[i] = static_cast<std::uint8_t>(pattern[i % pattern_length] + i / pattern_length);
  }

  std::vector<std::uint8_t> transform(count);
  std::uint32_t first = 0;
  if ((data[0] & flag_real_transform) != 0) {
    std::vector<std::int32_t> forward_work(count);
    const std::int32_t primary = bwt_forward(text.data(), transform.data(), forward_work.data(), n, 0, nullptr);
    if (primary < 1 || primary > n) std::abort();
    first = static_cast<std::uint32_t>(primary);
  } else {
    transform = text;
    first = 1 + word16(data + 5) % static_cast<std::uint32_t>(n);
  }

  std::vector<std::uint32_t> work(count + 1, 0xFFFFFFFFu);
  std::vector<std::uint32_t> starts(bigram_cells);
  std::vector<std::uint16_t> lookup(static_cast<std::size_t>(n >> lookup_shift(n)) + 1);
  bigram_tables_build(transform.data(), work.data(), n, nullptr, static_cast<std::int32_t>(first),
                      starts.data(), lookup.data());
  // The two rows without a successor lead to row 0, as the inverse sets them.
  work[0] = 0;
  work[transform[0] == 0 ? 1 : starts[256 * transform[0] - 1]] = 0;

  const std::int64_t steps = n / 2;
  const std::size_t written = static_cast<std::size_t>(2 * steps);
  std::vector<std::uint8_t> plain(written, 0xEE);
  const std::int32_t first_index = static_cast<std::int32_t>(first);
  stream_decode_dispatch(plain.data(), work.data(), n, n, &first_index, starts.data(), lookup.data(), 1, n);

  // n / spacing + 2 <= segment_starts_max holds from this spacing on.
  const std::int64_t fewest = n / (segment_starts_max - 2) + 1;
  const std::int64_t spacing = fewest + word16(data + 3) % (n - fewest + 1);
  const std::vector<std::uint32_t> before = work;
  std::vector<std::uint8_t> segmented(written, 0xEE);
  const bool decoded = stream_decode_segmented(segmented.data(), work.data(), n, first, starts.data(),
                                               lookup.data(), steps, spacing);
  if (work != before) std::abort();
  if (decoded ? segmented != plain : segmented != std::vector<std::uint8_t>(written, 0xEE)) std::abort();
  return 0;
}
