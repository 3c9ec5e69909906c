// The one-thread inverse transform: the worked tables, every text of the
// case list against the naive transform, and damaged transforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bwt_inverse.h"
#include "inverse_cases.h"
#include "naive.h"
#include "suffix_sort.h"

using namespace suffix_sort;
using inverse_cases::data_of;

namespace {

std::vector<std::int32_t> samples_for(const naive::transform &t, std::int32_t n, std::int32_t r) {
  if (n <= 1) return {n};
  return naive::sampled_indexes(t, r);
}

std::vector<std::int32_t> histogram_of(const std::vector<std::uint8_t> &bytes) {
  std::vector<std::int32_t> h(256, 0);
  for (std::uint8_t b : bytes) ++h[b];
  return h;
}

}  // namespace

TEST(BigramTables, BananaWorkedExample) {
  const std::vector<std::uint8_t> bwt = naive::bytes_of("annbaa");
  std::vector<std::uint32_t> work(7, 0xDEADBEEF);
  std::vector<std::uint32_t> starts(bigram_cells);
  std::vector<std::uint16_t> lookup(7, 0xEEEE);
  bigram_tables_build(bwt.data(), work.data(), 6, nullptr, 4, starts.data(), lookup.data());
  auto cell = [](char x, char y) { return 256 * std::uint8_t(x) + std::uint8_t(y); };
  EXPECT_EQ(starts[cell('a', 'n')], 4u);
  EXPECT_EQ(starts[cell('b', 'a')], 5u);
  EXPECT_EQ(starts[cell('n', 'a')], 7u);
  for (int k = 0; k <= 3; ++k) EXPECT_EQ(lookup[k], cell('a', 'n')) << k;
  EXPECT_EQ(lookup[4], cell('b', 'a'));
  EXPECT_EQ(lookup[5], cell('n', 'a'));
  EXPECT_EQ(lookup[6], cell('n', 'a'));
  const std::uint32_t successors[] = {1, 2, 6, 0, 5};
  for (int p = 2; p <= 6; ++p) EXPECT_EQ(work[p], successors[p - 2]) << "row " << p;
}

TEST(BigramTables, LookupShift) {
  EXPECT_EQ(lookup_shift(2), 0);
  EXPECT_EQ(lookup_shift(131072), 0);
  EXPECT_EQ(lookup_shift(131073), 1);
  EXPECT_EQ(lookup_shift(262144), 1);
  EXPECT_EQ(lookup_shift(262146), 2);
  EXPECT_EQ(lookup_shift(INT32_MAX), 14);
  for (std::int64_t n : {2LL, 131073LL, 1LL << 24, 535822336LL, 2147483647LL})
    EXPECT_LE(n >> lookup_shift(n), bigram_lookup_limit);
}

TEST(ByteHistogram, AddsThePlainCountAtEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = naive::random_bytes(6000, 256, 42);
  for (std::int64_t offset : {0, 1, 7, 63}) {
    for (std::int64_t length : {-5, 0, 1, 8, 1023, 1024, 1025, 1031, 1087, 1088, 4096, 5000}) {
      std::vector<std::uint32_t> counts(256, 3), expected(256, 3);
      for (std::int64_t i = 0; i < length; ++i) ++expected[bytes[offset + i]];
      byte_histogram(bytes.data() + offset, length, counts.data());
      ASSERT_EQ(counts, expected) << "offset " << offset << " length " << length;
    }
  }
  const std::vector<std::uint8_t> same(3000, 0xFF);
  std::vector<std::uint32_t> counts(256, 0);
  byte_histogram(same.data(), 3000, counts.data());
  EXPECT_EQ(counts[255], 3000u);
}

TEST(BwtInverse, RestoresEveryTextWithAndWithoutHistogram) {
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    const naive::transform &t = c.t;
    const std::vector<std::int32_t> histogram = histogram_of(t.bytes);
    for (const std::int32_t *h : {static_cast<const std::int32_t *>(nullptr), histogram.data()}) {
      std::vector<std::uint8_t> output(n + 1, 0xCC);
      // Whatever the work array holds on entry.
      std::vector<std::uint32_t> work(n + 1, 0xFFFFFFFFu);
      ASSERT_EQ(bwt_inverse(data_of(t.bytes), output.data(), work.data(), n, h, t.primary_index),
                SORT_OK);
      output.pop_back();
      ASSERT_EQ(output, c.text);
    }
  }
}

