// Encoding and decoding of one block in place, the caller's buffer and the
// state's swap buffer taking turns as source and destination of each step.
//
// Stored block (fewer than 64 input bytes): CRC-32C, index -1, the bytes.
// Coded block: CRC-32C, primary index, stage flags (2 LZP, 4 run-length),
// the LZP output length if flag 2, the run-length output length if flag 4,
// then the coder's bytes for the transformed data. All fields little-endian.
#include <algorithm>
#include <cstring>

#include "crc32c.h"
#include "lzp_stage.h"
#include "mix_coder.h"
#include "run_stage.h"
#include "state.h"
#include "suffix_sort.h"

namespace {

constexpr std::int32_t stored_below = 64;  // blocks shorter than this are stored
constexpr std::int32_t stored_header_size = 8;
constexpr std::int32_t stored_payload_max = 64;
constexpr std::int32_t stored_marker = -1;
constexpr std::int32_t base_header_size = 9;
constexpr std::uint8_t flag_lzp = 2;
constexpr std::uint8_t flag_run = 4;

std::uint32_t load_u32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::int32_t load_i32(const std::uint8_t *p) { return static_cast<std::int32_t>(load_u32(p)); }

void store_u32(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t header_size(std::uint8_t flags) {
  return base_header_size + ((flags & flag_lzp) ? 4 : 0) + ((flags & flag_run) ? 4 : 0);
}

std::int32_t fail(tvo_state *state, tvo_error code) {
  state->last_error = code;
  return -1;
}

}  // namespace

extern "C" {

int32_t tvo_encode_block(tvo_state *state, uint8_t *buffer, int32_t size) {
  if (size > state->block_size) return fail(state, TVO_ERR_TOO_MUCH_DATA);
  if (size < 0) return fail(state, TVO_ERR_INDEX_RANGE);
  const std::uint32_t crc = codec::crc32c(buffer, static_cast<std::size_t>(size));

  if (size < stored_below) {
    std::memmove(buffer + stored_header_size, buffer, static_cast<std::size_t>(size));
    store_u32(buffer, crc);
    store_u32(buffer + 4, static_cast<std::uint32_t>(stored_marker));
    state->last_error = TVO_NO_ERROR;
    return size + stored_header_size;
  }

  const std::int64_t capacity = static_cast<std::int64_t>(codec::block_buffer_size(
      static_cast<std::uint64_t>(state->block_size)));
  // current holds the data of the step; the other buffer receives its output.
  std::uint8_t *current = buffer;
  std::uint8_t *other = state->swap_buffer;
  std::int64_t length = size;
  std::uint8_t flags = 0;
  std::int64_t run_size = 0, lzp_size = 0;

  // The run-length output (at most size + 32 bytes) is kept only when it is
  // strictly shorter than the block.
  const std::int64_t run_length = codec::run_stage_encode(current, length, other);
  if (run_length < length) {
    std::swap(current, other);
    length = run_length;
    run_size = run_length;
    flags |= flag_run;
  }
  // The LZP stage succeeds only with output more than 8 bytes shorter.
  if (length >= codec::lzp_min_input) {
    const std::int64_t lzp_length = codec::lzp_stage_encode(current, length, other, state->lzp_table);
    if (lzp_length >= 0) {
      std::swap(current, other);
      length = lzp_length;
      lzp_size = lzp_length;
      flags |= flag_lzp;
    }
  }

  const sort_status primary_index =
      bwt_forward(current, other, state->work_array, static_cast<std::int32_t>(length), 0, nullptr);
  if (primary_index < 0) return fail(state, TVO_ERR_TRANSFORM);

  // The transform's input is no longer needed: the coder writes behind the
  // header in that buffer.
  const std::int32_t header = header_size(flags);
  const std::int64_t coded =
      codec::mix_coder_encode(*state->coder, other, length, current + header, capacity - header);
  if (coded < 0) return fail(state, TVO_ERR_TOO_MUCH_DATA);

  store_u32(current, crc);
  store_u32(current + 4, static_cast<std::uint32_t>(primary_index));
  current[8] = flags;
  std::int32_t at = base_header_size;
  if (flags & flag_lzp) {
    store_u32(current + at, static_cast<std::uint32_t>(lzp_size));
    at += 4;
  }
  if (flags & flag_run) store_u32(current + at, static_cast<std::uint32_t>(run_size));

  const std::int64_t encoded = header + coded;
  if (current != buffer) std::memcpy(buffer, current, static_cast<std::size_t>(encoded));
  state->last_error = TVO_NO_ERROR;
  return static_cast<std::int32_t>(encoded);
}

int32_t tvo_decode_block(tvo_state *state, uint8_t *buffer, uint64_t buffer_size,
                         int32_t encoded_size, int32_t original_size) {
  if (buffer_size <= stored_header_size || encoded_size < 0 ||
      buffer_size < static_cast<std::uint64_t>(encoded_size)) {
    return fail(state, TVO_ERR_BUFFER_TOO_SMALL);
  }
  const std::int64_t capacity = static_cast<std::int64_t>(codec::block_buffer_size(
      static_cast<std::uint64_t>(state->block_size)));
  if (encoded_size > capacity) return fail(state, TVO_ERR_HEADER);
  // A block too short for the fields it needs is malformed: its header
  // fields would be read from beyond it.
  if (encoded_size < stored_header_size) return fail(state, TVO_ERR_HEADER);

  const std::uint32_t crc = load_u32(buffer);
  const std::int32_t primary_index = load_i32(buffer + 4);

  if (primary_index == stored_marker) {
    const std::int32_t payload = encoded_size - stored_header_size;
    if (payload > stored_payload_max) return fail(state, TVO_ERR_HEADER);
    // The caller writes original_size bytes: a payload of any other length
    // would come out truncated or padded.
    if (payload != original_size) return fail(state, TVO_ERR_HEADER);
    std::memmove(buffer, buffer + stored_header_size, static_cast<std::size_t>(payload));
    if (codec::crc32c(buffer, static_cast<std::size_t>(payload)) != crc) {
      return fail(state, TVO_ERR_CHECKSUM);
    }
    state->last_error = TVO_NO_ERROR;
    return payload;
  }

  if (encoded_size < base_header_size) return fail(state, TVO_ERR_HEADER);
  const std::uint8_t flags = buffer[8];
  const std::int32_t header = header_size(flags);
  if (buffer_size < static_cast<std::uint64_t>(header)) return fail(state, TVO_ERR_BUFFER_TOO_SMALL);
  if (encoded_size < header) return fail(state, TVO_ERR_HEADER);

  std::int64_t lzp_size = -1, run_size = -1;
  std::int32_t at = base_header_size;
  if (flags & flag_lzp) {
    lzp_size = load_i32(buffer + at);
    at += 4;
    if (lzp_size < 0 || lzp_size > capacity) return fail(state, TVO_ERR_HEADER);
  }
  if (flags & flag_run) {
    run_size = load_i32(buffer + at);
    if (run_size < 0 || run_size > capacity) return fail(state, TVO_ERR_HEADER);
  }
  if (original_size < 0 || original_size > capacity) return fail(state, TVO_ERR_HEADER);
  const std::int64_t largest = std::max<std::int64_t>({lzp_size, run_size, original_size});
  if (buffer_size < static_cast<std::uint64_t>(largest)) return fail(state, TVO_ERR_BUFFER_TOO_SMALL);

  // m: the length that went through the transform.
  const std::int64_t m = (flags & flag_lzp) ? lzp_size : (flags & flag_run) ? run_size : original_size;
  std::uint8_t *const swap = state->swap_buffer;
  codec::mix_coder_decode(*state->coder, buffer + header, encoded_size - header, swap, m);

  if (m < primary_index) return fail(state, TVO_ERR_HEADER);

  // The inverse reads only successor entries 0 .. m, each of which must hold
  // a value in 0 .. m even for damaged input: clear them, and the output.
  std::memset(state->work_array, 0, static_cast<std::size_t>(m + 1) * sizeof(std::int32_t));
  std::memset(buffer, 0, static_cast<std::size_t>(m));
  const std::int32_t inverse =
      bwt_inverse_sampled(swap, buffer, reinterpret_cast<std::uint32_t *>(state->work_array),
                          static_cast<std::int32_t>(m), nullptr, static_cast<std::int32_t>(m),
                          &primary_index);
  // Tables the inverse could not obtain say nothing about the data: that
  // failure keeps a code of its own, apart from a transform that fails.
  if (inverse == SORT_ERR_MEMORY) return fail(state, TVO_ERR_SETUP);
  if (inverse != 0) return fail(state, TVO_ERR_TRANSFORM);

  std::uint8_t *current = buffer;
  std::int64_t length = m;
  if (flags & flag_lzp) {
    const std::int64_t lzp_length = codec::lzp_stage_decode(buffer, m, swap, capacity, state->lzp_table);
    if (lzp_length < 0) return fail(state, TVO_ERR_CHECKSUM);
    if (buffer_size < static_cast<std::uint64_t>(lzp_length)) return fail(state, TVO_ERR_BUFFER_TOO_SMALL);
    current = swap;
    length = lzp_length;
  }
  if (flags & flag_run) {
    std::uint8_t *const target = current == buffer ? swap : buffer;
    if (codec::run_stage_decode(current, target, original_size, static_cast<std::int32_t>(length)) != 0) {
      return fail(state, TVO_ERR_CHECKSUM);
    }
    if (original_size > state->block_size) return fail(state, TVO_ERR_HEADER);
    current = target;
    length = original_size;
  } else {
    if (length < 0 || length > state->block_size) return fail(state, TVO_ERR_HEADER);
    // The caller writes original_size bytes: a different length would come
    // out truncated or padded.
    if (length != original_size) return fail(state, TVO_ERR_HEADER);
  }

  if (current != buffer) std::memcpy(buffer, current, static_cast<std::size_t>(length));
  if (codec::crc32c(buffer, static_cast<std::size_t>(length)) != crc) return fail(state, TVO_ERR_CHECKSUM);
  state->last_error = TVO_NO_ERROR;
  return static_cast<std::int32_t>(length);
}

int32_t tvo_decode_fits_in_place(const uint8_t *block, uint64_t size, int32_t original_size) {
  if (size <= stored_header_size) return -1;
  if (load_i32(block + 4) == stored_marker) return 1;
  const std::uint8_t flags = block[8];
  if (size < static_cast<std::uint64_t>(header_size(flags))) return -1;
  std::int32_t at = base_header_size;
  int32_t fits = 1;
  if (flags & flag_lzp) {
    if (original_size < std::max<std::int32_t>(load_i32(block + at), 0)) fits = 0;
    at += 4;
  }
  if ((flags & flag_run) && original_size < std::max<std::int32_t>(load_i32(block + at), 0)) fits = 0;
  return fits;
}

}  // extern "C"
