// The whole-buffer functions when memory runs out: the program links the
// failing allocator in place of the codec's allocation pair, so that every
// allocation of a call is seen failing once.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "failing_allocator.h"
#include "tvo.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Runs call with each of its allocations failing in turn: every run gives
// TVO_ERR_SETUP, keeps the output size and leaves nothing allocated; the run
// in which none fails succeeds.
template <class Call>
void expect_each_failure_is_setup(Call call) {
  failing_allocator::reset();
  std::uint64_t size = 1000;
  ASSERT_EQ(call(&size), TVO_NO_ERROR);
  const int total = failing_allocator::requests();
  ASSERT_GE(total, 2);  // at least the state and the work buffer
  ASSERT_EQ(failing_allocator::outstanding(), 0);
  for (int k = 0; k < total; ++k) {
    SCOPED_TRACE(k);
    failing_allocator::fail_request(k);
    std::uint64_t kept = 1000;
    EXPECT_EQ(call(&kept), TVO_ERR_SETUP);
    EXPECT_EQ(kept, 1000u);
    EXPECT_EQ(failing_allocator::outstanding(), 0);
  }
  failing_allocator::reset();
}

TEST(FrameAllocation, CompressReleasesWhatItMadeOnEveryFailure) {
  const bytes input = {'f', 'r', 'a', 'm', 'e'};
  bytes output(1000);
  expect_each_failure_is_setup([&](std::uint64_t *size) {
    return tvo_compress_buffer(1u << 20, input.data(), output.data(), input.size(), size);
  });
}

TEST(FrameAllocation, DecompressReleasesWhatItMadeOnEveryFailure) {
  bytes frame(1000);
  std::uint64_t frame_size = frame.size();
  const bytes input = {'f', 'r', 'a', 'm', 'e'};
  ASSERT_EQ(tvo_compress_buffer(1u << 20, input.data(), frame.data(), input.size(), &frame_size),
            TVO_NO_ERROR);
  frame.resize(frame_size);
  bytes output(1000);
  expect_each_failure_is_setup([&](std::uint64_t *size) {
    return tvo_decompress_buffer(frame.data(), output.data(), frame.size(), size);
  });
}

}  // namespace
