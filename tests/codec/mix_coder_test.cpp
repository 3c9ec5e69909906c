// Context-mixing coder: round trips with the byte count the encoder wrote,
// short and missing input, the output bound, and every output against a
// plain bit-at-a-time model of the coder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "block_fixture.h"

namespace {

using fixture::bytes;

// The coder written the plain way, one bit at a time with its tables in
// local arrays: the oracle for the encoder's bytes and for the decoder's
// output on any input, damaged and short ones included.
struct plain_coder {
  std::array<std::uint16_t, 256> order0;
  std::vector<std::array<std::uint16_t, 256>> order1 = std::vector<std::array<std::uint16_t, 256>>(256);
  std::vector<std::array<std::uint16_t, 17>> secondary = std::vector<std::array<std::uint16_t, 17>>(512);
  std::uint32_t low = 0, high = 0xFFFFFFFFu, c1 = 0, c2 = 0, run = 0;

  plain_coder() {
    order0.fill(32768);
    for (auto &row : order1) row.fill(32768);
    for (auto &row : secondary) {
      for (int j = 0; j < 16; ++j) row[j] = static_cast<std::uint16_t>(4096 * j);
      row[16] = 65535;
    }
  }

  // Codes one byte; decide(xmid) gives each bit, shift() runs for each
  // byte shifted out.
  template <class Decide, class Shift>
  std::uint32_t code_byte(Decide decide, Shift shift) {
    run = c1 == c2 ? run + 1 : 0;
    const std::uint32_t run_flag = run > 2 ? 1 : 0;
    std::uint32_t node = 1;
    for (int i = 0; i < 8; ++i) {
      const std::uint32_t mix = 7 * (order0[node] + order1[c1][node]) + 2 * order1[c2][node];
      const std::uint32_t k = mix >> 16;
      const std::int32_t f = static_cast<std::int32_t>((mix >> 4) & 0xFFF);
      std::uint16_t *knot = &secondary[2 * node + run_flag][k];
      const std::int32_t s = knot[0] + ((f * (knot[1] - knot[0])) >> 12);
      const std::uint32_t p = static_cast<std::uint32_t>(3 * s) + (mix >> 4);
      const std::uint32_t xmid = low + static_cast<std::uint32_t>((std::uint64_t{high - low} * p) >> 18);
      const std::uint32_t bit = decide(xmid, 7 - i);
      if (bit) {
        high = xmid;
        order0[node] = static_cast<std::uint16_t>(order0[node] + ((65535 - order0[node]) >> 2));
        order1[c1][node] = static_cast<std::uint16_t>(order1[c1][node] + ((65535 - order1[c1][node]) >> 4));
        knot[0] = static_cast<std::uint16_t>(knot[0] + ((65535 - knot[0]) >> 6));
        knot[1] = static_cast<std::uint16_t>(knot[1] + ((65535 - knot[1]) >> 6));
      } else {
        low = xmid + 1;
        order0[node] = static_cast<std::uint16_t>(order0[node] - (order0[node] >> 2));
        order1[c1][node] = static_cast<std::uint16_t>(order1[c1][node] - (order1[c1][node] >> 4));
        knot[0] = static_cast<std::uint16_t>(knot[0] - (knot[0] >> 6));
        knot[1] = static_cast<std::uint16_t>(knot[1] - (knot[1] >> 6));
      }
      while ((low ^ high) < (1u << 24)) {
        shift();
        low <<= 8;
        high = (high << 8) | 0xFF;
      }
      node = 2 * node + bit;
    }
    c2 = c1;
    c1 = node - 256;
    return c1;
  }
};

bytes plain_encode(const bytes &in) {
  plain_coder m;
  bytes out;
  for (std::uint8_t byte : in) {
    m.code_byte([byte](std::uint32_t, int i) { return (byte >> i) & 1u; },
                [&] { out.push_back(static_cast<std::uint8_t>(m.low >> 24)); });
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(m.low >> shift));
  return out;
}

// The decoded bytes and the count of reads, those past the end included.
std::pair<bytes, std::int64_t> plain_decode(const bytes &coded, std::int64_t available, std::size_t n) {
  plain_coder m;
  std::int64_t position = 0;
  auto next = [&]() -> std::uint32_t {
    const std::uint32_t v = position < available ? coded[static_cast<std::size_t>(position)] : 0xFFFFFFFFu;
    ++position;
    return v;
  };
  std::uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) + next();
  bytes out;
  for (std::size_t j = 0; j < n; ++j) {
    out.push_back(static_cast<std::uint8_t>(
        m.code_byte([&](std::uint32_t xmid, int) { return code <= xmid ? 1u : 0u; },
                    [&] { code = (code << 8) + next(); })));
  }
  return {out, position};
}

struct coder_fixture : ::testing::Test {
  std::unique_ptr<codec::mix_coder_state> coder = std::make_unique<codec::mix_coder_state>();

