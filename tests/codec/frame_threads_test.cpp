// Whole-buffer calls on several threads at once: each call owns its state,
// so concurrent round trips of different inputs come back unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "naive.h"
#include "tvo.h"

namespace {

using bytes = std::vector<std::uint8_t>;

TEST(FrameThreads, ConcurrentRoundTrips) {
  constexpr int threads = 4;
  std::vector<bytes> inputs;
  for (int t = 0; t < threads; ++t) {
    bytes input = naive::fibonacci_word(70000 + 1000 * t);
    const bytes noise = naive::random_bytes(5000, 8, t);
    input.insert(input.end(), noise.begin(), noise.end());
    inputs.push_back(std::move(input));
  }
  std::vector<tvo_error> codes(threads, TVO_ERR_SETUP);
  std::vector<bytes> outputs(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      const bytes &input = inputs[t];
      bytes frame(tvo_compress_buffer_bound(66560, input.size()));
      std::uint64_t frame_size = frame.size();
      codes[t] = tvo_compress_buffer(66560, input.data(), frame.data(), input.size(), &frame_size);
      if (codes[t] != TVO_NO_ERROR) return;
      outputs[t].resize(input.size());
      std::uint64_t size = input.size();
      codes[t] = tvo_decompress_buffer(frame.data(), outputs[t].data(), frame_size, &size);
      if (size != input.size()) outputs[t].clear();
    });
  }
  for (std::thread &th : pool) th.join();
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(codes[t], TVO_NO_ERROR);
    EXPECT_TRUE(outputs[t] == inputs[t]);
  }
}

}  // namespace
