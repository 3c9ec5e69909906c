// Golden values: the checksum, the coder's outputs, the stages' worked
// examples, the length codes at their boundaries and the block sizes, exact
// to the byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "block_fixture.h"

namespace {

using fixture::bytes;
using fixture::of;

TEST(Golden, Crc32c) {
  EXPECT_EQ(codec::crc32c(nullptr, 0), 1u);
  bytes abc = of("abc");
  EXPECT_EQ(codec::crc32c(abc.data(), abc.size()), 0xF36E0EB3u);
  EXPECT_EQ(codec::crc32c_table_update(1, abc.data(), abc.size()), 0xF36E0EB3u);
}

TEST(Golden, CoderOutputsAndTheirDecoding) {
  struct golden_case {
    bytes input;
    bytes coded;
  };
  const golden_case cases[] = {
      {{}, {0x00, 0x00, 0x00, 0x00}},
      {of("a"), {0x9E, 0x00, 0x00, 0x00, 0x00}},
      {of("abc"), {0x9E, 0x99, 0x30, 0x75, 0x27, 0xE3}},
      {bytes(10, 0), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0x1E, 0x51, 0xA0}},
  };
  auto coder = std::make_unique<codec::mix_coder_state>();
  for (const golden_case &c : cases) {
    SCOPED_TRACE(c.input.size());
    bytes out(64, 0xEE);
    const std::int64_t written = codec::mix_coder_encode(
        *coder, c.input.data(), static_cast<std::int64_t>(c.input.size()), out.data(), 64);
    ASSERT_EQ(written, static_cast<std::int64_t>(c.coded.size()));
    EXPECT_EQ(coder->output_position, written);
    out.resize(static_cast<std::size_t>(written));
    EXPECT_EQ(out, c.coded);
    // The decoder consumes exactly the encoder's bytes and writes n bytes.
    bytes back(c.input.size() + 1, 0xEE);
    codec::mix_coder_decode(*coder, out.data(), static_cast<std::int32_t>(out.size()), back.data(),
                            static_cast<std::int64_t>(c.input.size()));
    EXPECT_EQ(coder->input_position, static_cast<std::int32_t>(written));
    EXPECT_EQ(back.back(), 0xEE);
    back.pop_back();
    EXPECT_EQ(back, c.input);
  }
}

bytes abcd_times(int count) {
  bytes v;
  for (int i = 0; i < count; ++i) v.insert(v.end(), {'a', 'b', 'c', 'd'});
  return v;
}

TEST(Golden, LzpWorkedExample) {
  std::vector<std::int32_t> table(codec::lzp_table_size);
  const bytes text = abcd_times(30);
  bytes out(text.size());
  ASSERT_EQ(codec::lzp_stage_encode(text.data(), 120, out.data(), table.data()), 79);
  bytes expected = of("abcdabcd");
  expected.insert(expected.end(), {0xF2, 0x03});
  expected.insert(expected.end(), text.end() - 69, text.end());
  out.resize(79);
  EXPECT_EQ(out, expected);

  bytes back(200, 0xEE);
  ASSERT_EQ(codec::lzp_stage_decode(out.data(), 79, back.data(), 200, table.data()), 120);
  back.resize(120);
  EXPECT_EQ(back, text);

  // 100 bytes: the main phase ends at position 28, too early for a match.
  const bytes shorter = abcd_times(25);
  EXPECT_EQ(codec::lzp_stage_encode(shorter.data(), 100, out.data(), table.data()), -1);
}

// Random bytes R (at least 400, longer than the match), then R again for 4
// + length bytes, then a differing byte and 100 more random bytes: four bytes
// into the second copy the context R[0..3] has the candidate 4, and the match
// runs for exactly `length` bytes. No byte is 0xF2 or above, so nothing else
// is escaped. Returns the text and the match position.
std::pair<bytes, std::size_t> match_of_length(std::size_t length) {
  const std::size_t first = std::max<std::size_t>(400, length + 16);
  const bytes r = naive::random_bytes(first, 200, 7);
  bytes v(r);
  v.insert(v.end(), r.begin(), r.begin() + 4 + static_cast<std::ptrdiff_t>(length));
  v.push_back(static_cast<std::uint8_t>((r[4 + length] + 1) % 200));
  const bytes tail = naive::random_bytes(100, 200, 8);
  v.insert(v.end(), tail.begin(), tail.end());
  return {v, first + 4};
}

