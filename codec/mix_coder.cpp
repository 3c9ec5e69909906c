// The context-mixing model and the binary range coder. Encoder and decoder
// run the same model step for step: code_bit holds the prediction, the
// interval split and the update of one bit, and the two directions differ
// only in how they learn the bit and what a shift of the interval does
// (write a byte, or read one).
//
// The loop is bound by the instructions it runs per bit, so the eight bits
// of a byte are unrolled, the bit's outcome is a branch with only that
// side's update on it, and the room and input-end checks are made once per
// run of bytes that cannot reach the end, with a checked form of the same
// code for the last bytes.
#include "mix_coder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

// The unchecked byte is machine code on x86-64 with the GNU dialect of
// inline assembly, except in the generic build, which keeps the portable
// form (and so checks it against the tuned builds byte for byte).
#if defined(__x86_64__) && defined(__BMI2__) && defined(__GNUC__) && defined(__OPTIMIZE__) && !defined(TRELVO_BASELINE)
#define MIX_MACHINE_CODE 1
#endif

#if defined(__GNUC__)
#define MIX_INLINE inline __attribute__((always_inline))
#define MIX_NOINLINE __attribute__((noinline))
#define MIX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define MIX_INLINE inline
#define MIX_NOINLINE
#define MIX_UNLIKELY(x) (x)
#endif

namespace codec {
namespace {

constexpr std::uint32_t certainty = 65535;

// How far each entry moves toward the bit: a right shift of the distance.
constexpr int order0_rate = 2;
constexpr int order1_rate = 4;
constexpr int knot_rate = 6;

// The two knots of one bit, K[k] and K[k + 1], are loaded, moved and stored
// as one 32-bit word, K[k] in the low half. Shifting the word moves low bits
// of the upper half into the lower one; the mask keeps only the bits each
// half's own shift leaves, and since each half moves by at most its distance
// to 0 or to 65535, no half carries or borrows into the other.
constexpr std::uint32_t knot_pair_mask = (certainty >> knot_rate) * 0x00010001u;

void init_tables(mix_coder_state &coder) {
  std::fill(std::begin(coder.order0_table), std::end(coder.order0_table), std::uint16_t{32768});
  std::fill(&coder.order1_table[0][0], &coder.order1_table[0][0] + 256 * 256, std::uint16_t{32768});
  for (auto &row : coder.secondary_table) {
    for (int j = 0; j < 16; ++j) row[j] = static_cast<std::uint16_t>(4096 * j);
    row[16] = 65535;
  }
}

// The tables one byte's bits read: every entry is then found from the tree
// node alone.
struct byte_rows {
  std::uint16_t *order0;           // by node
  std::uint16_t *order1;           // the row of c1, by node
  const std::uint16_t *order1_c2;  // the row of c2 (the same row when c2 equals c1)
  std::uint16_t (*knots)[secondary_knots];  // row 2 x node + run flag is knots[2 x node]
};

// The byte context, kept as the rows it selects: the order-1 row of c1, the
// byte coded just before, and of c2, the one before that; run counts the
// repeated context bytes (c1 equals c2 exactly when the two rows are one),
// held at 3 once the run flag is on, which is all that the flag needs.
struct byte_context {
  std::uint16_t *row1;
  std::uint16_t *row2;
  std::uint32_t run = 0;

  explicit byte_context(mix_coder_state &coder) : row1(coder.order1_table[0]), row2(coder.order1_table[0]) {}

