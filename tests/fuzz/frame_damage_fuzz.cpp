// Fuzz target: a whole-buffer round trip with damage in between. The payload
// is compressed into a frame (blocks of the smallest size, so that inputs a
// little over 65 KiB make two records), the frame is damaged, and
// tvo_decompress_buffer must then either fail or give back the payload
// exactly. Whatever it returns, the bytes it reports as written are the
// payload's own.
//
// The frame counts its records but carries no checksum of that count: a
// lowered count is a shorter frame followed by bytes that are not part of it.
// A success after such damage must give exactly the records counted.
//
// Input: byte 0 holds the number of edits (bits 0-1) and whether the frame is
// cut short (bit 2); bytes 1-12 are three edits, each a position (24 bits,
// modulo the frame size) and a mask exclusive-or'ed into that byte (a zero
// mask flips the lowest bit); bytes 13-15 are the cut position (modulo the
// frame size); the rest is the payload.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_size_field.h"
#include "tvo.h"

namespace {

constexpr std::size_t header_size = 16;
constexpr std::size_t edit_size = 4;
constexpr std::uint8_t edit_count_bits = 0x03;
constexpr std::uint8_t flag_cut = 0x04;
constexpr std::uint64_t frame_header_size = 13;
constexpr std::uint64_t record_header_size = 8;

std::uint32_t load_u24(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}

using fuzz::load_u32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < header_size) return 0;
  const std::uint8_t *payload = data + header_size;
  const std::uint64_t payload_size = size - header_size;

  const std::uint64_t bound = tvo_compress_buffer_bound(TVO_MIN_BLOCK_SIZE, payload_size);
  std::vector<std::uint8_t> frame(bound);
  std::uint64_t frame_size = bound;
  if (tvo_compress_buffer(TVO_MIN_BLOCK_SIZE, payload, frame.data(), payload_size, &frame_size) !=
      TVO_NO_ERROR) {
    std::abort();
  }
  frame.resize(frame_size);

  // The payload bytes before each record, read off the undamaged frame.
  const std::uint32_t count = load_u32(frame.data() + 9);
  std::vector<std::uint64_t> bytes_before(1, 0);
  for (std::uint64_t at = frame_header_size; bytes_before.size() <= count;) {
    bytes_before.push_back(bytes_before.back() + load_u32(frame.data() + at + 4));
    at += record_header_size + load_u32(frame.data() + at);
  }
  if (bytes_before.back() != payload_size) std::abort();

  const int edits = data[0] & edit_count_bits;
  for (int e = 0; e < edits; ++e) {
    const std::uint8_t *edit = data + 1 + edit_size * static_cast<std::size_t>(e);
    const std::uint8_t mask = edit[3] != 0 ? edit[3] : 1;
    frame[load_u24(edit) % frame.size()] ^= mask;
  }
  if (data[0] & flag_cut) frame.resize(load_u24(data + 13) % frame.size());
  // A damaged block size may ask for a state beyond the fuzzer's memory
  // limit: one in the accepted range is folded into its first 64 KiB.
  if (frame.size() >= frame_header_size) fuzz::fold_block_size(frame.data() + 5);

  // One byte more room than the payload needs, so that an output size equal
  // to the capacity can only be one the call left untouched.
  const std::uint64_t capacity = payload_size + 1;
  std::vector<std::uint8_t> output(capacity);
  std::uint64_t output_size = capacity;
  const tvo_error code =
      tvo_decompress_buffer(frame.data(), output.data(), frame.size(), &output_size);

  if (code > 0 || code < TVO_ERR_BUFFER_TOO_SMALL || output_size > capacity) std::abort();
  if (code != TVO_NO_ERROR && output_size == capacity) return 0;
  if (output_size > payload_size || std::memcmp(output.data(), payload, output_size) != 0) {
    std::abort();
  }
  if (code == TVO_NO_ERROR) {
    std::uint64_t expected = payload_size;
    if (frame.size() >= frame_header_size) {
      const std::uint32_t damaged_count = load_u32(frame.data() + 9);
      if (damaged_count < count) expected = bytes_before[damaged_count];
    }
    if (output_size != expected) std::abort();
  }
  return 0;
}
