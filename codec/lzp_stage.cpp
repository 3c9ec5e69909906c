// LZP stage. Tokens follow the first four bytes; at the start of every token
// the table entry of the current context is the candidate and is then
// overwritten with the current position. With a candidate, 0xF2 escapes: 0xF2
// 0xFF is the literal 0xF2, 0xF2 followed by k bytes 0xFE and one byte f is a
// match of 40 + 254 k + f bytes copied from the candidate. Without a
// candidate every byte, 0xF2 too, is a literal.
#include "lzp_stage.h"

#include <algorithm>
#include <cstring>

namespace codec {
namespace {

constexpr std::uint8_t escape = 0xF2;
constexpr std::uint8_t literal_marker = 0xFF;
constexpr std::uint8_t length_continuation = 0xFE;
constexpr std::int64_t continuation_step = 254;
constexpr std::int64_t min_match = 40;
// The main phase stops this far before the end of the input, so that every
// comparison of four-byte words stays inside it.
constexpr std::int64_t main_phase_margin = 72;
// The output must stay below the input length minus this.
constexpr std::int64_t required_gain = 8;

inline std::uint32_t hash(std::uint32_t x) { return ((x >> 15) ^ (x >> 3) ^ x) & (lzp_table_size - 1); }

inline std::uint32_t word(const std::uint8_t *p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The context: four bytes read big-endian, the most recent in the low byte.
inline std::uint32_t context_at(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::int64_t lzp_stage_encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output,
                              std::int32_t *table) {
  if (n < lzp_min_input) return -1;
  std::fill(table, table + lzp_table_size, 0);
  const std::int64_t bound = n - required_gain;  // the output must stay below it
  const std::int64_t main_end = n - main_phase_margin;
  std::memcpy(output, input, 4);
  std::int64_t o = 4;
  std::uint32_t x = context_at(input);
  std::int64_t q = 4;
  // The furthest position a rejected match attempt reached: a candidate that
  // differs there cannot do better, and is turned down at once.
  std::int64_t furthest = 0;

  while (q < main_end && o < bound) {
    const std::uint32_t h = hash(x);
    const std::int64_t c = table[h];
    table[h] = static_cast<std::int32_t>(q);
    if (c > 0 && word(input + q + 36) == word(input + c + 36) && word(input + q) == word(input + c) &&
        (q >= furthest || word(input + furthest) == word(input + c + (furthest - q)))) {
      std::int64_t i = 4;
      while (q + i < main_end && word(input + q + i) == word(input + c + i)) i += 4;
      if (i >= min_match) {
        output[o++] = escape;
        for (int extension = 0; extension < 3 && input[q + i] == input[c + i]; ++extension) ++i;
        std::int64_t r = i - min_match;
        while (r > 253 && o < bound) {
          output[o++] = length_continuation;
          r -= continuation_step;
        }
        // Cut short only when the output has reached the bound already; the
        // stage fails then and this byte is never read.
        output[o++] = static_cast<std::uint8_t>(r);
        q += i;
        x = context_at(input + q - 4);
        continue;
      }
      furthest = std::max(furthest, q + i);
    }
    const std::uint8_t b = input[q];
    output[o++] = b;
    if (c > 0 && b == escape) output[o++] = literal_marker;
    x = (x << 8) | b;
    ++q;
  }

  // Tail: literals only; positions still enter the table, as the decoder
  // enters them.
  while (q < n && o < bound) {
    const std::uint32_t h = hash(x);
    const std::int32_t c = table[h];
    table[h] = static_cast<std::int32_t>(q);
    const std::uint8_t b = input[q];
    output[o++] = b;
    if (c > 0 && b == escape) output[o++] = literal_marker;
    x = (x << 8) | b;
    ++q;
  }
  // Input left over means the output reached the bound.
  if (o >= bound) return -1;
  return o;
}

std::int64_t lzp_stage_decode(const std::uint8_t *input, std::int64_t m, std::uint8_t *output,
                              std::int64_t limit, std::int32_t *table) {
  if (m < 4) return -1;
  std::fill(table, table + lzp_table_size, 0);
  const std::int64_t head = std::clamp<std::int64_t>(limit, 0, 4);
  if (head == 0) return 0;
  std::memcpy(output, input, static_cast<std::size_t>(head));
  std::int64_t o = head;
  if (m == 4 || o >= limit) return o;

  std::uint32_t x = context_at(input);
  std::int64_t p = 4;
  while (p < m && o < limit) {
    const std::uint32_t h = hash(x);
    std::int64_t c = table[h];
    table[h] = static_cast<std::int32_t>(o);
    const std::uint8_t b = input[p++];
    if (c <= 0 || b != escape) {
      output[o++] = b;
      x = (x << 8) | b;
      continue;
    }
    if (p == m) return -1;
    if (input[p] == literal_marker) {
      ++p;
      output[o++] = escape;
      x = (x << 8) | escape;
      continue;
    }
    // Length code: the sum stays in 64 bits, however many 0xFE bytes follow.
    std::int64_t length = min_match;
    for (;;) {
      const std::uint8_t f = input[p++];
      length += f;
      if (f != length_continuation) break;
      if (p == m) return -1;
    }
    const std::int64_t end = std::min(o + length, limit);
    // c < o always: the source starts before the bytes being produced. A
    // period shorter than eight bytes is copied byte by byte so that the copy
    // runs into its own output.
    if (o - c >= 8) {
      while (end - o >= 8) {
        std::memcpy(output + o, output + c, 8);
        o += 8;
        c += 8;
      }
    }
    while (o < end) output[o++] = output[c++];
    x = context_at(output + o - 4);
  }
  return o;
}

}  // namespace codec
