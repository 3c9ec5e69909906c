// CRC-32C in two forms behind one choice point: eight 256-entry tables
// (slicing by eight bytes), and the processor's CRC32 instruction where the
// build targets a processor that has it. Both give the same values; the
// baseline build, which runs on any x86-64 processor, keeps the tables.
#include "crc32c.h"

#include <array>
#include <cstring>

#if defined(__SSE4_2__) && !defined(TRELVO_BASELINE)
#include <nmmintrin.h>
#define CODEC_CRC32C_INSTRUCTION 1
#endif

namespace codec {
namespace {

constexpr std::uint32_t castagnoli_reflected = 0x82F63B78u;

using crc_tables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the classic byte table: entry i is i shifted right eight times,
// each time xor'ed with the polynomial when the bit shifted out is 1. Table
// k advances table k - 1 by one more zero byte, so that eight bytes can be
// folded in with eight independent look-ups.
constexpr crc_tables make_tables() {
  crc_tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ castagnoli_reflected : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr crc_tables tables = make_tables();

static_assert(tables[0][1] == 0xF26B8303u, "CRC-32C byte table");
static_assert(tables[0][128] == castagnoli_reflected, "CRC-32C byte table");

}  // namespace

std::uint32_t crc32c_table_update(std::uint32_t crc, const std::uint8_t *data, std::size_t size) {
  while (size >= 8) {
    std::uint32_t low;
    std::memcpy(&low, data, 4);
    low ^= crc;  // little-endian: the first byte meets the low byte of crc
    crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
          tables[4][low >> 24] ^ tables[3][data[4]] ^ tables[2][data[5]] ^ tables[1][data[6]] ^
          tables[0][data[7]];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) crc = (crc >> 8) ^ tables[0][(crc ^ *data++) & 0xFF];
  return crc;
}

std::uint32_t crc32c_instruction_update(std::uint32_t crc, const std::uint8_t *data,
                                        std::size_t size) {
#ifdef CODEC_CRC32C_INSTRUCTION
  // The instruction folds in the bytes without the usual inversions, which
  // is exactly this checksum's definition.
  std::uint64_t c = crc;
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    c = _mm_crc32_u64(c, word);
    data += 8;
    size -= 8;
  }
  std::uint32_t c32 = static_cast<std::uint32_t>(c);
  while (size-- > 0) c32 = _mm_crc32_u8(c32, *data++);
  return c32;
#else
  return crc32c_table_update(crc, data, size);
#endif
}

bool crc32c_uses_instruction() {
#ifdef CODEC_CRC32C_INSTRUCTION
  return true;
#else
  return false;
#endif
}

std::uint32_t crc32c(const std::uint8_t *data, std::size_t size) {
#ifdef CODEC_CRC32C_INSTRUCTION
  return crc32c_instruction_update(crc32c_initial, data, size);
#else
  return crc32c_table_update(crc32c_initial, data, size);
#endif
}

}  // namespace codec
