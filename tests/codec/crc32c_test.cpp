// The two forms of the CRC-32C agree with each other and with a bit-by-bit
// reference, at every length and alignment.
#include <gtest/gtest.h>

#include "crc32c.h"
#include "naive.h"

namespace {

std::uint32_t bitwise_crc32c(std::uint32_t crc, const std::uint8_t *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
  }
  return crc;
}

TEST(Crc32c, FormsAgreeAtEveryLengthAndAlignment) {
  const auto data = naive::random_bytes(1 << 20, 256, 11);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t n = 0; n <= 300; ++n) {
      const std::uint8_t *p = data.data() + offset;
      const std::uint32_t expected = bitwise_crc32c(1, p, n);
      ASSERT_EQ(codec::crc32c_table_update(1, p, n), expected) << offset << " " << n;
      ASSERT_EQ(codec::crc32c_instruction_update(1, p, n), expected) << offset << " " << n;
      ASSERT_EQ(codec::crc32c(p, n), expected) << offset << " " << n;
    }
  }
  const std::uint32_t whole = bitwise_crc32c(1, data.data(), data.size());
  EXPECT_EQ(codec::crc32c(data.data(), data.size()), whole);
  EXPECT_EQ(codec::crc32c_table_update(1, data.data(), data.size()), whole);
  // Continuing a checksum over a split input gives the whole one.
  const std::uint32_t first = codec::crc32c_instruction_update(1, data.data(), 12345);
  EXPECT_EQ(codec::crc32c_table_update(first, data.data() + 12345, data.size() - 12345), whole);
}

TEST(Crc32c, FullBuildUsesTheInstruction) {
  // These tests link the full variant, built for processors with SSE4.2.
  EXPECT_TRUE(codec::crc32c_uses_instruction());
}

}  // namespace
