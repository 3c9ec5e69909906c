// Fuzz target: bwt_inverse_sampled on arbitrary transforms.
//
// Input: one control byte, then the bytes. Control bits 0 to 3 give the
// sample interval (0: the length itself, k: 2^k), bit 4 decodes in place,
// bit 5 passes the exact byte counts, bit 6 turns the run into a round trip.
//
// Arbitrary mode: the bytes are taken as a transform of their own length and
// every sampled row is drawn from them, inside 1 .. n. The arrays are exactly
// as large as the call may use and the work array starts with junk, so any
// access outside them, or a use of what it held, is caught.
//
// Round trip: the bytes are a text; its sampled forward transform must be
// inverted back to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "suffix_sort.h"

namespace {

constexpr std::uint8_t interval_bits = 0x0F;
constexpr std::uint8_t flag_in_place = 0x10;
constexpr std::uint8_t flag_histogram = 0x20;
constexpr std::uint8_t flag_round_trip = 0x40;

std::int32_t interval_of(std::uint8_t control, std::int32_t n) {
  const int k = control & interval_bits;
  return k == 0 ? n : std::int32_t{1} << k;
}

std::uint32_t word_at(const std::uint8_t *bytes, std::int64_t n, std::int64_t at) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w = w << 8 | bytes[(at + i) % n];
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3 || size > 70000) return 0;
  const std::uint8_t control = data[0];
  const std::uint8_t *bytes = data + 1;
  const std::int32_t n = static_cast<std::int32_t>(size - 1);
  const std::int32_t r = interval_of(control, n);
  const std::int64_t streams = (std::int64_t{n} - 1) / r + 1;

  std::vector<std::uint8_t> bwt(bytes, bytes + n);
  std::vector<std::int32_t> indexes(static_cast<std::size_t>(streams));
  std::vector<std::int32_t> histogram(256, 0);
  if (control & flag_round_trip) {
    // The sampled forward form takes powers of two only; an interval of the
    // whole length is the plain transform's one primary index.
    std::vector<std::int32_t> forward_work(static_cast<std::size_t>(n));
    if (r == n) {
      indexes[0] = bwt_forward(bytes, bwt.data(), forward_work.data(), n, 0, nullptr);
      if (indexes[0] < 1 || indexes[0] > n) std::abort();
    } else if (bwt_forward_sampled(bytes, bwt.data(), forward_work.data(), n, 0, nullptr, r,
                                   indexes.data()) != 0) {
      std::abort();
    }
  } else {
    for (std::int64_t j = 0; j < streams; ++j) {
      indexes[j] = static_cast<std::int32_t>(1 + word_at(bytes, n, 4 * j) % std::uint32_t(n));
    }
  }
  for (const std::uint8_t b : bwt) ++histogram[b];

  std::vector<std::uint32_t> work(static_cast<std::size_t>(n) + 1, 0xA5A5A5A5u);
  std::vector<std::uint8_t> separate(static_cast<std::size_t>(n));
  std::uint8_t *output = (control & flag_in_place) ? bwt.data() : separate.data();
  const sort_status status =
      bwt_inverse_sampled(bwt.data(), output, work.data(), n,
                          (control & flag_histogram) ? histogram.data() : nullptr, r, indexes.data());
  if (status != 0) std::abort();
  if ((control & flag_round_trip) && std::memcmp(output, bytes, static_cast<std::size_t>(n)) != 0) {
    std::abort();
  }
  return 0;
}
