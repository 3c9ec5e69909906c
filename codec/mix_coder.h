// Entropy coder of the transformed block: an order-2 context-mixing bit
// model (three 16-bit counters mixed with fixed weights, refined by a
// secondary table) driving a 32-bit binary range coder without end marker.
// The decoder is told how many bytes to produce.
#ifndef CODEC_MIX_CODER_H
#define CODEC_MIX_CODER_H

#include <cstdint>

namespace codec {

// Secondary estimation: 17 knots per row, rows 2 x tree node + run flag.
constexpr int secondary_rows = 512;
constexpr int secondary_knots = 17;

// Every counter and knot is the probability that the next bit is 1, 65535
// being certainty. The tables are rebuilt at the start of every block.
struct mix_coder_state {
  const std::uint8_t *input;      // decoder: the coder bytes of the block
  std::uint8_t *output;           // encoder: where coder bytes are written
  std::int32_t input_position;    // decoder: bytes read so far, reads past the end included
  std::int32_t output_position;   // encoder: coder bytes written so far
  std::int32_t input_size;        // decoder: coder bytes available (0 or less: none)
  std::uint16_t order0_table[256];                   // by tree node
  std::uint16_t order1_table[256][256];              // by context byte, then tree node
  std::uint16_t secondary_table[secondary_rows][secondary_knots];
};

// Most coder bytes that one input byte can emit: each of its eight bits
// shifts out at most four bytes (after four shifts low is 0 and high
// 0xFFFFFFFF, whose top bytes differ). The flush adds the four bytes of low.
constexpr std::int64_t mix_coder_max_bytes_per_symbol = 32;
constexpr std::int64_t mix_coder_flush_bytes = 4;

// No input of n bytes codes to more than this many coder bytes.
constexpr std::int64_t mix_coder_bound(std::int64_t n) {
  return mix_coder_max_bytes_per_symbol * n + mix_coder_flush_bytes;
}

// Codes input[0 .. n) into output, which has room for capacity bytes.
// Returns the number of coder bytes written, or -1 (nothing written past
// capacity) when they would not fit.
std::int64_t mix_coder_encode(mix_coder_state &coder, const std::uint8_t *input, std::int64_t n,
                              std::uint8_t *output, std::int64_t capacity);

// Produces exactly n bytes into output from the input_size coder bytes at
// input, reading none beyond them: a missing byte reads as -1. Never fails.
void mix_coder_decode(mix_coder_state &coder, const std::uint8_t *input, std::int32_t input_size,
                      std::uint8_t *output, std::int64_t n);

}  // namespace codec

#endif