  MIX_INLINE byte_rows next_rows(mix_coder_state &coder) {
    run = (row1 == row2) ? std::min(run + 1, 3u) : 0;
    const std::uint32_t run_flag = run == 3 ? 1 : 0;
    return {coder.order0_table, row1, row2, coder.secondary_table + run_flag};
  }
  MIX_INLINE void push(mix_coder_state &coder, std::uint32_t byte) {
    row2 = row1;
    row1 = coder.order1_table[byte];
  }
};

// One bit: predict, split the interval [low, high], learn the bit from
// take_bit(xmid) (which is true for a 1), narrow the interval, update the
// model on that bit's side only, and shift out the top bytes that low and
// high agree on.
template <typename T>
MIX_INLINE T reload(const T *p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }

template <bool checked, class Side, class TakeBit>
MIX_INLINE void code_bit(const byte_rows &rows, std::size_t &node, Side &side, TakeBit take_bit) {
  const std::uint64_t mix =
      7 * (std::uint64_t{rows.order0[node]} + rows.order1[node]) + 2 * std::uint64_t{rows.order1_c2[node]};
  const std::uint64_t k = mix >> 16;
  const std::int64_t f = static_cast<std::int64_t>((mix >> 4) & 0xFFF);
  std::uint16_t *const knot = &rows.knots[2 * node][k];  // K[k]; K[k + 1] follows it
  const std::int64_t k0 = knot[0];
  const std::int64_t k1 = knot[1];
  const std::int64_t s = k0 + ((f * (k1 - k0)) >> 12);
  const std::uint64_t p = static_cast<std::uint64_t>(3 * s) + (mix >> 4);
  const std::uint32_t xmid =
      side.low + static_cast<std::uint32_t>((std::uint64_t{side.high - side.low} * p) >> 18);
  std::uint32_t pair;
  if (take_bit(xmid)) {
    side.high = xmid;
    const std::uint32_t a = reload(rows.order0 + node), b = reload(rows.order1 + node);
    rows.order0[node] = static_cast<std::uint16_t>(a + ((certainty - a) >> order0_rate));
    rows.order1[node] = static_cast<std::uint16_t>(b + ((certainty - b) >> order1_rate));
    std::memcpy(&pair, knot, sizeof pair);
    pair += (~pair >> knot_rate) & knot_pair_mask;
    node = 2 * node + 1;
  } else {
    side.low = xmid + 1;
    const std::uint32_t a = reload(rows.order0 + node), b = reload(rows.order1 + node);
    rows.order0[node] = static_cast<std::uint16_t>(a - (a >> order0_rate));
    rows.order1[node] = static_cast<std::uint16_t>(b - (b >> order1_rate));
    std::memcpy(&pair, knot, sizeof pair);
    pair -= (pair >> knot_rate) & knot_pair_mask;
    node = 2 * node;
  }
  std::memcpy(knot, &pair, sizeof pair);
  while (MIX_UNLIKELY((side.low ^ side.high) < (1u << 24))) {
    side.template shift<checked>();
  }
}

// The encoder's registers. In the checked form a byte that finds no room is
// not written and marks the coding as failed.
struct encoder_side {
  std::uint32_t low = 0;
  std::uint32_t high = 0xFFFFFFFFu;
  std::uint8_t *out;
  std::uint8_t *end;
  bool failed = false;

  template <bool checked>
  MIX_INLINE void shift() {
    if (checked && out == end) {
      failed = true;
    } else {
      *out++ = static_cast<std::uint8_t>(low >> 24);
    }
    low <<= 8;
    high = (high << 8) | 0xFF;
  }
};

template <bool checked>
MIX_INLINE void encode_byte(mix_coder_state &coder, byte_context &ctx, encoder_side &side, std::uint32_t byte) {
  const byte_rows rows = ctx.next_rows(coder);
  std::size_t node = 1;
#pragma GCC unroll 8
  for (int i = 7; i >= 0; --i) {
    code_bit<checked>(rows, node, side, [byte, i](std::uint32_t) { return ((byte >> i) & 1) != 0; });
  }
  ctx.push(coder, byte);
}

// The decoder's registers. at is the next input byte; reads at the end of
// the input yield -1, so each one subtracts 1 from the shifted value, and
// are counted in missing. The unchecked form reads without looking at the
// end.
struct decoder_side {
  std::uint32_t low = 0;
  std::uint32_t high = 0xFFFFFFFFu;
  std::uint32_t code = 0;
  const std::uint8_t *at;
  const std::uint8_t *end;
  std::int64_t missing = 0;

