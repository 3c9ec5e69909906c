// Byte counts of a block of memory.
#include <cstring>

#include "bwt_inverse.h"

namespace suffix_sort {

namespace {

// Four private tables, 272 counters apart so that the tables of neighbouring
// bytes do not share cache lines at the same offsets.
constexpr int histogram_table_stride = 272;
constexpr int histogram_block = 4 * histogram_table_stride;
// Below this length the private tables cost more than they save.
constexpr std::int64_t histogram_split_length = 1024;

inline void count_word(std::uint32_t *tables, std::uint32_t word) {
  ++tables[word & 255];
  ++tables[histogram_table_stride + ((word >> 8) & 255)];
  ++tables[2 * histogram_table_stride + ((word >> 16) & 255)];
  ++tables[3 * histogram_table_stride + (word >> 24)];
}

inline void count_eight(std::uint32_t *tables, const std::uint8_t *p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  count_word(tables, static_cast<std::uint32_t>(w));
  count_word(tables, static_cast<std::uint32_t>(w >> 32));
}

}  // namespace

void byte_histogram(const std::uint8_t *bytes, std::int64_t length, std::uint32_t *counts) {
  if (length <= 0) return;
  if (length < histogram_split_length) {
    for (std::int64_t i = 0; i < length; ++i) ++counts[bytes[i]];
    return;
  }
  std::uint32_t tables[histogram_block] = {};
  const std::uint8_t *p = bytes;
  const std::uint8_t *const end = bytes + length;
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  // Bytes before the first 64-byte boundary.
  const std::uint8_t *const first = bytes + ((64 - (address & 63)) & 63);
  for (; p < first; ++p) ++tables[*p];
  // Whole 64-byte lines up to the last boundary at least 8 bytes before the
  // end, then 8 bytes more.
  const auto last_address = (reinterpret_cast<std::uintptr_t>(end) - 8) & ~std::uintptr_t{63};
  const std::uint8_t *const last = bytes + (last_address - address);
  for (; p < last; p += 64) {
    count_eight(tables, p);
    count_eight(tables, p + 8);
    count_eight(tables, p + 16);
    count_eight(tables, p + 24);
    count_eight(tables, p + 32);
    count_eight(tables, p + 40);
    count_eight(tables, p + 48);
    count_eight(tables, p + 56);
  }
  count_eight(tables, p);
  p += 8;
  for (int c = 0; c < 256; ++c)
    counts[c] += tables[c] + tables[histogram_table_stride + c] +
                 tables[2 * histogram_table_stride + c] + tables[3 * histogram_table_stride + c];
  for (; p < end; ++p) ++counts[*p];
}

}  // namespace suffix_sort
