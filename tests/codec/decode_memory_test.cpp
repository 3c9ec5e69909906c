// The decoder when the inverse transform cannot obtain its tables: the block
// fails with TVO_ERR_SETUP, a code apart from those of damaged data, on its
// own, on worker threads and inside a frame; with memory back, the same
// state decodes the same block.
//
// This program supplies the sorter's allocation functions itself, so the
// linker never takes the library's own; they refuse every request while
// refusing is set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aligned_alloc.h"
#include "block_fixture.h"
#include "tvo.h"

namespace {

std::atomic<bool> refusing{false};

}  // namespace

namespace suffix_sort {

void *offset_aligned_alloc(std::size_t size, std::size_t alignment) {
  if (refusing.load()) return nullptr;
  void *raw = std::malloc(size + alignment + 1);
  if (raw == nullptr) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (base + alignment + 1) & ~(std::uintptr_t{alignment} - 1);
  const auto distance = static_cast<std::int16_t>(aligned - base);
  std::memcpy(reinterpret_cast<unsigned char *>(aligned) - 2, &distance, 2);
  return reinterpret_cast<void *>(aligned);
}

void offset_aligned_free(void *block) {
  if (block == nullptr) return;
  std::int16_t distance;
  std::memcpy(&distance, static_cast<unsigned char *>(block) - 2, 2);
  std::free(static_cast<unsigned char *>(block) - distance);
}

}  // namespace suffix_sort

namespace {

using fixture::bytes;

constexpr std::int32_t block_size = 1 << 17;

struct refused_memory {
  refused_memory() { refusing = true; }
  ~refused_memory() { refusing = false; }
};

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

  bytes buffer = e.buffer;
  {
    refused_memory refused;
    EXPECT_EQ(tvo_decode_block(state, buffer.data(), buffer.size(), e.size, original), -1);
    EXPECT_EQ(tvo_error_code(state), TVO_ERR_SETUP);

    // A stored block needs no transform, so it decodes all the same.
    const bytes tiny = fixture::of("hello");
    encoded_block stored = encode(state, tiny);
    ASSERT_EQ(stored.size, 13);
    EXPECT_EQ(tvo_decode_block(state, stored.buffer.data(), stored.buffer.size(), stored.size, 5), 5);
    EXPECT_EQ(tvo_error_code(state), TVO_NO_ERROR);
  }
  buffer = e.buffer;
  EXPECT_EQ(tvo_decode_block(state, buffer.data(), buffer.size(), e.size, original), original);
  EXPECT_EQ(tvo_error_code(state), TVO_NO_ERROR);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
  tvo_state_destroy(state);
}

TEST(DecodeMemory, EachWorkerReportsItsOwnLackOfMemory) {
  constexpr int n = 3;
  tvo_state *states[n];
  std::vector<encoded_block> blocks;
  for (int i = 0; i < n; ++i) {
    states[i] = tvo_state_create(block_size);
    ASSERT_NE(states[i], nullptr);
  }
  // Block 1 is stored and needs no tables; blocks 0 and 2 are coded.
  const bytes inputs[n] = {fixture::both_data(90000, 1), fixture::of("stored"), fixture::run_data(70000, 2)};
  std::uint8_t *buffers[n];
  std::uint64_t buffer_sizes[n];
  std::int32_t encoded_sizes[n];
  std::int32_t original_sizes[n];
  for (int i = 0; i < n; ++i) blocks.push_back(encode(states[i], inputs[i]));
  for (int i = 0; i < n; ++i) {
    ASSERT_GT(blocks[i].size, 0);
    buffers[i] = blocks[i].buffer.data();
    buffer_sizes[i] = blocks[i].buffer.size();
    encoded_sizes[i] = blocks[i].size;
    original_sizes[i] = static_cast<std::int32_t>(inputs[i].size());
  }
  {
    refused_memory refused;
    tvo_decode_parallel(states, buffers, buffer_sizes, encoded_sizes, original_sizes, n);
  }
  EXPECT_EQ(tvo_error_code(states[0]), TVO_ERR_SETUP);
  EXPECT_EQ(tvo_error_code(states[1]), TVO_NO_ERROR);
  EXPECT_EQ(tvo_error_code(states[2]), TVO_ERR_SETUP);
  for (tvo_state *state : states) tvo_state_destroy(state);
}

TEST(DecodeMemory, FrameGivesTheCodeOfItsBlock) {
  const bytes data = fixture::repeat_data(50000, 9);
  bytes frame(tvo_block_buffer_size(data.size()) + 64);
  std::uint64_t frame_size = frame.size();
  ASSERT_EQ(tvo_compress_buffer(block_size, data.data(), frame.data(), data.size(), &frame_size), TVO_NO_ERROR);
  bytes output(data.size());
  std::uint64_t output_size = output.size();
  {
    refused_memory refused;
    EXPECT_EQ(tvo_decompress_buffer(frame.data(), output.data(), frame_size, &output_size), TVO_ERR_SETUP);
  }
  output_size = output.size();
  EXPECT_EQ(tvo_decompress_buffer(frame.data(), output.data(), frame_size, &output_size), TVO_NO_ERROR);
  EXPECT_TRUE(output == data);
}

}  // namespace
