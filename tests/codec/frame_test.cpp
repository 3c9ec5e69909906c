// Whole-buffer frame: layout of the frames written, round trips, the room
// checks, and what the decoder makes of cut, damaged and lying frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "naive.h"
#include "tvo.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t smallest_block = 66560;
constexpr std::uint32_t largest_block = 535822336;
constexpr std::uint8_t unwritten = 0xA5;

std::uint32_t load_u32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void store_u32(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void append_u32(bytes &out, std::uint32_t v) {
  std::uint8_t b[4];
  store_u32(b, v);
  out.insert(out.end(), b, b + 4);
}

struct result {
  tvo_error code;
  std::uint64_t size;  // the output size on return
  bytes data;          // the whole output buffer
};

result compress(const bytes &input, std::uint32_t block_size, std::uint64_t capacity) {
  result r{TVO_NO_ERROR, capacity, bytes(capacity, unwritten)};
  r.code = tvo_compress_buffer(block_size, input.data(), r.data.data(), input.size(), &r.size);
  return r;
}

// A frame with the room the caller is promised to be enough.
bytes frame_of(const bytes &input, std::uint32_t block_size) {
  result r = compress(input, block_size, tvo_compress_buffer_bound(block_size, input.size()));
  EXPECT_EQ(r.code, TVO_NO_ERROR);
  r.data.resize(r.size);
  return r.data;
}

result decompress(const bytes &frame, std::uint64_t capacity) {
  result r{TVO_NO_ERROR, capacity, bytes(capacity, unwritten)};
  r.code = tvo_decompress_buffer(frame.data(), r.data.data(), frame.size(), &r.size);
  return r;
}

struct record {
  std::uint64_t offset;  // of the record header in the frame
  std::int32_t encoded;
  std::int32_t original;
};

// The records a well-formed frame holds, as counted by its header.
std::vector<record> records_of(const bytes &frame) {
  std::vector<record> out;
  if (frame.size() < 13) {
    ADD_FAILURE() << "no frame header";
    return out;
  }
  std::uint64_t at = 13;
  for (std::uint32_t i = 0; i < load_u32(frame.data() + 9); ++i) {
    if (frame.size() - at < 8) {
      ADD_FAILURE() << "record " << i << " missing";
      return out;
    }
    record r{at, static_cast<std::int32_t>(load_u32(frame.data() + at)),
             static_cast<std::int32_t>(load_u32(frame.data() + at + 4))};
    out.push_back(r);
    at += 8 + static_cast<std::uint64_t>(r.encoded);
  }
  EXPECT_EQ(at, frame.size());
  return out;
}

// A frame assembled by hand from blocks encoded one by one: it may hold
// several blocks shorter than the block size, which the compressor never
// writes, and needs only the stored-block path for inputs under 64 bytes.
bytes assemble(const std::vector<bytes> &blocks, std::uint32_t block_size = smallest_block) {
  tvo_state *state = tvo_state_create(static_cast<std::int32_t>(block_size));
  EXPECT_NE(state, nullptr);
  bytes frame = {'T', 'V', 'O', 'v', '1'};
  append_u32(frame, block_size);
  append_u32(frame, static_cast<std::uint32_t>(blocks.size()));
  for (const bytes &block : blocks) {
    bytes buffer(tvo_block_buffer_size(block_size));
    std::copy(block.begin(), block.end(), buffer.begin());
    const std::int32_t encoded =
        tvo_encode_block(state, buffer.data(), static_cast<std::int32_t>(block.size()));
    EXPECT_GE(encoded, 8);
    append_u32(frame, static_cast<std::uint32_t>(encoded));
    append_u32(frame, static_cast<std::uint32_t>(block.size()));
    frame.insert(frame.end(), buffer.begin(), buffer.begin() + encoded);
  }
  tvo_state_destroy(state);
  return frame;
}

bytes concat(const std::vector<bytes> &parts) {
  bytes out;
  for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bytes prefix(const bytes &v, std::uint64_t n) { return bytes(v.begin(), v.begin() + n); }

const std::vector<bytes> &stored_blocks() {
  static const std::vector<bytes> blocks = {naive::random_bytes(40, 256, 1),
                                            naive::random_bytes(63, 256, 2), bytes{},
                                            naive::random_bytes(17, 4, 3)};
  return blocks;
}

// ---------------------------------------------------------------------------
// Compression

TEST(FrameCompress, EmptyInputIsTheThirteenByteFrame) {
  const bytes expected = {'T', 'V', 'O', 'v', '1', 0x00, 0x04, 0x01, 0x00, 0, 0, 0, 0};
  for (std::uint32_t block_size : {0u, 1u, smallest_block, 1u << 24, largest_block, UINT32_MAX}) {
    SCOPED_TRACE(block_size);
    result r = compress(bytes{}, block_size, 32);
    ASSERT_EQ(r.code, TVO_NO_ERROR);
    ASSERT_EQ(r.size, 13u);
    EXPECT_EQ(prefix(r.data, 13), expected);
    EXPECT_EQ(r.data[13], unwritten);

    result back = decompress(expected, 100);
    EXPECT_EQ(back.code, TVO_NO_ERROR);
    EXPECT_EQ(back.size, 0u);
  }
}

TEST(FrameCompress, ShortInputIsOneStoredBlock) {
  const bytes input = naive::random_bytes(63, 256, 7);
  const bytes frame = frame_of(input, 1u << 20);
  ASSERT_EQ(frame.size(), 13u + 8 + 8 + 63);
  EXPECT_EQ(load_u32(frame.data() + 5), smallest_block);
  EXPECT_EQ(load_u32(frame.data() + 9), 1u);
  EXPECT_EQ(load_u32(frame.data() + 13), 71u);
  EXPECT_EQ(load_u32(frame.data() + 17), 63u);
  EXPECT_EQ(load_u32(frame.data() + 25), 0xFFFFFFFFu);  // the stored block's index
  EXPECT_EQ(bytes(frame.begin() + 29, frame.end()), input);

  result back = decompress(frame, input.size());
  ASSERT_EQ(back.code, TVO_NO_ERROR);
  EXPECT_EQ(back.data, input);
}

// The room asked for is the block buffer size of the whole input; one byte
// less is refused before the header is written.
TEST(FrameCompress, CapacityBelowBlockBufferSizeIsRefusedUntouched) {
  for (std::size_t n : {std::size_t{0}, std::size_t{40}, std::size_t{63}}) {
    SCOPED_TRACE(n);
    const bytes input = naive::random_bytes(n, 256, n);
    const std::uint64_t room = tvo_block_buffer_size(n);

    result refused = compress(input, smallest_block, room - 1);
    EXPECT_EQ(refused.code, TVO_ERR_TOO_MUCH_DATA);
    EXPECT_EQ(refused.size, 0u);
    EXPECT_EQ(refused.data, bytes(room - 1, unwritten));

    EXPECT_EQ(compress(input, smallest_block, room).code, TVO_NO_ERROR);
  }
  for (std::uint64_t capacity : {0u, 12u}) {
    result refused = compress(bytes{}, smallest_block, capacity);
    EXPECT_EQ(refused.code, TVO_ERR_TOO_MUCH_DATA);
    EXPECT_EQ(refused.size, 0u);
    EXPECT_EQ(refused.data, bytes(capacity, unwritten));
  }
}

// The frame's own 21 bytes of header and record sizes can outgrow the 32
// spare bytes of a short incompressible input: the record that does not fit
// is refused after the header was written.
TEST(FrameCompress, RecordThatDoesNotFitIsRefused) {
  const bytes input = naive::random_bytes(100, 256, 17);
  result roomy = compress(input, smallest_block, 1000);
  ASSERT_EQ(roomy.code, TVO_NO_ERROR);
  const std::uint64_t needed = roomy.size;
  ASSERT_GT(needed, tvo_block_buffer_size(input.size()));

  result tight = compress(input, smallest_block, needed - 1);
  EXPECT_EQ(tight.code, TVO_ERR_TOO_MUCH_DATA);
  EXPECT_EQ(tight.size, 13u);
  EXPECT_EQ(prefix(tight.data, 13), prefix(roomy.data, 13));
  EXPECT_EQ(tight.data[13], unwritten);

  result exact = compress(input, smallest_block, needed);
  ASSERT_EQ(exact.code, TVO_NO_ERROR);
  EXPECT_EQ(exact.data, prefix(roomy.data, needed));
  result back = decompress(exact.data, input.size());
  ASSERT_EQ(back.code, TVO_NO_ERROR);
  EXPECT_EQ(back.data, input);
}

// The promised capacity, worked out by hand from the frame and block
// layouts: 13 header bytes; per record 8 size bytes and the largest block
// the encoder returns (stored: length + 8; coded: the smaller of
// 32 x length + 21 and the block buffer size of the frame's block size);
// never below the input's block buffer size.
TEST(FrameBound, WorkedValues) {
  const std::uint64_t b = smallest_block;
  const std::uint64_t room = tvo_block_buffer_size(b);  // 67923
  ASSERT_EQ(room, 67923u);
  struct bound_case {
    std::uint32_t requested;
    std::uint64_t input_size;
    std::uint64_t bound;
  };
  const bound_case cases[] = {
      {smallest_block, 0, 32},                       // only the input's block buffer size
      {smallest_block, 40, 40 + 32},                 // 13 + 8 + 48 is less
      {smallest_block, 63, 63 + 1 + 32},             // 13 + 8 + 71 is less
      {smallest_block, 64, 13 + 8 + 32 * 64 + 21},  // one coded block
      {smallest_block, 100, 13 + 8 + 32 * 100 + 21},
      {smallest_block, 3000, 13 + 8 + room},         // the encoder's room is less
      {smallest_block, b, 13 + 8 + room},
      {smallest_block, b + 1, 13 + 8 + room + 8 + 9},
      {smallest_block, b + 64, 13 + 2 * 8 + room + 32 * 64 + 21},
      {smallest_block, 2 * b, 13 + 2 * (8 + room)},
      {1u << 20, 100000, 13 + 8 + tvo_block_buffer_size(102032)},
      {smallest_block, b * 0xFFFFFFFFull, 13 + 0xFFFFFFFFull * (8 + room)},
      {smallest_block, b * 0xFFFFFFFFull + 1, 0},  // one record more than a frame counts
      {largest_block + 1, largest_block + 1, 0},   // a block size no state takes
      {UINT32_MAX, std::uint64_t{1} << 40, 0},
      {UINT32_MAX, 1000, 13 + 8 + 32 * 1000 + 21},  // a short input is one block
  };
  for (const bound_case &c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " " + std::to_string(c.input_size));
    EXPECT_EQ(tvo_compress_buffer_bound(c.requested, c.input_size), c.bound);
  }
}

// Random bytes are the inputs that grow: the promised capacity suffices for
// every length up to 2000 and around one and two blocks, each frame decoding
// back to its input, while the input's block buffer size alone is short for
// some of them.
TEST(FrameBound, SufficesForRandomInputs) {
  std::vector<std::uint64_t> lengths;
  for (std::uint64_t n = 0; n <= 2000; ++n) lengths.push_back(n);
  for (std::uint64_t blocks : {1u, 2u}) {
    for (std::int64_t d : {-65, -64, -63, -1, 0, 1, 63, 64, 65, 2000}) {
      lengths.push_back(blocks * smallest_block + static_cast<std::uint64_t>(d));
    }
  }
  int outgrown = 0;  // inputs whose frame passes their block buffer size
  for (const std::uint64_t n : lengths) {
    SCOPED_TRACE(n);
    const bytes input = naive::random_bytes(n, 256, n + 1);
    const std::uint64_t bound = tvo_compress_buffer_bound(smallest_block, n);
    std::uint64_t size = bound;
    bytes frame(bound);
    ASSERT_EQ(tvo_compress_buffer(smallest_block, input.data(), frame.data(), n, &size),
              TVO_NO_ERROR);
    ASSERT_LE(size, bound);
    if (size > tvo_block_buffer_size(n)) ++outgrown;
    frame.resize(size);
    result back = decompress(frame, n);
    ASSERT_EQ(back.code, TVO_NO_ERROR);
    ASSERT_TRUE(back.data == input);
  }
  EXPECT_GT(outgrown, 0);
}

// The block size a frame is coded with, for requests and input sizes
// around the bounds (the largest inputs are not coded here: only the rule).
TEST(FrameCompress, BlockSizeRule) {
  struct rule {
    std::uint32_t requested;
    std::uint64_t input_size;
    std::uint64_t block_size;
  };
  const std::uint64_t largest_input_buffer = 525315985;  // its buffer size is the largest block
  ASSERT_EQ(tvo_block_buffer_size(largest_input_buffer), largest_block);
  const std::vector<rule> rules = {
      {0, 0, smallest_block},
      {0, 1u << 30, smallest_block},
      {smallest_block, 0, smallest_block},
      {smallest_block - 1, 1u << 20, smallest_block},
      {1u << 20, 1000, smallest_block},
      {1u << 20, 100000, 102032},
      {1u << 20, 1u << 20, 1u << 20},
      {1u << 20, 5u << 20, 1u << 20},
      {largest_block, largest_input_buffer, largest_block},
      {largest_block, largest_input_buffer + 1, largest_block},  // its buffer size passes the largest
      {largest_block, largest_block - 1, largest_block},
      {UINT32_MAX, largest_block, largest_block},
      {UINT32_MAX, largest_block + 1, tvo_block_buffer_size(largest_block + 1)},
      {UINT32_MAX, 1000, smallest_block},
      {UINT32_MAX, std::uint64_t{1} << 40, UINT32_MAX},
      {largest_block + 1, largest_block + 1, largest_block + 1},
  };
  for (const rule &r : rules) {
    SCOPED_TRACE(std::to_string(r.requested) + " " + std::to_string(r.input_size));
    EXPECT_EQ(codec::frame_block_size(r.requested, r.input_size), r.block_size);
  }
}

TEST(FrameCompress, BlockSizeOutOfRangeFailsSetupWithOutputSizeKept) {
  // The input is never read: the state for its block size cannot be made.
  const bytes token(16, 0);
  bytes output(64, unwritten);
  for (std::uint32_t block_size : {largest_block + 1, UINT32_MAX}) {
    std::uint64_t size = output.size();
    EXPECT_EQ(tvo_compress_buffer(block_size, token.data(), output.data(), block_size, &size),
              TVO_ERR_SETUP);
    EXPECT_EQ(size, output.size());
  }
  EXPECT_EQ(output, bytes(64, unwritten));
}

// ---------------------------------------------------------------------------
// Round trips

struct round_trip_case {
  const char *name;
  std::uint32_t requested_block_size;
  bytes input;
  std::uint32_t frame_block_size;            // recorded in the header
  std::vector<std::int32_t> original_sizes;  // of the records
};

std::vector<round_trip_case> round_trip_cases() {
  const std::uint32_t b = smallest_block;
  const std::uint32_t big = 1u << 17;
  const std::vector<std::uint8_t> text = naive::fibonacci_word(2 * big + 5000);
  auto text_of = [&](std::size_t n) { return bytes(text.begin(), text.begin() + n); };
  auto n = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
  return {
      {"exactly one block", b, text_of(b), b, {n(b)}},
      {"exactly two blocks", big, text_of(2 * big), big, {n(big), n(big)}},
      {"remainder", b, text_of(2 * b + 1001), b, {n(b), n(b), 1001}},
      {"stored remainder", b, text_of(b + 50), b, {n(b), 50}},
      {"one byte remainder", big, text_of(big + 1), big, {n(big), 1}},
      {"short input, raised block size", 1u << 24, text_of(5000), b, {5000}},
      {"short input, its own block size", 1u << 24, text_of(100000), 102032, {100000}},
      {"incompressible", b, naive::random_bytes(2 * b + 3000, 256, 11), b, {n(b), n(b), 3000}},
      {"runs", b, bytes(b + 700, 'x'), b, {n(b), 700}},
  };
}

TEST(FrameRoundTrip, Table) {
  for (const round_trip_case &c : round_trip_cases()) {
    SCOPED_TRACE(c.name);
    const bytes frame = frame_of(c.input, c.requested_block_size);
    ASSERT_GE(frame.size(), 13u);
    EXPECT_EQ(prefix(frame, 5), (bytes{'T', 'V', 'O', 'v', '1'}));
    EXPECT_EQ(load_u32(frame.data() + 5), c.frame_block_size);
    std::vector<std::int32_t> originals;
    for (const record &r : records_of(frame)) originals.push_back(r.original);
    EXPECT_EQ(originals, c.original_sizes);

    result back = decompress(frame, c.input.size());
    ASSERT_EQ(back.code, TVO_NO_ERROR);
    ASSERT_EQ(back.size, c.input.size());
    EXPECT_TRUE(back.data == c.input);

    // Bytes after the last counted record are not part of the frame.
    bytes trailing = frame;
    trailing.insert(trailing.end(), {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5});
    result again = decompress(trailing, c.input.size() + 100);
    ASSERT_EQ(again.code, TVO_NO_ERROR);
    EXPECT_EQ(again.size, c.input.size());
    EXPECT_TRUE(prefix(again.data, again.size) == c.input);

    // One byte of room short: every block but the last is written.
    if (!c.input.empty()) {
      result short_room = decompress(frame, c.input.size() - 1);
      EXPECT_EQ(short_room.code, TVO_ERR_TOO_MUCH_DATA);
      const std::uint64_t all_but_last = c.input.size() - c.original_sizes.back();
      EXPECT_EQ(short_room.size, all_but_last);
      EXPECT_TRUE(prefix(short_room.data, all_but_last) == prefix(c.input, all_but_last));
    }
  }
}

TEST(FrameRoundTrip, IncompressibleRecordsExceedTheBlockSize) {
  const bytes input = naive::random_bytes(2 * smallest_block, 256, 5);
  const bytes frame = frame_of(input, smallest_block);
  for (const record &r : records_of(frame)) {
    EXPECT_GT(r.encoded, static_cast<std::int32_t>(smallest_block));
  }
  result back = decompress(frame, input.size());
  ASSERT_EQ(back.code, TVO_NO_ERROR);
  EXPECT_TRUE(back.data == input);
}

// ---------------------------------------------------------------------------
// Decompression of frames that are not what they should be

TEST(FrameDecompress, HeaderChecksKeepTheOutputSize) {
  const bytes good = {'T', 'V', 'O', 'v', '1', 0x00, 0x04, 0x01, 0x00, 0, 0, 0, 0};
  bytes wrong_magic = good;
  wrong_magic[4] = '2';
  bytes lower_case = good;
  lower_case[0] = 't';
  const std::vector<bytes> frames = {bytes{}, prefix(good, 5), prefix(good, 12), wrong_magic,
                                     lower_case};
  for (const bytes &frame : frames) {
    result r = decompress(frame, 77);
    EXPECT_EQ(r.code, TVO_ERR_HEADER);
    EXPECT_EQ(r.size, 77u);
  }
  result r = decompress(good, 77);
  EXPECT_EQ(r.code, TVO_NO_ERROR);
  EXPECT_EQ(r.size, 0u);
}

TEST(FrameDecompress, BlockSizeOutOfRangeFailsSetup) {
  bytes frame = assemble({bytes{1, 2, 3}});
  for (std::uint32_t block_size : {0u, smallest_block - 1, largest_block + 1, 0x80000000u,
                                   UINT32_MAX}) {
    SCOPED_TRACE(block_size);
    store_u32(frame.data() + 5, block_size);
    result r = decompress(frame, 77);
    EXPECT_EQ(r.code, TVO_ERR_SETUP);
    EXPECT_EQ(r.size, 77u);
  }
}

TEST(FrameDecompress, HandAssembledFrameOfStoredBlocks) {
  const bytes frame = assemble(stored_blocks());
  const bytes expected = concat(stored_blocks());
  result r = decompress(frame, expected.size());
  ASSERT_EQ(r.code, TVO_NO_ERROR);
  EXPECT_EQ(r.data, expected);
}

// Cutting a frame anywhere: inside a record's eight size bytes the frame is
// malformed, inside its block it is truncated; the output size counts the
// records that are whole.
void expect_cut_everywhere(const bytes &frame, const bytes &original) {
  const std::vector<record> records = records_of(frame);
  for (std::uint64_t cut = 0; cut < frame.size(); ++cut) {
    SCOPED_TRACE(cut);
    tvo_error expected_code = TVO_ERR_HEADER;
    std::uint64_t whole = 0;  // output bytes of the records before the cut
    for (const record &r : records) {
      if (cut < r.offset + 8) break;
      if (cut < r.offset + 8 + static_cast<std::uint64_t>(r.encoded)) {
        expected_code = TVO_ERR_TRUNCATED;
        break;
      }
      whole += static_cast<std::uint64_t>(r.original);
    }
    result r = decompress(prefix(frame, cut), original.size());
    ASSERT_EQ(r.code, expected_code);
    ASSERT_EQ(r.size, cut < 13 ? original.size() : whole);
    ASSERT_TRUE(prefix(r.data, whole) == prefix(original, whole));
  }
}

TEST(FrameDecompress, CutAtEveryOffsetOfStoredBlocks) {
  expect_cut_everywhere(assemble(stored_blocks()), concat(stored_blocks()));
}

TEST(FrameDecompress, CutAtEveryOffsetOfACompressedFrame) {
  const bytes input = naive::fibonacci_word(smallest_block + 50);
  const bytes frame = frame_of(input, smallest_block);
  ASSERT_EQ(records_of(frame).size(), 2u);
  expect_cut_everywhere(frame, input);
}

TEST(FrameDecompress, CountPromisingMoreRecordsThanTheFrameHolds) {
  const bytes base = assemble(stored_blocks());
  const bytes all = concat(stored_blocks());
  const std::uint32_t count = static_cast<std::uint32_t>(stored_blocks().size());

  struct lie {
    const char *name;
    std::uint32_t count;
    bytes tail;  // appended after the last real record
    tvo_error code;
  };
  bytes header_only;  // a record header promising 40 bytes, 10 of them present
  append_u32(header_only, 48);
  append_u32(header_only, 40);
  header_only.resize(18, 0);
  const std::vector<lie> lies = {
      {"one more, nothing left", count + 1, {}, TVO_ERR_HEADER},
      {"one more, seven bytes left", count + 1, bytes(7, 0), TVO_ERR_HEADER},
      {"one more, its block cut", count + 1, header_only, TVO_ERR_TRUNCATED},
      {"largest count", UINT32_MAX, {}, TVO_ERR_HEADER},
      {"top bit of the count", 0x80000000u, bytes(3, 0), TVO_ERR_HEADER},
  };
  for (const lie &l : lies) {
    SCOPED_TRACE(l.name);
    bytes frame = base;
    store_u32(frame.data() + 9, l.count);
    frame.insert(frame.end(), l.tail.begin(), l.tail.end());
    result r = decompress(frame, all.size() + 100);
    EXPECT_EQ(r.code, l.code);
    EXPECT_EQ(r.size, all.size());
    EXPECT_TRUE(prefix(r.data, all.size()) == all);
  }
}

// Each record's sizes are checked before its block is touched; a bad second
// record leaves exactly the first block in the output.
TEST(FrameDecompress, RecordSizesOutOfRange) {
  const bytes first = naive::random_bytes(40, 256, 21);
  const bytes second = naive::random_bytes(50, 256, 22);
  const bytes base = assemble({first, second});
  const std::uint64_t second_at = 13 + 8 + 8 + first.size();
  const std::uint32_t limit = static_cast<std::uint32_t>(tvo_block_buffer_size(smallest_block));

  struct damage {
    const char *name;
    std::uint64_t field;  // 0 encoded size, 4 original size
    std::uint32_t value;
    tvo_error code;
  };
  const std::vector<damage> damages = {
      {"negative encoded size", 0, 0xFFFFFFFFu, TVO_ERR_HEADER},
      {"encoded size of no block", 0, 0, TVO_ERR_HEADER},
      {"encoded size shorter than a block header", 0, 7, TVO_ERR_HEADER},
      {"encoded size past the block buffer", 0, limit + 1, TVO_ERR_HEADER},
      {"encoded size past the frame", 0, 8 + 50 + 1, TVO_ERR_TRUNCATED},
      {"negative original size", 4, 0x80000000u, TVO_ERR_HEADER},
      {"original size past the block buffer", 4, limit + 1, TVO_ERR_HEADER},
      {"original size longer than the stored block", 4, 51, TVO_ERR_HEADER},
      {"original size shorter than the stored block", 4, 49, TVO_ERR_HEADER},
      {"original size of nothing", 4, 0, TVO_ERR_HEADER},
  };
  for (const damage &d : damages) {
    SCOPED_TRACE(d.name);
    bytes frame = base;
    store_u32(frame.data() + second_at + d.field, d.value);
    result r = decompress(frame, limit + 200);
    EXPECT_EQ(r.code, d.code);
    EXPECT_EQ(r.size, first.size());
    EXPECT_EQ(prefix(r.data, first.size()), first);
    EXPECT_EQ(r.data[first.size()], unwritten);
  }

  result short_room = decompress(base, first.size() + second.size() - 1);
  EXPECT_EQ(short_room.code, TVO_ERR_TOO_MUCH_DATA);
  EXPECT_EQ(short_room.size, first.size());
}

// A damaged block fails with the code its block decoder gives, and the
// output size counts only the blocks before it.
void expect_damage_reported(const bytes &frame, const bytes &original, std::size_t damaged_record,
                            std::uint64_t offset_in_block) {
  const std::vector<record> records = records_of(frame);
  const record &bad = records.at(damaged_record);
  bytes broken = frame;
  broken[bad.offset + 8 + offset_in_block] ^= 0x5A;

  // What the block decoder alone says of the damaged block.
  const std::uint32_t block_size = load_u32(frame.data() + 5);
  tvo_state *state = tvo_state_create(static_cast<std::int32_t>(block_size));
  ASSERT_NE(state, nullptr);
  bytes buffer(tvo_block_buffer_size(block_size));
  std::memcpy(buffer.data(), broken.data() + bad.offset + 8, bad.encoded);
  tvo_decode_block(state, buffer.data(), buffer.size(), bad.encoded, bad.original);
  const tvo_error block_code = tvo_error_code(state);
  tvo_state_destroy(state);
  ASSERT_NE(block_code, TVO_NO_ERROR);

  std::uint64_t before = 0;
  for (std::size_t i = 0; i < damaged_record; ++i) before += records[i].original;
  result r = decompress(broken, original.size());
  EXPECT_EQ(r.code, block_code);
  EXPECT_EQ(r.size, before);
  EXPECT_TRUE(prefix(r.data, before) == prefix(original, before));
}

TEST(FrameDecompress, DamagedStoredBlock) {
  const bytes frame = assemble(stored_blocks());
  const bytes all = concat(stored_blocks());
  for (std::size_t k : {0u, 1u, 3u}) {
    SCOPED_TRACE(k);
    for (std::uint64_t offset : {0u, 3u, 8u, 15u}) expect_damage_reported(frame, all, k, offset);
  }
}

TEST(FrameDecompress, DamagedCodedBlock) {
  const bytes input = concat({naive::fibonacci_word(smallest_block),
                              naive::random_bytes(smallest_block, 16, 31), naive::fibonacci_word(900)});
  const bytes frame = frame_of(input, smallest_block);
  const std::vector<record> records = records_of(frame);
  ASSERT_EQ(records.size(), 3u);
  for (std::size_t k : {0u, 1u, 2u}) {
    SCOPED_TRACE(k);
    // The checksum, the index and a byte in the middle of the coder's output
    // (its last bytes may be flushed padding that decoding never needs).
    const std::uint64_t middle = 17 + (static_cast<std::uint64_t>(records[k].encoded) - 17) / 2;
    for (std::uint64_t offset : {std::uint64_t{1}, std::uint64_t{5}, middle}) {
      expect_damage_reported(frame, input, k, offset);
    }
  }
}

TEST(FrameDecompress, NullArgumentsAreRefused) {
  const bytes frame = assemble({bytes{9, 9}});
  bytes output(16);
  std::uint64_t size = output.size();
  EXPECT_EQ(tvo_decompress_buffer(frame.data(), output.data(), frame.size(), nullptr),
            TVO_ERR_SETUP);
  EXPECT_EQ(tvo_decompress_buffer(frame.data(), nullptr, frame.size(), &size), TVO_ERR_SETUP);
  EXPECT_EQ(size, output.size());
  EXPECT_EQ(tvo_decompress_buffer(nullptr, output.data(), frame.size(), &size), TVO_ERR_SETUP);
  EXPECT_EQ(size, output.size());
  EXPECT_EQ(tvo_compress_buffer(smallest_block, nullptr, output.data(), 5, &size), TVO_ERR_SETUP);
  EXPECT_EQ(tvo_compress_buffer(smallest_block, frame.data(), output.data(), 5, nullptr),
            TVO_ERR_SETUP);
  EXPECT_EQ(size, output.size());
}

}  // namespace