TEST(BwtInverse, SampledIndexesOfEveryInterval) {
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    const naive::transform &t = c.t;
    for (std::int32_t r : inverse_cases::intervals(n)) {
      SCOPED_TRACE(r);
      const std::vector<std::int32_t> samples = samples_for(t, n, r);
      std::vector<std::uint8_t> output(n, 0xCC);
      std::vector<std::uint32_t> work(n + 1, 0x12345678u);
      ASSERT_EQ(bwt_inverse_sampled(data_of(t.bytes), data_of(output), work.data(), n, nullptr, r,
                                    samples.data()),
                SORT_OK);
      ASSERT_EQ(output, c.text);
    }
  }
}

TEST(BwtInverse, OutputMayBeTheTransformItself) {
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    const naive::transform &t = c.t;
    for (std::int32_t r : {n, 4}) {
      std::vector<std::uint8_t> buffer = t.bytes;
      std::vector<std::uint32_t> work(n + 1, 0);
      const std::vector<std::int32_t> samples = samples_for(t, n, r);
      ASSERT_EQ(bwt_inverse_sampled(data_of(buffer), data_of(buffer), work.data(), n, nullptr, r,
                                    samples.data()),
                SORT_OK);
      ASSERT_EQ(buffer, c.text);
    }
  }
}

TEST(BwtInverse, WorkedShortCases) {
  struct short_case {
    const char *bwt;
    std::int32_t r;
    std::vector<std::int32_t> samples;
    const char *text;
  };
  const short_case cases[] = {
      {"annbaa", 6, {4}, "banana"},
      {"annbaa", 2, {4, 6, 5}, "banana"},
      {"ba", 2, {1}, "ab"},
      {"x", 1, {1}, "x"},
      {"", 0, {0}, ""},
  };
  for (const short_case &c : cases) {
    const std::vector<std::uint8_t> bwt = naive::bytes_of(c.bwt);
    const std::int32_t n = static_cast<std::int32_t>(bwt.size());
    std::vector<std::uint8_t> output(n, 0);
    std::vector<std::uint32_t> work(n + 1, 0);
    ASSERT_EQ(bwt_inverse_sampled(data_of(bwt), data_of(output), work.data(), n, nullptr, c.r,
                                  c.samples.data()),
              SORT_OK);
    EXPECT_EQ(output, naive::bytes_of(c.text)) << c.bwt;
  }
}

// Random bytes are almost never a transform; with any in-range rows the
// inverse must still return, stay inside its arrays (checked by the
// sanitizers) and give the same bytes whatever the work array held.
TEST(BwtInverse, DamagedTransformsStayInBoundsAndDeterministic) {
  std::mt19937_64 rng(2024);
  const std::int32_t sizes[] = {2,     3,     5,      17,     255,   1000,
                                4097,  65536, 70001,  131072, 131073,
                                std::int32_t{segmented_decode_threshold} + 1};
  for (std::int32_t n : sizes) {
    for (int round = 0; round < 6; ++round) {
      const unsigned alphabet = round % 3 == 0 ? 2 : round % 3 == 1 ? 17 : 256;
      std::vector<std::uint8_t> bwt = naive::random_bytes(n, alphabet, rng());
      // Make bwt[0] the only occurrence of the largest byte now and then, so
      // that the one-byte suffix's row is row n.
      if (round == 4) bwt[0] = 255;
      std::int32_t r = n;
      if (round % 2 == 1) r = 2 << (rng() % 4);
      const std::int64_t streams = (std::int64_t{n} - 1) / r + 1;
      std::vector<std::int32_t> samples(streams);
      for (auto &s : samples) s = 1 + static_cast<std::int32_t>(rng() % n);
      std::vector<std::uint8_t> first(n), second(n);
      std::vector<std::uint32_t> work(n + 1, 0);
      ASSERT_EQ(bwt_inverse_sampled(bwt.data(), first.data(), work.data(), n, nullptr, r,
                                    samples.data()),
                SORT_OK);
      std::vector<std::uint32_t> garbage(n + 1, 0xFFFFFFFFu);
      ASSERT_EQ(bwt_inverse_sampled(bwt.data(), second.data(), garbage.data(), n, nullptr, r,
                                    samples.data()),
                SORT_OK);
      ASSERT_EQ(first, second) << "n " << n << " round " << round;
    }
  }
}

