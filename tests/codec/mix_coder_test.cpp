// Context-mixing coder: round trips with the byte count the encoder wrote,
// short and missing input, and the output bound.
#include <gtest/gtest.h>

#include "block_fixture.h"

namespace {

using fixture::bytes;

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