  template <bool checked>
  MIX_INLINE std::uint32_t next() {
    if (checked && at == end) {
      ++missing;
      return 0xFFFFFFFFu;
    }
    return *at++;
  }
  template <bool checked>
  MIX_INLINE void shift() {
    low <<= 8;
    high = (high << 8) | 0xFF;
    code = (code << 8) + next<checked>();
  }
};

template <bool checked>
MIX_INLINE std::uint8_t decode_byte(mix_coder_state &coder, byte_context &ctx, decoder_side &side) {
  const byte_rows rows = ctx.next_rows(coder);
  std::size_t node = 1;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    code_bit<checked>(rows, node, side, [&side](std::uint32_t xmid) { return side.code <= xmid; });
  }
  const std::uint32_t byte = static_cast<std::uint32_t>(node - 256);
  ctx.push(coder, byte);
  return static_cast<std::uint8_t>(byte);
}

#ifdef MIX_MACHINE_CODE
// The unchecked byte in x86-64 machine code, for the builds tuned for the
// processor: the same steps as code_bit, with every value of the eight bits
// held in a register chosen by hand, which the compilers do not manage for
// this loop (they keep the row pointers and the interval on the stack). Only
// instructions of the base x86-64 set are used.
//
// MIX_PREDICT leaves xmid in D, the knot pair's index in E and the tree node
// in node; the caller's test jumps to the bit's one side, MIX_UPDATE(n)
// holds both sides and the check of the top bytes, which jumps to the
// bit's shift block, placed after the eight bits.
#define MIX_PREDICT                                                                     \
  "movzwl (%[o0],%q[node],2), %k[A]\n\t"                                                \
  "movzwl (%[r1],%q[node],2), %k[B]\n\t"                                                \
  "add %k[B], %k[A]\n\t"                                                                \
  "movzwl (%[r2],%q[node],2), %k[B]\n\t"                                                \
  "imul $7, %k[A], %k[A]\n\t"                                                           \
  "lea (%q[A],%q[B],2), %k[A]\n\t"                                                      \
  "shr $4, %k[A]\n\t"                                                                   \
  "shrx %k[twelve], %k[A], %k[B]\n\t"                                                   \
  "imul $34, %k[node], %k[E]\n\t"                                                       \
  "add %q[B], %q[E]\n\t"                                                                \
  "bzhi %k[twelve], %k[A], %k[B]\n\t"                                                   \
  "movzwl (%[kn],%q[E],2), %k[C]\n\t"                                                   \
  "movzwl 2(%[kn],%q[E],2), %k[D]\n\t"                                                  \
  "sub %k[C], %k[D]\n\t"                                                                \
  "imul %k[B], %k[D]\n\t"                                                               \
  "sar $12, %k[D]\n\t"                                                                  \
  "add %k[C], %k[D]\n\t"                                                                \
  "lea (%q[D],%q[D],2), %k[D]\n\t"                                                      \
  "add %k[A], %k[D]\n\t"                                                                \
  "mov %k[high], %k[A]\n\t"                                                             \
  "sub %k[low], %k[A]\n\t"                                                              \
  "imul %q[A], %q[D]\n\t"                                                               \
  "shr $18, %q[D]\n\t"                                                                  \
  "add %k[low], %k[D]\n\t"

#define MIX_UPDATE(n)                                                                   \
  "lea 1(%q[D]), %k[low]\n\t"                                                           \
  "movzwl (%[o0],%q[node],2), %k[A]\n\t"                                                \
  "lea 3(%q[A],%q[A],2), %k[B]\n\t"                                                     \
  "shr $2, %k[B]\n\t"                                                                   \
  "mov %w[B], (%[o0],%q[node],2)\n\t"                                                   \
  "movzwl (%[r1],%q[node],2), %k[A]\n\t"                                                \
  "mov %k[A], %k[B]\n\t"                                                                \
  "shr $4, %k[B]\n\t"                                                                   \
  "sub %k[B], %k[A]\n\t"                                                                \
  "mov %w[A], (%[r1],%q[node],2)\n\t"                                                   \
  "mov (%[kn],%q[E],2), %k[A]\n\t"                                                      \
  "mov %k[A], %k[B]\n\t"                                                                \
  "shr $6, %k[B]\n\t"                                                                   \
  "and $0x03FF03FF, %k[B]\n\t"                                                          \
  "sub %k[B], %k[A]\n\t"                                                                \
  "mov %k[A], (%[kn],%q[E],2)\n\t"                                                      \
  "add %q[node], %q[node]\n\t"                                                          \
  "jmp .Lmix_done" #n "_%=\n"                                                           \
  ".Lmix_one" #n "_%=:\n\t"                                                             \
  "mov %k[D], %k[high]\n\t"                                                             \
  "movzwl (%[o0],%q[node],2), %k[A]\n\t"                                                \
  "lea 65535(%q[A],%q[A],2), %k[B]\n\t"                                                 \
  "shr $2, %k[B]\n\t"                                                                   \
  "mov %w[B], (%[o0],%q[node],2)\n\t"                                                   \
  "movzwl (%[r1],%q[node],2), %k[A]\n\t"                                                \
  "lea 4095(%q[A]), %k[B]\n\t"                                                          \
  "shr $4, %k[A]\n\t"                                                                   \
  "sub %k[A], %k[B]\n\t"                                                                \
  "mov %w[B], (%[r1],%q[node],2)\n\t"                                                   \
  "mov (%[kn],%q[E],2), %k[A]\n\t"                                                      \
  "lea 0x03FF03FF(%q[A]), %k[B]\n\t"                                                    \
  "shr $6, %k[A]\n\t"                                                                   \
  "and $0x03FF03FF, %k[A]\n\t"                                                          \
  "sub %k[A], %k[B]\n\t"                                                                \
  "mov %k[B], (%[kn],%q[E],2)\n\t"                                                      \
  "lea 1(%q[node],%q[node]), %q[node]\n"                                                \
".Lmix_done" #n "_%=:\n\t"                                                            \
  "mov %k[low], %k[A]\n\t"                                                              \
  "xor %k[high], %k[A]\n\t"                                                             \
  "cmp $0xffffff, %k[A]\n\t"                                                            \
  "jbe .Lmix_shift" #n "_%=\n"                                                          \
  ".Lmix_back" #n "_%=:\n\t"

// The decoder's bit is 1 when code <= xmid.
#define MIX_DECODE_BIT(n) MIX_PREDICT "cmp %[code], %k[D]\n\t" "jae .Lmix_one" #n "_%=\n\t" MIX_UPDATE(n)

// The encoder's bit n of the byte, the most significant first.
#define MIX_ENCODE_BIT(n, mask) MIX_PREDICT "testb $" #mask ", %[byte]\n\t" "jnz .Lmix_one" #n "_%=\n\t" MIX_UPDATE(n)

#define MIX_SHIFT_INTERVAL                                                              \
  "shl $8, %k[low]\n\t"                                                                 \
  "shl $8, %k[high]\n\t"                                                                \
  "or $0xff, %k[high]\n\t"

#define MIX_SHIFT_CHECK(n)                                                              \
  "mov %k[low], %k[A]\n\t"                                                              \
  "xor %k[high], %k[A]\n\t"                                                             \
  "cmp $0xffffff, %k[A]\n\t"                                                            \
  "jbe .Lmix_shift" #n "_%=\n\t"                                                        \
  "jmp .Lmix_back" #n "_%=\n"

// The decoder reads the next input byte into code.
#define MIX_DECODE_SHIFT(n)                                                             \
  ".Lmix_shift" #n "_%=:\n\t"                                                           \
  MIX_SHIFT_INTERVAL                                                                    \
  "mov %[at], %q[A]\n\t"                                                                \
  "movzbl (%q[A]), %k[B]\n\t"                                                           \
  "add $1, %q[A]\n\t"                                                                   \
  "mov %q[A], %[at]\n\t"                                                                \
  "shll $8, %[code]\n\t"                                                                \
  "add %k[B], %[code]\n\t"                                                              \
  MIX_SHIFT_CHECK(n)

// The encoder writes the top byte of low.
#define MIX_ENCODE_SHIFT(n)                                                             \
  ".Lmix_shift" #n "_%=:\n\t"                                                           \
  "mov %[out], %q[A]\n\t"                                                               \
  "mov %k[low], %k[B]\n\t"                                                              \
  "shr $24, %k[B]\n\t"                                                                  \
  "mov %b[B], (%q[A])\n\t"                                                              \
  "add $1, %q[A]\n\t"                                                                   \
  "mov %q[A], %[out]\n\t"                                                               \
  MIX_SHIFT_INTERVAL                                                                    \
  MIX_SHIFT_CHECK(n)

#define MIX_REGISTERS(side)                                                             \
  [node] "=&r"(node), [low] "+r"(side.low), [high] "+r"(side.high), [A] "=&r"(A), [B] "=&r"(B), \
      [C] "=&r"(C), [D] "=&r"(D), [E] "=&r"(E)
#define MIX_TABLES(rows) \
  [o0] "r"(rows.order0), [r1] "r"(rows.order1), [r2] "r"(rows.order1_c2), [kn] "r"(rows.knots), \
      [twelve] "r"(12)

MIX_INLINE void encode_byte_fast(mix_coder_state &coder, byte_context &ctx, encoder_side &side, std::uint32_t byte) {
  const byte_rows rows = ctx.next_rows(coder);
  std::uint64_t node, A, B, C, D, E;
  __asm__(
      "mov $1, %k[node]\n\t"
      MIX_ENCODE_BIT(0, 128) MIX_ENCODE_BIT(1, 64) MIX_ENCODE_BIT(2, 32) MIX_ENCODE_BIT(3, 16)
      MIX_ENCODE_BIT(4, 8) MIX_ENCODE_BIT(5, 4) MIX_ENCODE_BIT(6, 2) MIX_ENCODE_BIT(7, 1)
      "jmp .Lmix_end_%=\n"
      MIX_ENCODE_SHIFT(0) MIX_ENCODE_SHIFT(1) MIX_ENCODE_SHIFT(2) MIX_ENCODE_SHIFT(3)
      MIX_ENCODE_SHIFT(4) MIX_ENCODE_SHIFT(5) MIX_ENCODE_SHIFT(6) MIX_ENCODE_SHIFT(7)
      ".Lmix_end_%=:\n\t"
      : MIX_REGISTERS(side), [out] "+m"(side.out)
      : MIX_TABLES(rows), [byte] "m"(byte)
      : "cc", "memory");
  ctx.push(coder, byte);
}

MIX_INLINE std::uint8_t decode_byte_fast(mix_coder_state &coder, byte_context &ctx, decoder_side &side) {
  const byte_rows rows = ctx.next_rows(coder);
  std::uint64_t node, A, B, C, D, E;
  __asm__(
      "mov $1, %k[node]\n\t"
      MIX_DECODE_BIT(0) MIX_DECODE_BIT(1) MIX_DECODE_BIT(2) MIX_DECODE_BIT(3)
      MIX_DECODE_BIT(4) MIX_DECODE_BIT(5) MIX_DECODE_BIT(6) MIX_DECODE_BIT(7)
      "jmp .Lmix_end_%=\n"
      MIX_DECODE_SHIFT(0) MIX_DECODE_SHIFT(1) MIX_DECODE_SHIFT(2) MIX_DECODE_SHIFT(3)
      MIX_DECODE_SHIFT(4) MIX_DECODE_SHIFT(5) MIX_DECODE_SHIFT(6) MIX_DECODE_SHIFT(7)
      ".Lmix_end_%=:\n\t"
      : MIX_REGISTERS(side), [code] "+m"(side.code), [at] "+m"(side.at)
      : MIX_TABLES(rows)
      : "cc", "memory");
  const std::uint32_t byte = static_cast<std::uint32_t>(node - 256);
  ctx.push(coder, byte);
  return static_cast<std::uint8_t>(byte);
}
#else
// Elsewhere the unchecked byte is the portable one.
MIX_INLINE void encode_byte_fast(mix_coder_state &coder, byte_context &ctx, encoder_side &side, std::uint32_t byte) {
  encode_byte<false>(coder, ctx, side, byte);
}
MIX_INLINE std::uint8_t decode_byte_fast(mix_coder_state &coder, byte_context &ctx, decoder_side &side) {
  return decode_byte<false>(coder, ctx, side);
}
#endif

// A run of bytes in one form, with the registers in locals for the whole
// run (kept apart from the setup and the tails, so that they stay in
// machine registers). The encoder's checked run ends early on a failure.
template <bool checked>
MIX_NOINLINE void encode_run(mix_coder_state &coder, byte_context &context, encoder_side &registers,
                             const std::uint8_t *input, const std::uint8_t *stop) {
  byte_context ctx = context;
  encoder_side side = registers;
  if (checked) {
    while (input != stop && !side.failed) encode_byte<true>(coder, ctx, side, *input++);
  } else {
    while (input != stop) encode_byte_fast(coder, ctx, side, *input++);
  }
  context = ctx;
  registers = side;
}

template <bool checked>
MIX_NOINLINE void decode_run(mix_coder_state &coder, byte_context &context, decoder_side &registers,
                             std::uint8_t *output, std::uint8_t *stop) {
  byte_context ctx = context;
  decoder_side side = registers;
  if (checked) {
    while (output != stop) *output++ = decode_byte<true>(coder, ctx, side);
  } else {
    while (output != stop) *output++ = decode_byte_fast(coder, ctx, side);
  }
  context = ctx;
  registers = side;
}

// Codes bytes 0 .. n in runs that cannot reach the end of the room or of the
// input (room() bytes of it left, at most mix_coder_max_bytes_per_symbol of
// them taken by a byte), each by run(first, last) in the unchecked form, and
// the bytes left after the last such run in the checked form.
template <class Room, class Run>
MIX_INLINE void code_in_runs(std::int64_t n, Room room, Run run) {
  std::int64_t i = 0;
  for (;;) {
    const std::int64_t safe = std::min(n - i, room() / mix_coder_max_bytes_per_symbol);
    if (safe <= 0) break;
    run(i, i + safe, std::false_type{});
    i += safe;
  }
  run(i, n, std::true_type{});
}

}  // namespace

