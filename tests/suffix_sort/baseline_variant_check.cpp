// The sorter of the build without the OpenMP runtime: its two entries give
// the oracle's transform and restore every text, and damaged transforms stay
// inside their arrays. Built with TRELVO_BASELINE against
// libsuffix_sort_baseline.a.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "inverse_cases.h"
#include "naive.h"
#include "suffix_sort.h"

using inverse_cases::data_of;

TEST(BaselineVariant, ForwardAndInverseOfEveryText) {
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    std::vector<std::uint8_t> transformed(n), restored(n);
    std::vector<std::int32_t> work(n + 1, -1);
    const sort_status primary =
        bwt_forward(data_of(c.text), data_of(transformed), work.data(), n, 0, nullptr);
    ASSERT_EQ(primary, c.t.primary_index);
    ASSERT_EQ(transformed, c.t.bytes);
    for (std::int32_t r : inverse_cases::intervals(n)) {
      const std::vector<std::int32_t> samples =
          n <= 1 ? std::vector<std::int32_t>{n} : naive::sampled_indexes(c.t, r);
      std::vector<std::uint32_t> inverse_work(n + 1, 0xFFFFFFFFu);
      ASSERT_EQ(bwt_inverse_sampled(data_of(transformed), data_of(restored), inverse_work.data(),
                                    n, nullptr, r, samples.data()),
                SORT_OK);
      ASSERT_EQ(restored, c.text) << r;
    }
  }
}

TEST(BaselineVariant, DamagedTransforms) {
  std::mt19937_64 rng(5);
  for (std::int32_t n : {2, 7, 1000, 65536, 131073}) {
    for (int round = 0; round < 4; ++round) {
      const std::vector<std::uint8_t> bwt = naive::random_bytes(n, round % 2 ? 256 : 3, rng());
      const std::int32_t r = round < 2 ? n : 8;
      std::vector<std::int32_t> samples((n - 1) / r + 1);
      for (auto &s : samples) s = 1 + static_cast<std::int32_t>(rng() % n);
      std::vector<std::uint8_t> output(n);
      std::vector<std::uint32_t> work(n + 1, static_cast<std::uint32_t>(rng()));
      ASSERT_EQ(bwt_inverse_sampled(bwt.data(), output.data(), work.data(), n, nullptr, r,
                                    samples.data()),
                SORT_OK);
    }
  }
}
