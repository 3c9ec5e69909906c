// Whole-buffer compression into one self-describing frame, and back.
//
// A frame is a 13-byte header (the magic "TVOv1", the block size and the
// number of records, unsigned 32-bit little-endian) followed by that many
// records, each an encoded size and an original size (signed 32-bit) and the
// encoded block. Bytes after the last counted record do not belong to it.
//
// Each call owns one codec state and one work buffer of a block buffer's
// size for its duration, codes the blocks one after the other on the calling
// thread and releases both on every return.

#include "frame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "memory.h"
#include "mix_coder.h"
#include "tvo.h"

namespace {

constexpr std::uint8_t frame_magic[5] = {'T', 'V', 'O', 'v', '1'};
constexpr std::uint64_t frame_header_size = 13;
constexpr std::uint64_t record_header_size = 8;

constexpr std::uint64_t smallest_block_size = TVO_MIN_BLOCK_SIZE;
constexpr std::uint64_t largest_block_size = TVO_MAX_BLOCK_SIZE;

// Every encoded block begins with its checksum and its index: a record
// shorter than that holds no block at all.
constexpr std::uint64_t smallest_encoded_block = 8;

std::uint32_t load_u32(const std::uint8_t *p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store_u32(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The state and the work buffer of one call; the destructor releases both.
class frame_codec {
 public:
  frame_codec() = default;
  frame_codec(const frame_codec &) = delete;
  frame_codec &operator=(const frame_codec &) = delete;
  ~frame_codec() {
    codec::state_free(buffer_);
    if (state_ != nullptr) tvo_state_destroy(state_);
  }

  // Creates both for a block size; false when either cannot be made, the
  // block size outside the range a state accepts included.
  bool open(std::uint64_t block_size) {
    if (block_size < smallest_block_size || block_size > largest_block_size) return false;
    state_ = tvo_state_create(static_cast<std::int32_t>(block_size));
    if (state_ == nullptr) return false;
    buffer_size_ = tvo_block_buffer_size(block_size);
    buffer_ = static_cast<std::uint8_t *>(codec::state_alloc(buffer_size_, false));
    return buffer_ != nullptr;
  }

  tvo_state *state() const { return state_; }
  std::uint8_t *buffer() const { return buffer_; }
  std::uint64_t buffer_size() const { return buffer_size_; }

 private:
  tvo_state *state_ = nullptr;
  std::uint8_t *buffer_ = nullptr;
  std::uint64_t buffer_size_ = 0;
};

}  // namespace

namespace codec {

std::uint64_t frame_block_size(std::uint32_t block_size, std::uint64_t input_size) {
  std::uint64_t size = block_size;
  if (input_size < size) {
    // The block buffer size passes the largest block size for inputs a
    // little below it: such an input is still one block, of the largest size.
    size = tvo_block_buffer_size(input_size);
    if (size > largest_block_size && input_size <= largest_block_size) size = largest_block_size;
  }
  return size < smallest_block_size ? smallest_block_size : size;
}

}  // namespace codec

namespace {

// The largest encoded block that tvo_encode_block returns for a block of
// length bytes on a state of block_size: a block under 64 bytes is stored
// behind its 8-byte checksum and marker; any other is a header of at most 17
// bytes (9, and 4 for each stage size) and the coder's bytes, which the
// encoder keeps within its buffer's room or refuses.
std::uint64_t largest_encoded_block(std::uint64_t length, std::uint64_t block_size) {
  constexpr std::uint64_t stored_below = 64;
  constexpr std::uint64_t stored_header = 8;
  constexpr std::uint64_t largest_block_header = 17;
  if (length < stored_below) return length + stored_header;
  const std::uint64_t room = tvo_block_buffer_size(block_size);
  // length is at most the largest block size here, so nothing wraps.
  const std::uint64_t coded =
      largest_block_header + static_cast<std::uint64_t>(codec::mix_coder_bound(
                                 static_cast<std::int64_t>(length)));
  return coded < room ? coded : room;
}

}  // namespace

extern "C" std::uint64_t tvo_compress_buffer_bound(std::uint32_t block_size,
                                                   std::uint64_t input_size) {
  const std::uint64_t frame_block_size = codec::frame_block_size(block_size, input_size);
  if (frame_block_size > largest_block_size) return 0;
  const std::uint64_t full_blocks = input_size / frame_block_size;
  const std::uint64_t tail = input_size % frame_block_size;
  if (full_blocks + (tail != 0 ? 1 : 0) > UINT32_MAX) return 0;

  // At most 2^32 - 1 records of at most 8 + 546538615 bytes each: the sum
  // stays far below 2^64, and so does the input's block buffer size.
  std::uint64_t bound = frame_header_size +
                        full_blocks * (record_header_size +
                                       largest_encoded_block(frame_block_size, frame_block_size));
  if (tail != 0) bound += record_header_size + largest_encoded_block(tail, frame_block_size);
  const std::uint64_t room_asked = tvo_block_buffer_size(input_size);
  return bound > room_asked ? bound : room_asked;
}

extern "C" tvo_error tvo_compress_buffer(std::uint32_t block_size, const std::uint8_t *input,
                                         std::uint8_t *output, std::uint64_t input_size,
                                         std::uint64_t *output_size) {
  if (output_size == nullptr || (input == nullptr && input_size != 0) ||
      (output == nullptr && *output_size != 0)) {
    return TVO_ERR_SETUP;
  }

  const std::uint64_t frame_block_size = codec::frame_block_size(block_size, input_size);
  frame_codec work;
  if (!work.open(frame_block_size)) return TVO_ERR_SETUP;

  const std::uint64_t capacity = *output_size;
  *output_size = 0;

  const std::uint64_t block_count =
      input_size / frame_block_size + (input_size % frame_block_size != 0 ? 1 : 0);
  // The room asked for, n + n/50 + 32, wraps around only for inputs no
  // memory holds; such an input is refused like any other that does not fit.
  const std::uint64_t room_needed = tvo_block_buffer_size(input_size);
  if (capacity < frame_header_size || room_needed < input_size || capacity < room_needed ||
      block_count > UINT32_MAX) {
    return TVO_ERR_TOO_MUCH_DATA;
  }

  std::memcpy(output, frame_magic, sizeof frame_magic);
  store_u32(output + 5, static_cast<std::uint32_t>(frame_block_size));
  store_u32(output + 9, static_cast<std::uint32_t>(block_count));
  std::uint64_t written = frame_header_size;
  *output_size = written;

  std::uint8_t *const buffer = work.buffer();
  for (std::uint64_t block = 0; block < block_count; ++block) {
    const std::uint64_t start = block * frame_block_size;
    const std::uint64_t remaining = input_size - start;
    const std::uint64_t length = remaining < frame_block_size ? remaining : frame_block_size;

    std::memcpy(buffer, input + start, length);
    const std::int32_t encoded =
        tvo_encode_block(work.state(), buffer, static_cast<std::int32_t>(length));
    const tvo_error code = tvo_error_code(work.state());
    if (code != TVO_NO_ERROR) return code;
    // A block that the decoder would refuse must not reach the frame.
    if (encoded < static_cast<std::int32_t>(smallest_encoded_block) ||
        static_cast<std::uint64_t>(encoded) > work.buffer_size()) {
      return TVO_ERR_TOO_MUCH_DATA;
    }

    const std::uint64_t record_size = record_header_size + static_cast<std::uint64_t>(encoded);
    if (record_size > capacity - written) return TVO_ERR_TOO_MUCH_DATA;
    std::uint8_t *const record = output + written;
    store_u32(record, static_cast<std::uint32_t>(encoded));
    store_u32(record + 4, static_cast<std::uint32_t>(length));
    std::memcpy(record + record_header_size, buffer, static_cast<std::size_t>(encoded));
    written += record_size;
    *output_size = written;
  }
  return TVO_NO_ERROR;
}

extern "C" tvo_error tvo_decompress_buffer(const std::uint8_t *frame, std::uint8_t *output,
                                           std::uint64_t frame_size,
                                           std::uint64_t *output_size) {
  if (output_size == nullptr || (frame == nullptr && frame_size != 0) ||
      (output == nullptr && *output_size != 0)) {
    return TVO_ERR_SETUP;
  }
  if (frame_size < frame_header_size ||
      std::memcmp(frame, frame_magic, sizeof frame_magic) != 0) {
    return TVO_ERR_HEADER;
  }
  const std::uint32_t block_size = load_u32(frame + 5);
  const std::uint32_t block_count = load_u32(frame + 9);

  frame_codec work;
  if (!work.open(block_size)) return TVO_ERR_SETUP;

  const std::uint64_t capacity = *output_size;
  *output_size = 0;

  // Every size below is unsigned 64-bit, or a signed 32-bit field already
  // known to be non-negative, so no sum or difference can wrap.
  const std::uint64_t size_limit = work.buffer_size();
  std::uint8_t *const buffer = work.buffer();
  const std::uint8_t *record = frame + frame_header_size;
  std::uint64_t remaining = frame_size - frame_header_size;
  std::uint64_t written = 0;

  for (std::uint32_t block = 0; block < block_count; ++block) {
    if (remaining < record_header_size) return TVO_ERR_HEADER;
    const std::int32_t encoded = static_cast<std::int32_t>(load_u32(record));
    if (encoded < static_cast<std::int32_t>(smallest_encoded_block) ||
        static_cast<std::uint64_t>(encoded) > size_limit) {
      return TVO_ERR_HEADER;
    }
    const std::uint64_t encoded_size = static_cast<std::uint64_t>(encoded);
    if (remaining - record_header_size < encoded_size) return TVO_ERR_TRUNCATED;
    const std::int32_t original = static_cast<std::int32_t>(load_u32(record + 4));
    if (original < 0 || static_cast<std::uint64_t>(original) > size_limit) return TVO_ERR_HEADER;
    const std::uint64_t original_size = static_cast<std::uint64_t>(original);
    if (original_size > capacity - written) return TVO_ERR_TOO_MUCH_DATA;

    std::memcpy(buffer, record + record_header_size, encoded_size);
    const std::int32_t decoded = tvo_decode_block(work.state(), buffer, size_limit, encoded, original);
    const tvo_error code = tvo_error_code(work.state());
    if (code != TVO_NO_ERROR) return code;
    // The output takes original-size bytes of the buffer: a block of any
    // other length would leave it short or padded with stale bytes.
    if (decoded != original) return TVO_ERR_HEADER;

    if (original_size != 0) std::memcpy(output + written, buffer, original_size);
    written += original_size;
    *output_size = written;
    record += record_header_size + encoded_size;
    remaining -= record_header_size + encoded_size;
  }
  return TVO_NO_ERROR;
}