std::int64_t mix_coder_encode(mix_coder_state &coder, const std::uint8_t *input, std::int64_t n,
                              std::uint8_t *output, std::int64_t capacity) {
  coder.output = output;
  coder.output_position = 0;
  init_tables(coder);
  encoder_side side;
  side.out = output;
  side.end = output + std::max<std::int64_t>(capacity, 0);
  byte_context ctx(coder);
  code_in_runs(
      n, [&] { return side.end - side.out; },
      [&](std::int64_t first, std::int64_t last, auto checked) {
        encode_run<decltype(checked)::value>(coder, ctx, side, input + first, input + last);
      });
  if (side.failed) return -1;
  // Flush: the four bytes of low, most significant first.
  if (side.end - side.out < mix_coder_flush_bytes) return -1;
  for (int shift = 24; shift >= 0; shift -= 8) *side.out++ = static_cast<std::uint8_t>(side.low >> shift);
  const std::int64_t written = side.out - output;
  coder.output_position = static_cast<std::int32_t>(written);
  return written;
}

void mix_coder_decode(mix_coder_state &coder, const std::uint8_t *input, std::int32_t input_size,
                      std::uint8_t *output, std::int64_t n) {
  coder.input = input;
  coder.input_size = input_size;
  coder.input_position = 0;
  init_tables(coder);
  decoder_side side;
  side.at = input;
  side.end = input + std::max<std::int32_t>(input_size, 0);
  for (int i = 0; i < 4; ++i) side.code = (side.code << 8) + side.next<true>();
  byte_context ctx(coder);
  code_in_runs(
      n, [&] { return side.end - side.at; },
      [&](std::int64_t first, std::int64_t last, auto checked) {
        decode_run<decltype(checked)::value>(coder, ctx, side, output + first, output + last);
      });
  const std::int64_t position = (side.at - input) + side.missing;
  coder.input_position = static_cast<std::int32_t>(std::min<std::int64_t>(position, INT32_MAX));
}

}  // namespace codec
