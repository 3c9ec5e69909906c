// The decoder when the inverse transform cannot obtain its tables: the block
// fails with TVO_ERR_SETUP, a code apart from those of damaged data, alone
// and inside a frame, and nothing is left allocated; with memory back, the
// same state decodes the same block. The sorter's allocation pair is the
// failing allocator's (sorter_alloc_hook).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "block_fixture.h"
#include "failing_allocator.h"
#include "tvo.h"

namespace {

using fixture::bytes;

constexpr std::int32_t block_size = 1 << 17;

struct encoded_block {
  bytes buffer;
  std::int32_t size;
};

encoded_block encode(tvo_state *state, const bytes &data) {
  encoded_block e{bytes(tvo_block_buffer_size(block_size)), 0};
  std::memcpy(e.buffer.data(), data.data(), data.size());
  e.size = tvo_encode_block(state, e.buffer.data(), static_cast<std::int32_t>(data.size()));
  return e;
}

TEST(DecodeMemory, TablesThatCannotBeHadAreNoDamage) {
  tvo_state *state = tvo_state_create(block_size);
  ASSERT_NE(state, nullptr);
  const bytes data = fixture::repeat_data(100000, 3);
  const encoded_block e = encode(state, data);
  ASSERT_GT(e.size, 0);
  const std::int32_t original = static_cast<std::int32_t>(data.size());

  failing_allocator::reset();
  bytes buffer = e.buffer;
  ASSERT_EQ(tvo_decode_block(state, buffer.data(), buffer.size(), e.size, original), original);
  const int requests = failing_allocator::requests();
  ASSERT_GE(requests, 1);
  for (int k = 0; k < requests; ++k) {
    SCOPED_TRACE(k);
    failing_allocator::fail_request(k);
    buffer = e.buffer;
    EXPECT_EQ(tvo_decode_block(state, buffer.data(), buffer.size(), e.size, original), -1);
    EXPECT_EQ(tvo_error_code(state), TVO_ERR_SETUP);
    EXPECT_EQ(failing_allocator::outstanding(), 0);
  }

  // A stored block needs no transform, so it decodes all the same.
  failing_allocator::fail_from(0);
  const bytes tiny = fixture::of("hello");
  encoded_block stored = encode(state, tiny);
  ASSERT_EQ(stored.size, 13);
  EXPECT_EQ(tvo_decode_block(state, stored.buffer.data(), stored.buffer.size(), stored.size, 5), 5);
  EXPECT_EQ(tvo_error_code(state), TVO_NO_ERROR);

  failing_allocator::reset();
  buffer = e.buffer;
  EXPECT_EQ(tvo_decode_block(state, buffer.data(), buffer.size(), e.size, original), original);
  EXPECT_EQ(tvo_error_code(state), TVO_NO_ERROR);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
  tvo_state_destroy(state);
}

TEST(DecodeMemory, FrameGivesTheCodeOfItsBlock) {
  failing_allocator::reset();
  const bytes data = fixture::repeat_data(50000, 9);
  bytes frame(tvo_block_buffer_size(data.size()) + 64);
  std::uint64_t frame_size = frame.size();
  ASSERT_EQ(tvo_compress_buffer(block_size, data.data(), frame.data(), data.size(), &frame_size), TVO_NO_ERROR);
  bytes output(data.size());
  std::uint64_t output_size = output.size();
  failing_allocator::fail_from(0);
  EXPECT_EQ(tvo_decompress_buffer(frame.data(), output.data(), frame_size, &output_size), TVO_ERR_SETUP);
  EXPECT_EQ(output_size, 0u);
  failing_allocator::reset();
  output_size = output.size();
  EXPECT_EQ(tvo_decompress_buffer(frame.data(), output.data(), frame_size, &output_size), TVO_NO_ERROR);
  EXPECT_TRUE(output == data);
}

}  // namespace
