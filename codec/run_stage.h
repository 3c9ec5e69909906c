// Run-length stage: each maximal run of a run-coded byte value becomes the
// value and a length code; the 32-byte bitmap in front names the run-coded
// values, those whose coding saves bytes over the whole block.
#ifndef CODEC_RUN_STAGE_H
#define CODEC_RUN_STAGE_H

#include <cstdint>

namespace codec {

constexpr std::int32_t run_bitmap_size = 32;

// Codes input[0 .. n) into output, which needs room for n + 32 bytes.
// Returns the output length (32 or more, at most n + 32).
std::int64_t run_stage_encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output);

// Decodes in_len bytes of input into output, writing at most out_len bytes.
// Returns 0 when exactly out_len bytes were produced, 1 otherwise (input
// shorter than the bitmap, or running out before out_len bytes).
int run_stage_decode(const std::uint8_t *input, std::uint8_t *output, std::int32_t out_len,
                     std::int32_t in_len);

}  // namespace codec

#endif
