// LZP stage: a hash of the four preceding bytes predicts the position that
// last followed the same context; a repeat of at least 40 bytes from there
// becomes an escape byte and a length. No position is ever stored: the
// decoder makes the same predictions.
#ifndef CODEC_LZP_STAGE_H
#define CODEC_LZP_STAGE_H

#include <cstdint>

namespace codec {

constexpr std::int32_t lzp_table_bits = 18;
constexpr std::int32_t lzp_table_size = 1 << lzp_table_bits;
// Shortest input the block encoder offers the stage.
constexpr std::int64_t lzp_min_input = 72;

// Codes input[0 .. n) (n >= 72) into output, which needs room for n bytes.
// Returns the output length, or -1 when the output would not stay below
// n - 8 bytes. table holds lzp_table_size entries and is cleared first.
std::int64_t lzp_stage_encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output,
                              std::int32_t *table);

// Decodes m input bytes into output, writing at most limit bytes (the output
// is cut there). Returns the output length, or -1 for corrupt input: fewer
// than 4 bytes, or an escape or a length code cut by the end of the input.
std::int64_t lzp_stage_decode(const std::uint8_t *input, std::int64_t m, std::uint8_t *output,
                              std::int64_t limit, std::int32_t *table);

}  // namespace codec

#endif
