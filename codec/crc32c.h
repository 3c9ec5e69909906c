// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78) of a block's
// uncompressed bytes: the checksum starts at 1 and is not inverted at the
// end, so the empty input gives 1.
#ifndef CODEC_CRC32C_H
#define CODEC_CRC32C_H

#include <cstddef>
#include <cstdint>

namespace codec {

constexpr std::uint32_t crc32c_initial = 1;

// The checksum of the block, by the fastest form this build has.
std::uint32_t crc32c(const std::uint8_t *data, std::size_t size);

// Continues crc over data: the portable form on eight tables.
std::uint32_t crc32c_table_update(std::uint32_t crc, const std::uint8_t *data, std::size_t size);

// Continues crc over data with the processor's CRC32 instruction where this
// build may use it, else with the table form.
std::uint32_t crc32c_instruction_update(std::uint32_t crc, const std::uint8_t *data,
                                        std::size_t size);

// True when crc32c uses the processor's CRC32 instruction in this build.
bool crc32c_uses_instruction();

}  // namespace codec

#endif
