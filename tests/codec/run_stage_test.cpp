// Run-length stage: round trips, the size the savings predict, damaged and
// cut input, and length codes that must not wrap.
#include <gtest/gtest.h>

#include <random>

#include "block_fixture.h"

namespace {

using fixture::bytes;

bytes encode(const bytes &in) {
  bytes out(in.size() + 32);
  out.resize(static_cast<std::size_t>(
      codec::run_stage_encode(in.data(), static_cast<std::int64_t>(in.size()), out.data())));
  return out;
}

// 32 plus n minus the savings of the values worth run-coding, counted run by
// run.
std::size_t predicted_size(const bytes &in) {
  std::int64_t savings[256] = {};
  for (std::size_t i = 0; i < in.size();) {
    std::size_t j = i;
    while (j < in.size() && in[j] == in[i]) ++j;
    const std::int64_t length = static_cast<std::int64_t>(j - i);
    savings[in[i]] += length - 2 - (length - 1) / 255;
    i = j;
  }
  std::int64_t size = 32 + static_cast<std::int64_t>(in.size());
  for (std::int64_t s : savings) {
    if (s > 0) size -= s;
  }
  return static_cast<std::size_t>(size);
}

TEST(RunStage, RoundTripsAtThePredictedSize) {
  std::mt19937_64 rng(5);
  std::vector<bytes> inputs = {
      {},
      fixture::of("a"),
      fixture::plain_data(5000, 1),
      fixture::run_data(20000, 2),
      bytes(100000, 0x00),
      bytes(100000, 0xFF),
  };
  // Runs of every length around the length code's steps, of a few values.
  bytes steps;
  for (std::size_t length : {1, 2, 3, 254, 255, 256, 257, 509, 510, 511, 512, 765, 766, 767}) {
    steps.insert(steps.end(), length, static_cast<std::uint8_t>(rng() % 3 + 0xFD));
    steps.push_back('-');
  }
  inputs.push_back(steps);
  for (const bytes &in : inputs) {
    SCOPED_TRACE(in.size());
    const bytes coded = encode(in);
    EXPECT_EQ(coded.size(), predicted_size(in));
    EXPECT_LE(coded.size(), in.size() + 32);
    bytes back(in.size() + 8, 0xEE);
    ASSERT_EQ(codec::run_stage_decode(coded.data(), back.data(), static_cast<std::int32_t>(in.size()),
                                      static_cast<std::int32_t>(coded.size())),
              0);
    EXPECT_EQ(bytes(back.begin() + static_cast<std::ptrdiff_t>(in.size()), back.end()), bytes(8, 0xEE));
    back.resize(in.size());
    EXPECT_EQ(back, in);
  }
}

bytes bitmap_of(std::uint8_t value) {
  bytes b(32, 0);
  b[value >> 3] |= static_cast<std::uint8_t>(1u << (value & 7));
  return b;
}

TEST(RunStage, CutLengthCodes) {
  // A code cut by the end of the input takes the last length byte read: the
  // one of the run before, -1 before any, or a final 0xFF as both 255 of the
  // sum and the byte itself.
  struct cut_case {
    bytes tail;  // after the bitmap in which 'a' is run-coded
    std::int32_t described;
  };
  const cut_case cases[] = {
      {{'a', 0x05, 'a'}, 6 + 6},
      {{'a'}, 0},
      {{'a', 0xFF}, 511},
      {{'a', 0xFF, 0xFF}, 255 + 255 + 255 + 1},
  };
  for (const cut_case &c : cases) {
    bytes in = bitmap_of('a');
    for (std::uint8_t b : c.tail) in.push_back(b);
    bytes out(2000, 0xEE);
    const auto n = static_cast<std::int32_t>(in.size());
    EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), c.described, n), 0) << c.described;
    EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), c.described + 1, n), 1) << c.described;
    EXPECT_EQ(out[static_cast<std::size_t>(c.described) + 1], 0xEE);
  }
}

TEST(RunStage, LongContinuationRunsDoNotWrap) {
  // 9 million 0xFF bytes: 255 each adds up beyond 2^31. The run must stay
  // huge and be cut at the wanted length, not wrap into a short or negative
  // one.
  bytes in = bitmap_of('z');
  in.push_back('z');
  in.insert(in.end(), 9000000, 0xFF);
  in.push_back(0x00);
  bytes out(4096 + 16, 0xEE);
  EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), 4096, static_cast<std::int32_t>(in.size())), 0);
  EXPECT_EQ(bytes(out.begin(), out.begin() + 4096), bytes(4096, 'z'));
  EXPECT_EQ(bytes(out.begin() + 4096, out.end()), bytes(16, 0xEE));
}

TEST(RunStage, ShortInputs) {
  bytes in(31, 0);
  bytes out(4, 0xEE);
  EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), 0, 31), 1);
  EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), 0, -5), 1);
  in.assign(40, 'q');  // no value run-coded: copied as they are
  EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), 4, 40), 0);
  EXPECT_EQ(out, bytes(4, 'q'));
  EXPECT_EQ(codec::run_stage_decode(in.data(), out.data(), -1, 40), 1);
}

}  // namespace
