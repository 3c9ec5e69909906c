// Fuzz target: bwt_inverse_sampled as the block decoder calls it (one
// stream: the interval is the length and the primary index its only row, no
// byte counts, the successor entries and the output cleared first), on
// lengths from 131072 to 393216, where the lookup table covers two or four
// rows per slot.
//
// A fuzz input is far shorter than such a text, so it only describes one:
//   byte 0     control: bits 0-1 the length (0: one of the boundary lengths
//              picked by byte 1; otherwise 131072 plus bytes 1-3 modulo the
//              span), bit 2 a round trip, bits 3-4 how the pattern grows
//              into the text
//   bytes 4-7  the primary index of an arbitrary transform (modulo n, plus 1)
//   the rest   the pattern (a fixed one when empty)
// Round trip: the text's forward transform must be inverted back to it.
// Otherwise the text itself is taken as a transform with that index, and the
// inverse must stay inside its arrays, which are exactly as large as the
// call may use.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "suffix_sort.h"

namespace {

constexpr std::int32_t shortest = 131072;
constexpr std::int32_t longest = 393216;
constexpr std::int32_t boundaries[] = {131072, 131073, 131074, 196608, 262143,
                                       262144, 262145, 393215, 393216};
constexpr std::size_t header_size = 8;

constexpr std::uint8_t length_bits = 0x03;
constexpr std::uint8_t flag_round_trip = 0x04;
constexpr int growth_shift = 3;

std::int32_t length_of(const std::uint8_t *header) {
  if ((header[0] & length_bits) == 0) {
    return boundaries[header[1] % (sizeof boundaries / sizeof boundaries[0])];
  }
  const std::uint32_t pick = std::uint32_t{header[1]} | std::uint32_t{header[2]} << 8 |
                             std::uint32_t{header[3]} << 16;
  return shortest + static_cast<std::int32_t>(pick % std::uint32_t(longest - shortest + 1));
}

// The pattern grown to n bytes in one of four ways: repeated as it is (a
// periodic text); repeated with every copy shifted by its number (long
// repeats that drift); drawn at random from the pattern's bytes; or each
// pattern byte as a run whose length the next byte gives.
std::vector<std::uint8_t> grow(const std::uint8_t *pattern, std::size_t length, int way,
                               std::int32_t n) {
  std::vector<std::uint8_t> text;
  text.reserve(static_cast<std::size_t>(n));
  const std::size_t total = static_cast<std::size_t>(n);
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (std::size_t j = 0; j < length; ++j) seed = (seed ^ pattern[j]) * 0x100000001B3ull;
  for (std::size_t i = 0; text.size() < total; ++i) {
    const std::uint8_t byte = pattern[i % length];
    if (way == 0) {
      text.push_back(byte);
    } else if (way == 1) {
      text.push_back(static_cast<std::uint8_t>(byte + i / length));
    } else if (way == 2) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      text.push_back(pattern[(seed >> 32) % length]);
    } else {
      const std::size_t run = pattern[(i + 1) % length] % 64 + 1;
      text.insert(text.end(), std::min(run, total - text.size()), byte);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < header_size) return 0;
  static const std::uint8_t fixed_pattern[] = {'b', 'a', 'n', 'a', 'n', 'a', 's'};
  const std::uint8_t *pattern = data + header_size;
  std::size_t pattern_length = size - header_size;
  if (pattern_length == 0) {
    pattern = fixed_pattern;
    pattern_length = sizeof fixed_pattern;
  }
  const std::int32_t n = length_of(data);
  const bool round_trip = (data[0] & flag_round_trip) != 0;
  const std::vector<std::uint8_t> text = grow(pattern, pattern_length, (data[0] >> growth_shift) & 3, n);

  std::vector<std::uint8_t> transform(static_cast<std::size_t>(n));
  std::int32_t primary_index;
  if (round_trip) {
    std::vector<std::int32_t> forward_work(static_cast<std::size_t>(n));
    primary_index = bwt_forward(text.data(), transform.data(), forward_work.data(), n, 0, nullptr);
    if (primary_index < 1 || primary_index > n) std::abort();
  } else {
    transform = text;
    const std::uint32_t word = std::uint32_t{data[4]} | std::uint32_t{data[5]} << 8 |
                               std::uint32_t{data[6]} << 16 | std::uint32_t{data[7]} << 24;
    primary_index = static_cast<std::int32_t>(1 + word % std::uint32_t(n));
  }

  std::vector<std::uint32_t> work(static_cast<std::size_t>(n) + 1, 0);
  std::vector<std::uint8_t> output(static_cast<std::size_t>(n), 0);
  if (bwt_inverse_sampled(transform.data(), output.data(), work.data(), n, nullptr, n,
                          &primary_index) != 0) {
    std::abort();
  }
  if (round_trip && output != text) std::abort();
  return 0;
}