// Whole texts long enough for the segmented decoder of the one-thread
// inverse come back through the public entry.
TEST(BwtInverse, LongTextsRoundTrip) {
  const std::int32_t n = std::int32_t{segmented_decode_threshold} + 3;
  for (unsigned alphabet : {2u, 256u}) {
    std::vector<std::uint8_t> text = naive::random_bytes(n, alphabet, alphabet);
    // Repeats, so that the transform has long runs as real data does.
    for (std::int32_t i = n / 2; i < n; ++i) text[i] = text[i - n / 2 + (i % 3)];
    std::vector<std::uint8_t> bwt(n), back(n);
    std::vector<std::int32_t> work(n);
    const sort_status primary = bwt_forward(text.data(), bwt.data(), work.data(), n, 0, nullptr);
    ASSERT_GT(primary, 0);
    std::vector<std::uint32_t> inverse_work(n + 1);
    ASSERT_EQ(bwt_inverse(bwt.data(), back.data(), inverse_work.data(), n, nullptr, primary), SORT_OK);
    EXPECT_TRUE(back == text) << "alphabet " << alphabet;
  }
}

// The segmented decoder against the plain one on the same tables, for
// transforms and for random bytes, with segments of one row up to the whole
// stream: it writes exactly the plain decoder's bytes or declines with
// nothing written, and leaves the work array as it found it.
TEST(SegmentedDecode, AgreesWithThePlainDecoderOrDeclines) {
  std::mt19937_64 rng(77);
  for (std::int32_t n : {2, 3, 1000, 4097, 70001}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << "n " << n << " round " << round);
      const bool consistent = round < 2;
      std::vector<std::uint8_t> bwt;
      std::uint32_t first = 0;
      if (consistent) {
        const std::vector<std::uint8_t> text = naive::random_bytes(n, round == 0 ? 2 : 256, rng());
        bwt.resize(n);
        std::vector<std::int32_t> work(n);
        first = static_cast<std::uint32_t>(bwt_forward(text.data(), bwt.data(), work.data(), n, 0, nullptr));
      } else {
        bwt = naive::random_bytes(n, round == 2 ? 3 : 256, rng());
        first = 1 + static_cast<std::uint32_t>(rng() % n);
      }
      std::vector<std::uint32_t> work(n + 1, 0xFFFFFFFFu);
      std::vector<std::uint32_t> starts(bigram_cells);
      std::vector<std::uint16_t> lookup(bigram_lookup_entries_max);
      bigram_tables_build(bwt.data(), work.data(), n, nullptr, static_cast<std::int32_t>(first),
                          starts.data(), lookup.data());
      // The two rows without a successor lead to row 0, as the inverse sets them.
      work[0] = 0;
      work[bwt[0] == 0 ? 1 : starts[256 * bwt[0] - 1]] = 0;
      const std::int64_t steps = n / 2;
      std::vector<std::uint8_t> plain(2 * steps, 0xEE);
      const std::int32_t first_index = static_cast<std::int32_t>(first);
      stream_decode_dispatch(plain.data(), work.data(), n, n, &first_index, starts.data(), lookup.data(), 1,
                             n);
      const std::int64_t fewest = n / (segment_starts_max - 2) + 1;
      for (std::int64_t spacing : {fewest, 7 * fewest, std::int64_t{n}}) {
        const std::vector<std::uint32_t> before = work;
        std::vector<std::uint8_t> segmented(2 * steps, 0xEE);
        const bool decoded = stream_decode_segmented(segmented.data(), work.data(), n, first, starts.data(),
                                                     lookup.data(), steps, spacing);
        EXPECT_TRUE(work == before) << "spacing " << spacing;
        if (decoded) {
          EXPECT_TRUE(segmented == plain) << "spacing " << spacing;
        } else {
          EXPECT_FALSE(consistent) << "spacing " << spacing;
          EXPECT_TRUE(segmented == std::vector<std::uint8_t>(2 * steps, 0xEE)) << "spacing " << spacing;
        }
      }
    }
  }
}
