// LZP stage: round trips over repeats, overlapping copies and escape bytes,
// the inputs that can never pass, and a decoder that stays within its limit
// on damaged and hostile input.
#include <gtest/gtest.h>

#include <random>

#include "block_fixture.h"

namespace {

using fixture::bytes;

struct lzp_fixture : ::testing::Test {
  std::vector<std::int32_t> table = std::vector<std::int32_t>(codec::lzp_table_size);

  std::int64_t encode(const bytes &in, bytes &out) {
    out.assign(in.size(), 0);
    const std::int64_t n = codec::lzp_stage_encode(in.data(), static_cast<std::int64_t>(in.size()), out.data(),
                                                   table.data());
    if (n >= 0) out.resize(static_cast<std::size_t>(n));
    return n;
  }
  std::int64_t decode(const bytes &in, bytes &out, std::int64_t limit) {
    out.assign(static_cast<std::size_t>(limit) + 16, 0xEE);
    const std::int64_t n = codec::lzp_stage_decode(in.data(), static_cast<std::int64_t>(in.size()), out.data(),
                                                   limit, table.data());
    // Nothing beyond the limit is ever written.
    EXPECT_EQ(bytes(out.begin() + limit, out.end()), bytes(16, 0xEE));
    return n;
  }
};

bytes periodic(std::size_t n, const std::string &period) {
  bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(period[i % period.size()]);
  return v;
}

TEST_F(lzp_fixture, RoundTrips) {
  std::vector<bytes> inputs = {
      fixture::repeat_data(50000, 3),
      periodic(5000, "z"),
      periodic(5000, "xy"),
      periodic(5000, "abcdefg"),
      periodic(100000, "the quick brown fox jumps over the lazy dog. "),
  };
  // Escape bytes everywhere: 0xF2 literals with and without candidates,
  // and 0xF2 at the start of repeats.
  bytes escapes = naive::random_bytes(3000, 256, 9);
  for (std::size_t i = 0; i < escapes.size(); i += 3) escapes[i] = 0xF2;
  bytes phrase = escapes;
  for (int i = 0; i < 5; ++i) escapes.insert(escapes.end(), phrase.begin(), phrase.end());
  inputs.push_back(escapes);
  for (const bytes &in : inputs) {
    SCOPED_TRACE(in.size());
    bytes coded, back;
    const std::int64_t n = encode(in, coded);
    ASSERT_GE(n, 4);
    EXPECT_LT(n, static_cast<std::int64_t>(in.size()) - 8);
    ASSERT_EQ(decode(coded, back, static_cast<std::int64_t>(in.size())), static_cast<std::int64_t>(in.size()));
    back.resize(in.size());
    EXPECT_EQ(back, in);
  }
}

TEST_F(lzp_fixture, InputsThatNeverPass) {
  bytes coded;
  for (std::size_t n = 72; n <= 76; ++n) EXPECT_EQ(encode(bytes(n, 'a'), coded), -1) << n;
  EXPECT_EQ(encode(fixture::plain_data(10000, 4), coded), -1);
}

TEST_F(lzp_fixture, DecoderLimitCutsTheOutput) {
  const bytes in = periodic(2000, "abcd");
  bytes coded, back;
  ASSERT_GT(encode(in, coded), 0);
  for (std::int64_t limit : {0, 1, 3, 4, 5, 8, 9, 47, 48, 100, 1999}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(decode(coded, back, limit), limit);
    EXPECT_EQ(bytes(back.begin(), back.begin() + limit), bytes(in.begin(), in.begin() + limit));
  }
}

TEST_F(lzp_fixture, CorruptInput) {
  bytes back;
  // "abcd" then "abcd" as literals: the context abcd then has a candidate,
  // so 0xF2 escapes.
  const bytes head = fixture::of("abcdabcd");
  auto with = [&](std::initializer_list<std::uint8_t> tail) {
    bytes v = head;
    v.insert(v.end(), tail);
    return v;
  };
  EXPECT_EQ(decode(fixture::of("abc"), back, 100), -1);
  EXPECT_EQ(decode(fixture::of("abcd"), back, 100), 4);
  EXPECT_EQ(decode(with({0xF2}), back, 100), -1);              // escape as the last byte
  EXPECT_EQ(decode(with({0xF2, 0xFE}), back, 100), -1);        // cut after a continuation byte
  EXPECT_EQ(decode(with({0xF2, 0xFE, 0xFE}), back, 1000), -1);
  EXPECT_EQ(decode(with({0xF2, 0xFF}), back, 100), 9);          // the literal 0xF2
  EXPECT_EQ(back[8], 0xF2);
  EXPECT_EQ(decode(with({0xF2, 0x00}), back, 100), 48);         // a 40-byte match
  EXPECT_EQ(bytes(back.begin(), back.begin() + 48), periodic(48, "abcd"));
  EXPECT_EQ(decode(with({0xF2, 0xFE, 0xFF}), back, 1000), 8 + 40 + 254 + 255);
  // Without a candidate 0xF2 is a plain literal, and so is what follows.
  EXPECT_EQ(decode(fixture::of("abcd\xF2\xFF"), back, 100), 6);
}

TEST_F(lzp_fixture, LongContinuationRunsDoNotWrap) {
  // 9 million 0xFE bytes: 254 each adds up beyond 2^31.
  bytes in = fixture::of("abcdabcd");
  in.push_back(0xF2);
  in.insert(in.end(), 9000000, 0xFE);
  in.push_back(0x00);
  bytes back;
  ASSERT_EQ(decode(in, back, 10000), 10000);
  EXPECT_EQ(bytes(back.begin(), back.begin() + 10000), periodic(10000, "abcd"));
}

}  // namespace
