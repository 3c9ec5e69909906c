// Parallel block coding when no thread can be started: this program's own
// pthread_create refuses every request, so every block must be coded on the
// calling thread, and no thread that was never started may be joined.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>

#include "block_fixture.h"

namespace {
int create_calls = 0;
int join_calls = 0;
}  // namespace

extern "C" int pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *) noexcept {
  ++create_calls;
  return EAGAIN;
}

extern "C" int pthread_join(pthread_t, void **) {
  ++join_calls;
  return ESRCH;
}

namespace {

using fixture::bytes;

TEST(ParallelFallback, BlocksAreCodedOnTheCallingThread) {
  constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;
  const std::size_t buffer_size = static_cast<std::size_t>(tvo_block_buffer_size(block_size));
  const std::size_t n = 3;
  std::vector<fixture::state_ptr> owned;
  std::vector<tvo_state *> states;
  std::vector<bytes> buffers(n, bytes(buffer_size));
  std::vector<std::uint8_t *> pointers;
  std::vector<bytes> inputs = {fixture::of("one"), fixture::plain_data(50, 1), {}};
  std::vector<std::int32_t> sizes;
  for (std::size_t i = 0; i < n; ++i) {
    owned.push_back(fixture::make_state(block_size));
    states.push_back(owned.back().get());
    pointers.push_back(buffers[i].data());
    std::copy(inputs[i].begin(), inputs[i].end(), buffers[i].begin());
    sizes.push_back(static_cast<std::int32_t>(inputs[i].size()));
  }
  tvo_encode_parallel(states.data(), pointers.data(), sizes.data(), static_cast<std::int32_t>(n));
  EXPECT_EQ(create_calls, 3);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(sizes[i], static_cast<std::int32_t>(inputs[i].size() + 8));
    EXPECT_EQ(bytes(buffers[i].begin(), buffers[i].begin() + sizes[i]), fixture::reference_encode(inputs[i]));
  }

  // A coded block too, decoded without a thread.
  const bytes data = fixture::repeat_data(3000, 2);
  const bytes block = fixture::reference_encode(data);
  std::copy(block.begin(), block.end(), buffers[1].begin());
  std::vector<std::uint64_t> rooms(n, buffer_size);
  std::vector<std::int32_t> original;
  for (std::size_t i = 0; i < n; ++i) original.push_back(static_cast<std::int32_t>(inputs[i].size()));
  sizes[1] = static_cast<std::int32_t>(block.size());
  original[1] = static_cast<std::int32_t>(data.size());
  tvo_decode_parallel(states.data(), pointers.data(), rooms.data(), sizes.data(), original.data(),
                      static_cast<std::int32_t>(n));
  EXPECT_EQ(create_calls, 6);
  EXPECT_EQ(join_calls, 0);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(tvo_error_code(states[i]), TVO_NO_ERROR) << i;
  EXPECT_EQ(bytes(buffers[1].begin(), buffers[1].begin() + original[1]), data);
  EXPECT_EQ(bytes(buffers[0].begin(), buffers[0].begin() + 3), inputs[0]);
}

}  // namespace
