// The context-mixing model and the binary range coder. Encoder and decoder
// run the same model step for step; everything about the prediction and the
// update lives in bit_model so that the two cannot drift apart.
#include "mix_coder.h"

#include <algorithm>
#include <iterator>
#include <cstdint>

namespace codec {
namespace {

constexpr std::uint32_t certainty = 65535;

void init_tables(mix_coder_state &coder) {
  std::fill(std::begin(coder.order0_table), std::end(coder.order0_table), std::uint16_t{32768});
  std::fill(&coder.order1_table[0][0], &coder.order1_table[0][0] + 256 * 256, std::uint16_t{32768});
  for (auto &row : coder.secondary_table) {
    for (int j = 0; j < 16; ++j) row[j] = static_cast<std::uint16_t>(4096 * j);
    row[16] = 65535;
  }
}

// One bit's prediction: the three counters and the two knots it used.
struct bit_model {
  std::uint16_t *order0;
  std::uint16_t *order1;
  std::uint16_t *knot;  // K[k]; K[k + 1] follows it
  std::uint32_t p;      // probability of a 1 on an 18-bit scale, 9 .. 262130

  bit_model(mix_coder_state &coder, std::uint32_t node, std::uint32_t c1, std::uint32_t c2,
            std::uint32_t run_flag) {
    order0 = &coder.order0_table[node];
    order1 = &coder.order1_table[c1][node];
    const std::uint32_t mix =
        7 * (std::uint32_t{*order0} + *order1) + 2 * std::uint32_t{coder.order1_table[c2][node]};
    const std::uint32_t k = mix >> 16;
    const std::int32_t f = static_cast<std::int32_t>((mix >> 4) & 0xFFF);
    knot = &coder.secondary_table[2 * node + run_flag][k];
    // The difference of two knots may be negative: the product is shifted
    // arithmetically, rounding towards minus infinity.
    const std::int32_t s = knot[0] + ((f * (static_cast<std::int32_t>(knot[1]) - knot[0])) >> 12);
    p = static_cast<std::uint32_t>(3 * s) + (mix >> 4);
  }

  // Moves each entry towards the bit by a fixed fraction. Both outcomes are
  // computed and one is selected, so that no branch depends on the bit.
  void update(std::uint32_t bit) const {
    *order0 = toward(*order0, bit, 2);
    *order1 = toward(*order1, bit, 4);
    knot[0] = toward(knot[0], bit, 6);
    knot[1] = toward(knot[1], bit, 6);
  }

  static std::uint16_t toward(std::uint32_t value, std::uint32_t bit, int shift) {
    const std::uint32_t up = value + ((certainty - value) >> shift);
    const std::uint32_t down = value - (value >> shift);
    return static_cast<std::uint16_t>(bit ? up : down);
  }
};

inline std::uint32_t split(std::uint32_t low, std::uint32_t high, std::uint32_t p) {
  return low + static_cast<std::uint32_t>((static_cast<std::uint64_t>(high - low) * p) >> 18);
}

// The byte context: c1 the byte coded just before, c2 the one before that,
// run the count of repeated context bytes.
struct byte_context {
  std::uint32_t c1 = 0, c2 = 0, run = 0;

  std::uint32_t next_run_flag() {
    run = (c1 == c2) ? run + 1 : 0;
    return run > 2 ? 1 : 0;
  }
  void push(std::uint32_t byte) {
    c2 = c1;
    c1 = byte;
  }
};

struct encoder_registers {
  std::uint32_t low = 0;
  std::uint32_t high = 0xFFFFFFFFu;
  std::uint8_t *out;
  std::int64_t position = 0;
};

// Codes one byte. In the checked form every output byte is tested against
// the capacity; the unchecked form is used only while at least
// mix_coder_max_bytes_per_symbol bytes of room remain.
template <bool checked>
bool encode_symbol(mix_coder_state &coder, encoder_registers &r, byte_context &ctx,
                   std::uint32_t byte, std::int64_t capacity) {
  const std::uint32_t run_flag = ctx.next_run_flag();
  std::uint32_t low = r.low, high = r.high;
  std::uint32_t node = 1;
  for (int i = 7; i >= 0; --i) {
    const std::uint32_t bit = (byte >> i) & 1;
    const bit_model model(coder, node, ctx.c1, ctx.c2, run_flag);
    const std::uint32_t xmid = split(low, high, model.p);
    high = bit ? xmid : high;
    low = bit ? low : xmid + 1;
    while ((low ^ high) < (1u << 24)) {
      if (checked && r.position >= capacity) return false;
      r.out[r.position++] = static_cast<std::uint8_t>(low >> 24);
      low <<= 8;
      high = (high << 8) | 0xFF;
    }
    model.update(bit);
    node = 2 * node + bit;
  }
  r.low = low;
  r.high = high;
  ctx.push(byte);
  return true;
}

}  // namespace

std::int64_t mix_coder_encode(mix_coder_state &coder, const std::uint8_t *input, std::int64_t n,
                              std::uint8_t *output, std::int64_t capacity) {
  coder.output = output;
  coder.output_position = 0;
  init_tables(coder);
  encoder_registers r;
  r.out = output;
  byte_context ctx;
  std::int64_t i = 0;
  while (i < n && capacity - r.position >= mix_coder_max_bytes_per_symbol) {
    encode_symbol<false>(coder, r, ctx, input[i++], capacity);
  }
  while (i < n) {
    if (!encode_symbol<true>(coder, r, ctx, input[i++], capacity)) return -1;
  }
  // Flush: the four bytes of low, most significant first.
  if (capacity - r.position < mix_coder_flush_bytes) return -1;
  for (int shift = 24; shift >= 0; shift -= 8) {
    r.out[r.position++] = static_cast<std::uint8_t>(r.low >> shift);
  }
  coder.output_position = static_cast<std::int32_t>(r.position);
  return r.position;
}

void mix_coder_decode(mix_coder_state &coder, const std::uint8_t *input, std::int32_t input_size,
                      std::uint8_t *output, std::int64_t n) {
  coder.input = input;
  coder.input_size = input_size;
  coder.input_position = 0;
  init_tables(coder);
  const std::int64_t available = std::max<std::int32_t>(input_size, 0);
  // position counts every read, also those past the end; a missing byte
  // reads as -1, so each one subtracts 1 from the shifted value.
  std::int64_t position = 0;
  auto next = [&]() -> std::uint32_t {
    const std::uint32_t byte = position < available ? std::uint32_t{input[position]} : 0xFFFFFFFFu;
    ++position;
    return byte;
  };
  std::uint32_t low = 0, high = 0xFFFFFFFFu, code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) + next();
  byte_context ctx;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::uint32_t run_flag = ctx.next_run_flag();
    std::uint32_t node = 1;
    for (int i = 0; i < 8; ++i) {
      const bit_model model(coder, node, ctx.c1, ctx.c2, run_flag);
      const std::uint32_t xmid = split(low, high, model.p);
      const std::uint32_t bit = code <= xmid ? 1 : 0;
      high = bit ? xmid : high;
      low = bit ? low : xmid + 1;
      while ((low ^ high) < (1u << 24)) {
        low <<= 8;
        high = (high << 8) | 0xFF;
        code = (code << 8) + next();
      }
      model.update(bit);
      node = 2 * node + bit;
    }
    const std::uint32_t byte = node - 256;
    output[j] = static_cast<std::uint8_t>(byte);
    ctx.push(byte);
  }
  coder.input_position = static_cast<std::int32_t>(std::min<std::int64_t>(position, INT32_MAX));
}

}  // namespace codec