TEST(Golden, LzpLengthCodeBoundaries) {
  struct length_case {
    std::size_t length;
    bytes code;  // after the escape byte
  };
  const length_case cases[] = {
      {40, {0x00}},
      {43, {0x03}},
      {293, {0xFD}},
      {294, {0xFE, 0x00}},
      {547, {0xFE, 0xFD}},
      {548, {0xFE, 0xFE, 0x00}},
  };
  std::vector<std::int32_t> table(codec::lzp_table_size);
  for (const length_case &c : cases) {
    SCOPED_TRACE(c.length);
    const auto [text, at] = match_of_length(c.length);
    const auto q = static_cast<std::ptrdiff_t>(at);
    bytes expected(text.begin(), text.begin() + q);
    expected.push_back(0xF2);
    expected.insert(expected.end(), c.code.begin(), c.code.end());
    expected.insert(expected.end(), text.begin() + q + static_cast<std::ptrdiff_t>(c.length), text.end());
    bytes out(text.size());
    const std::int64_t n = static_cast<std::int64_t>(text.size());
    ASSERT_EQ(codec::lzp_stage_encode(text.data(), n, out.data(), table.data()),
              static_cast<std::int64_t>(expected.size()));
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
    bytes back(text.size() + 16);
    ASSERT_EQ(codec::lzp_stage_decode(out.data(), static_cast<std::int64_t>(out.size()), back.data(),
                                      static_cast<std::int64_t>(back.size()), table.data()),
              n);
    back.resize(text.size());
    EXPECT_EQ(back, text);
  }
  // A repeat of 39 bytes stays literal; the stage then gains nothing.
  const bytes text = match_of_length(39).first;
  bytes out(text.size());
  EXPECT_EQ(codec::lzp_stage_encode(text.data(), static_cast<std::int64_t>(text.size()), out.data(), table.data()),
            -1);
}

// One 40-byte match (2 bytes for 40: a gain of 38) and `escapes` literal
// 0xF2 bytes that have a candidate (2 bytes each: a loss of one each).
bytes gain_of(int escapes) {
  std::vector<bytes> contexts;
  bytes v;
  for (int j = 0; j < escapes; ++j) {
    contexts.push_back(naive::random_bytes(4, 200, 1000 + static_cast<std::uint64_t>(j)));
    v.insert(v.end(), contexts.back().begin(), contexts.back().end());
    v.push_back(static_cast<std::uint8_t>(j % 200));
  }
  const bytes m = naive::random_bytes(50, 200, 77);
  v.insert(v.end(), m.begin(), m.end());
  const bytes gap = naive::random_bytes(20, 200, 78);
  v.insert(v.end(), gap.begin(), gap.end());
  v.insert(v.end(), m.begin(), m.begin() + 44);
  v.push_back(static_cast<std::uint8_t>((m[44] + 1) % 200));
  for (const bytes &c : contexts) {
    v.insert(v.end(), c.begin(), c.end());
    v.push_back(0xF2);
  }
  const bytes tail = naive::random_bytes(100, 200, 79);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(Golden, LzpGainBoundary) {
  // The stage must shorten its input by more than 8 bytes: exactly 8 is
  // refused, 9 is taken.
  std::vector<std::int32_t> table(codec::lzp_table_size);
  for (int escapes : {29, 30}) {
    const bytes text = gain_of(escapes);
    const auto n = static_cast<std::int64_t>(text.size());
    bytes out(text.size());
    EXPECT_EQ(codec::lzp_stage_encode(text.data(), n, out.data(), table.data()), escapes == 29 ? n - 9 : -1);
  }
}

TEST(Golden, RunLengthExamples) {
  auto encode = [](const bytes &in) {
    bytes out(in.size() + 32, 0xEE);
    const std::int64_t n = codec::run_stage_encode(in.data(), static_cast<std::int64_t>(in.size()), out.data());
    out.resize(static_cast<std::size_t>(n));
    return out;
  };
  auto bitmap_with = [](std::initializer_list<std::uint8_t> values) {
    bytes b(32, 0);
    for (std::uint8_t v : values) b[v >> 3] |= static_cast<std::uint8_t>(1u << (v & 7));
    return b;
  };
  auto concat = [](bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  EXPECT_EQ(encode({}), bytes(32, 0));
  EXPECT_EQ(encode(bytes(4, 0x61)), concat(bitmap_with({0x61}), {0x61, 0x03}));
  EXPECT_EQ(encode(bytes(4, 0x61))[12], 0x02);
  EXPECT_EQ(encode(bytes(64, 0x20)).size(), 34u);

  // Length codes of a run-coded value: 255, 256, 510, 511 (and 1, coded as
  // c 00 beside a long run that makes the value run-coded).
  struct run_case {
    std::size_t length;
    bytes code;
  };
  const run_case runs[] = {{255, {0xFE}}, {256, {0xFF, 0x00}}, {510, {0xFF, 0xFE}}, {511, {0xFF, 0xFF, 0x00}}};
  for (const run_case &c : runs) {
    SCOPED_TRACE(c.length);
    bytes expected = concat(bitmap_with({'x'}), {'x'});
    EXPECT_EQ(encode(bytes(c.length, 'x')), concat(expected, c.code));
  }
  bytes single = bytes(10, 'x');
  single.insert(single.end(), {'y', 'x'});
  EXPECT_EQ(encode(single), concat(bitmap_with({'x'}), {'x', 0x09, 'y', 'x', 0x00}));

  // Values that only occur alone, or in runs of two, are not run-coded;
  // runs of three save one byte each.
  EXPECT_EQ(encode(of("aabbaacc")), concat(bytes(32, 0), of("aabbaacc")));
  EXPECT_EQ(encode(of("aaabaaa")), concat(bitmap_with({'a'}), {'a', 0x02, 'b', 'a', 0x02}));

  bytes every_value(256);
  for (int i = 0; i < 256; ++i) every_value[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(encode(every_value).size(), 288u);
}

TEST(Golden, RunLengthDecoding) {
  bytes coded(32, 0);
  coded[12] = 0x02;
  coded.insert(coded.end(), {0x61, 0x03});
  bytes out(8, 0xEE);
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 4, 34), 0);
  EXPECT_EQ(out, bytes({0x61, 0x61, 0x61, 0x61, 0xEE, 0xEE, 0xEE, 0xEE}));
  // Fewer bytes wanted than described: cut there, success, nothing beyond.
  out.assign(8, 0xEE);
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 2, 34), 0);
  EXPECT_EQ(out, bytes({0x61, 0x61, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  // More wanted than described: failure.
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 5, 34), 1);
  // The bitmap alone: success only for zero bytes wanted.
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 0, 32), 0);
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 1, 32), 1);
  EXPECT_EQ(codec::run_stage_decode(coded.data(), out.data(), 0, 31), 1);
}

