// Parallel block coding: each block's outcome equals a direct call on its
// own state, failures stay with their block, and a call of more blocks than
// one round of threads codes them all.
#include <gtest/gtest.h>

#include <algorithm>

#include "block_fixture.h"

namespace {

using fixture::bytes;

constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;
const std::size_t buffer_size = static_cast<std::size_t>(tvo_block_buffer_size(block_size));

struct batch {
  std::vector<fixture::state_ptr> owned;
  std::vector<tvo_state *> states;
  std::vector<bytes> buffers;
  std::vector<std::uint8_t *> pointers;

  explicit batch(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      owned.push_back(fixture::make_state(block_size));
      states.push_back(owned.back().get());
      buffers.emplace_back(buffer_size, 0);
    }
    for (bytes &b : buffers) pointers.push_back(b.data());
  }
};

TEST(BlockParallel, NoBlocks) {
  batch b(1);
  std::int32_t size = 12345;
  tvo_encode_parallel(b.states.data(), b.pointers.data(), &size, 0);
  tvo_encode_parallel(b.states.data(), b.pointers.data(), &size, -3);
  EXPECT_EQ(size, 12345);
  const std::uint64_t room = buffer_size;
  const std::int32_t encoded = 99, original = 5;
  tvo_decode_parallel(b.states.data(), b.pointers.data(), &room, &encoded, &original, 0);
  EXPECT_EQ(tvo_error_code(b.states[0]), TVO_NO_ERROR);
}

TEST(BlockParallel, EncodeStoredAndOversizedBlocks) {
  // Blocks of 0 to 63 bytes are stored; one above the block size fails on
  // its own state while the others are coded.
  const std::size_t n = 9;
  batch b(n);
  std::vector<std::int32_t> sizes;
  std::vector<bytes> inputs;
  for (std::size_t i = 0; i < n; ++i) {
    inputs.push_back(naive::random_bytes(i * 7, 256, i));
    std::copy(inputs[i].begin(), inputs[i].end(), b.buffers[i].begin());
    sizes.push_back(static_cast<std::int32_t>(inputs[i].size()));
  }
  sizes[4] = block_size + 1;
  tvo_encode_parallel(b.states.data(), b.pointers.data(), sizes.data(), static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    if (i == 4) {
      EXPECT_EQ(sizes[i], -1);
      EXPECT_EQ(tvo_error_code(b.states[i]), TVO_ERR_TOO_MUCH_DATA);
      continue;
    }
    EXPECT_EQ(sizes[i], static_cast<std::int32_t>(inputs[i].size() + 8));
    EXPECT_EQ(tvo_error_code(b.states[i]), TVO_NO_ERROR);
    EXPECT_EQ(bytes(b.buffers[i].begin(), b.buffers[i].begin() + sizes[i]), fixture::reference_encode(inputs[i]));
  }
}

TEST(BlockParallel, DecodeEveryPathAndKeepFailuresApart) {
  const std::vector<bytes> inputs = {
      fixture::plain_data(2000, 1), fixture::run_data(3000, 2), fixture::repeat_data(4000, 3),
      fixture::both_data(5000, 4),  fixture::of("stored"),      fixture::plain_data(1000, 5),
  };
  const std::size_t n = inputs.size();
  batch b(n);
  std::vector<std::uint64_t> rooms(n, buffer_size);
  std::vector<std::int32_t> encoded, original;
  for (std::size_t i = 0; i < n; ++i) {
    const bytes block = fixture::reference_encode(inputs[i]);
    std::copy(block.begin(), block.end(), b.buffers[i].begin());
    encoded.push_back(static_cast<std::int32_t>(block.size()));
    original.push_back(static_cast<std::int32_t>(inputs[i].size()));
  }
  b.buffers[5][0] ^= 1;  // damaged checksum
  rooms[1] = 8;          // room too small
  tvo_decode_parallel(b.states.data(), b.pointers.data(), rooms.data(), encoded.data(), original.data(),
                      static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const tvo_error expected = i == 5 ? TVO_ERR_CHECKSUM : i == 1 ? TVO_ERR_BUFFER_TOO_SMALL : TVO_NO_ERROR;
    EXPECT_EQ(tvo_error_code(b.states[i]), expected);
    if (expected == TVO_NO_ERROR) {
      EXPECT_EQ(bytes(b.buffers[i].begin(), b.buffers[i].begin() + original[i]), inputs[i]);
    }
  }
}

TEST(BlockParallel, MoreBlocksThanOneRound) {
  // 150 small blocks: coded in rounds, every one comes back.
  const std::size_t n = 150;
  batch b(n);
  std::vector<std::int32_t> sizes(n);
  std::vector<bytes> inputs(n);
  for (std::size_t i = 0; i < n; ++i) {
    inputs[i] = naive::random_bytes(i % 64, 256, 100 + i);
    std::copy(inputs[i].begin(), inputs[i].end(), b.buffers[i].begin());
    sizes[i] = static_cast<std::int32_t>(inputs[i].size());
  }
  tvo_encode_parallel(b.states.data(), b.pointers.data(), sizes.data(), static_cast<std::int32_t>(n));
  std::vector<std::uint64_t> rooms(n, buffer_size);
  std::vector<std::int32_t> original(n);
  for (std::size_t i = 0; i < n; ++i) original[i] = static_cast<std::int32_t>(inputs[i].size());
  tvo_decode_parallel(b.states.data(), b.pointers.data(), rooms.data(), sizes.data(), original.data(),
                      static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(tvo_error_code(b.states[i]), TVO_NO_ERROR) << i;
    ASSERT_EQ(bytes(b.buffers[i].begin(), b.buffers[i].begin() + original[i]), inputs[i]) << i;
  }
}

TEST(BlockParallel, CodedBlocksEqualDirectCalls) {
  const std::vector<bytes> inputs = {
      fixture::plain_data(60000, 1), fixture::run_data(50000, 2), fixture::repeat_data(66560, 3),
      fixture::both_data(40000, 4),  fixture::of("short"),       {},
  };
  const std::size_t n = inputs.size();
  batch b(n);
  std::vector<std::int32_t> sizes;
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(inputs[i].begin(), inputs[i].end(), b.buffers[i].begin());
    sizes.push_back(static_cast<std::int32_t>(inputs[i].size()));
  }
  tvo_encode_parallel(b.states.data(), b.pointers.data(), sizes.data(), static_cast<std::int32_t>(n));

  auto direct = fixture::make_state(block_size);
  bytes buffer(buffer_size);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    std::copy(inputs[i].begin(), inputs[i].end(), buffer.begin());
    const std::int32_t expected = tvo_encode_block(direct.get(), buffer.data(), static_cast<std::int32_t>(inputs[i].size()));
    ASSERT_GT(expected, 0);
    EXPECT_EQ(sizes[i], expected);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + expected, b.buffers[i].begin()));
    EXPECT_EQ(tvo_error_code(b.states[i]), TVO_NO_ERROR);
  }

  std::vector<std::uint64_t> rooms(n, buffer_size);
  std::vector<std::int32_t> original;
  for (const bytes &in : inputs) original.push_back(static_cast<std::int32_t>(in.size()));
  tvo_decode_parallel(b.states.data(), b.pointers.data(), rooms.data(), sizes.data(), original.data(),
                      static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(tvo_error_code(b.states[i]), TVO_NO_ERROR) << i;
    EXPECT_TRUE(std::equal(inputs[i].begin(), inputs[i].end(), b.buffers[i].begin())) << i;
  }
}

}  // namespace