  bytes encode(const bytes &in) {
    bytes out(in.size() * 2 + 64);
    const std::int64_t n = codec::mix_coder_encode(*coder, in.data(), static_cast<std::int64_t>(in.size()),
                                                   out.data(), static_cast<std::int64_t>(out.size()));
    EXPECT_GE(n, 4);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  bytes decode(const bytes &coded, std::int32_t input_size, std::size_t n) {
    bytes out(n);
    codec::mix_coder_decode(*coder, coded.data(), input_size, out.data(), static_cast<std::int64_t>(n));
    return out;
  }
};

TEST_F(coder_fixture, RoundTrips) {
  const bytes inputs[] = {
      fixture::plain_data(100000, 1),
      bytes(100000, 0),
      bytes(5000, 0xFF),
      fixture::run_data(50000, 2),
      fixture::repeat_data(50000, 3),
  };
  for (const bytes &in : inputs) {
    const bytes coded = encode(in);
    EXPECT_EQ(decode(coded, static_cast<std::int32_t>(coded.size()), in.size()), in);
    EXPECT_EQ(coder->input_position, static_cast<std::int32_t>(coded.size()));
  }
  // Long runs compress to almost nothing; random bytes barely grow.
  EXPECT_LT(encode(bytes(100000, 0)).size(), 200u);
  EXPECT_LT(encode(fixture::plain_data(100000, 1)).size(), 100000u + 100000u / 50);
}

TEST_F(coder_fixture, ShortInputStillYieldsEveryByte) {
  const bytes in = fixture::repeat_data(20000, 4);
  const bytes coded = encode(in);
  for (std::int32_t available : {static_cast<std::int32_t>(coded.size()) - 1, 100, 3, 0, -7}) {
    SCOPED_TRACE(available);
    const bytes out = decode(coded, available, in.size());
    EXPECT_EQ(out.size(), in.size());
    if (available >= 100) {
      EXPECT_TRUE(std::equal(in.begin(), in.begin() + 50, out.begin()));
    }
  }
}

TEST_F(coder_fixture, OutputBound) {
  const bytes in = fixture::plain_data(20000, 5);
  const bytes coded = encode(in);
  const auto needed = static_cast<std::int64_t>(coded.size());
  for (std::int64_t capacity : {needed, needed - 1, needed - 4, std::int64_t{40}, std::int64_t{3}, std::int64_t{0}}) {
    SCOPED_TRACE(capacity);
    bytes out(static_cast<std::size_t>(needed) + 64, 0xEE);
    const std::int64_t n =
        codec::mix_coder_encode(*coder, in.data(), static_cast<std::int64_t>(in.size()), out.data(), capacity);
    EXPECT_EQ(n, capacity >= needed ? needed : -1);
    EXPECT_EQ(bytes(out.begin() + capacity, out.end()), bytes(out.size() - static_cast<std::size_t>(capacity), 0xEE));
    if (n >= 0) {
      EXPECT_EQ(bytes(out.begin(), out.begin() + n), coded);
    }
  }
}

}  // namespace

namespace {

// Inputs of every kind the coder meets, with lengths around the points where
// the coder changes between its unchecked runs of bytes and its checked
// tail (the room and the input it has left, in steps of 32 bytes).
std::vector<bytes> oracle_inputs() {
  std::vector<bytes> inputs;
  for (std::size_t n : {1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 200u}) {
    inputs.push_back(fixture::plain_data(n, n));
    inputs.push_back(bytes(n, static_cast<std::uint8_t>(n)));
  }
  inputs.push_back(fixture::plain_data(30000, 7));
  inputs.push_back(bytes(30000, 0));
  inputs.push_back(fixture::run_data(30000, 8));
  inputs.push_back(fixture::repeat_data(30000, 9));
  bytes mixed = fixture::repeat_data(20000, 10);
  const bytes noise = fixture::plain_data(5000, 11);
  mixed.insert(mixed.begin() + 7000, noise.begin(), noise.end());
  inputs.push_back(mixed);
  return inputs;
}

TEST_F(coder_fixture, EncoderWritesThePlainModelsBytes) {
  for (const bytes &in : oracle_inputs()) {
    SCOPED_TRACE(in.size());
    const bytes expected = plain_encode(in);
    EXPECT_TRUE(encode(in) == expected);
    // Exactly the room needed, whatever it is, gives the same bytes.
    bytes exact(expected.size());
    EXPECT_EQ(codec::mix_coder_encode(*coder, in.data(), static_cast<std::int64_t>(in.size()), exact.data(),
                                      static_cast<std::int64_t>(exact.size())),
              static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(exact == expected);
  }
}

TEST_F(coder_fixture, DecoderFollowsThePlainModelOnAnyInput) {
  for (const bytes &in : oracle_inputs()) {
    SCOPED_TRACE(in.size());
    const bytes coded = plain_encode(in);
    const auto whole = static_cast<std::int64_t>(coded.size());
    // Damaged copies: a flipped bit early, in the middle and near the end.
    std::vector<bytes> streams = {coded};
    for (std::size_t at : {std::size_t{0}, coded.size() / 2, coded.size() - 1}) {
      bytes damaged = coded;
      damaged[at] ^= 0x10;
      streams.push_back(damaged);
    }
    for (const bytes &stream : streams) {
      // Whole, cut short around the last 32-byte steps, and absent.
      for (std::int64_t available : {whole, whole - 1, whole - 5, whole - 33, whole / 2, std::int64_t{3},
                                     std::int64_t{0}}) {
        if (available < 0) continue;
        SCOPED_TRACE(available);
        const auto expected = plain_decode(stream, available, in.size());
        EXPECT_TRUE(decode(stream, static_cast<std::int32_t>(available), in.size()) == expected.first);
        EXPECT_EQ(coder->input_position, expected.second);
      }
    }
  }
}

}  // namespace