TEST(Golden, BlockBufferSizesAndVersion) {
  EXPECT_EQ(tvo_block_buffer_size(0), 32u);
  EXPECT_EQ(tvo_block_buffer_size(49), 81u);
  EXPECT_EQ(tvo_block_buffer_size(50), 83u);
  EXPECT_EQ(tvo_block_buffer_size(16777216), 17112792u);
  EXPECT_STREQ(tvo_version_string(), "20250510");
}

TEST(Golden, EmptyAndStoredBlocks) {
  auto state = fixture::make_state();
  ASSERT_NE(state, nullptr);
  const std::uint64_t buffer_size = tvo_block_buffer_size(TVO_MIN_BLOCK_SIZE);
  bytes buffer(buffer_size);
  ASSERT_EQ(tvo_encode_block(state.get(), buffer.data(), 0), 8);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 8), bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(tvo_decode_block(state.get(), buffer.data(), 9, 8, 0), 0);
  EXPECT_EQ(tvo_error_code(state.get()), TVO_NO_ERROR);
  EXPECT_EQ(tvo_decode_block(state.get(), buffer.data(), 8, 8, 0), -1);
  EXPECT_EQ(tvo_error_code(state.get()), TVO_ERR_BUFFER_TOO_SMALL);

  // 63 bytes are stored: 71 bytes, the input behind the 8-byte header.
  const bytes text = naive::random_bytes(63, 256, 3);
  std::copy(text.begin(), text.end(), buffer.begin());
  ASSERT_EQ(tvo_encode_block(state.get(), buffer.data(), 63), 71);
  EXPECT_EQ(fixture::load_u32(buffer.data()), codec::crc32c(text.data(), text.size()));
  EXPECT_EQ(fixture::load_u32(buffer.data() + 4), 0xFFFFFFFFu);
  EXPECT_EQ(bytes(buffer.begin() + 8, buffer.begin() + 71), text);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 71), fixture::reference_encode(text));
  ASSERT_EQ(tvo_decode_block(state.get(), buffer.data(), buffer_size, 71, 63), 63);
  EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 63), text);

  // One byte above the block size is refused before anything is touched.
  buffer[0] = 0x5A;
  EXPECT_EQ(tvo_encode_block(state.get(), buffer.data(), TVO_MIN_BLOCK_SIZE + 1), -1);
  EXPECT_EQ(tvo_error_code(state.get()), TVO_ERR_TOO_MUCH_DATA);
  EXPECT_EQ(buffer[0], 0x5A);
}

}  // namespace
