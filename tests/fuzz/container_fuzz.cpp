// Fuzz target: the command's stream reader (process_stream) on whole .tvo
// files, one stream or several back to back, in every decoding mode.
//
// The command's file routines end the process on a read error, a write error
// or a cut file; here they throw instead, so that one run may end that way
// and the next still starts. Each input is read with one worker and with
// several, and the runs must agree:
// - decode and test succeed or fail alike, whatever the worker count, and
//   successful decodes write the same bytes;
// - recover mode ends the same way and writes the same bytes for every
//   worker count;
// - a successful decode writes what recover mode writes, and test mode then
//   succeeds too.
//
// A header names its own block size, and a state for the largest one takes
// gigabytes. Every block size in a header that the reader will meet is
// therefore folded into the first 64 KiB above the smallest one; sizes out of
// range stay as they are in decode and test mode, to reach the refusal, and
// are folded into range in recover mode, which would otherwise go on with the
// largest block size.
//
// Input: byte 0 holds the worker count of the second run (bits 0-1, plus 2)
// and the mode (bits 2-3: decode, test, recover, decode); the rest is the
// file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_size_field.h"
#include "files.h"
#include "stream.h"

namespace {

// How a run of the reader ended.
enum class ending { success, failure, read_error, write_error, corrupt };

struct run_ended {
  ending how;
};

// Walks the file as the reader does: a header, then records, where a record
// that begins with the magic's first four bytes is the header of another
// stream. Stops where the reader would stop reading sizes.
void fold_headers(std::vector<std::uint8_t> &file, bool recovering) {
  const std::size_t magic = sizeof tvo_file_magic;
  if (file.size() < tvo_file_header_size || std::memcmp(file.data(), tvo_file_magic, magic) != 0) return;
  fuzz::fold_block_size(file.data() + magic, recovering);
  std::size_t at = tvo_file_header_size;
  while (at + block_record_header_size <= file.size()) {
    if (std::memcmp(file.data() + at, tvo_file_magic, magic - 1) == 0) {
      if (file[at + magic - 1] != tvo_file_magic[magic - 1] || at + tvo_file_header_size > file.size()) return;
      fuzz::fold_block_size(file.data() + at + magic, recovering);
      at += tvo_file_header_size;
      continue;
    }
    const std::uint64_t encoded = fuzz::load_u32(file.data() + at);
    at += block_record_header_size;
    if (encoded > file.size() - at) return;
    at += encoded;
  }
}

// The output of a run, kept as a length and a checksum rather than the bytes:
// recover mode may write far more than the file holds.
struct output_digest {
  std::uint64_t length = 0;
  std::uint64_t hash = 14695981039346656037ull;

  bool operator==(const output_digest &other) const = default;
};

ssize_t digest_write(void *cookie, const char *bytes, std::size_t count) {
  auto *digest = static_cast<output_digest *>(cookie);
  for (std::size_t i = 0; i < count; ++i) {
    digest->hash = (digest->hash ^ static_cast<std::uint8_t>(bytes[i])) * 1099511628211ull;
  }
  digest->length += count;
  return static_cast<ssize_t>(count);
}

struct outcome {
  ending how;
  output_digest output;
};

outcome read_stream(const std::vector<std::uint8_t> &file, stream_mode mode, std::int32_t workers) {
  outcome result{ending::failure, {}};
  std::FILE *input = fmemopen(const_cast<std::uint8_t *>(file.data()), file.size(), "rb");
  if (input == nullptr) std::abort();
  std::FILE *output = nullptr;
  if (mode != MODE_TEST) {
    output = fopencookie(&result.output, "wb", cookie_io_functions_t{nullptr, digest_write, nullptr, nullptr});
    if (output == nullptr) std::abort();
  }
  try {
    result.how = process_stream(input, output, mode, 0, workers, false, nullptr) == 0 ? ending::success
                                                                                       : ending::failure;
  } catch (const run_ended &ended) {
    result.how = ended.how;
  }
  if (output != nullptr) std::fclose(output);
  std::fclose(input);
  return result;
}

bool succeeded(const outcome &o) { return o.how == ending::success; }

}  // namespace

// The command's file routines as the reader calls them.
bool is_terminal(FILE *) { return false; }
void read_failure() { throw run_ended{ending::read_error}; }
void write_failure() { throw run_ended{ending::write_error}; }
void corrupt_input() { throw run_ended{ending::corrupt}; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The reader's messages would flood the fuzzer's log; its own output goes
  // through the stream it took at start-up, and sanitizer reports straight
  // to the descriptor.
  stderr = std::fopen("/dev/null", "w");
  return stderr == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t workers = 2 + (data[0] & 0x03);
  const stream_mode modes[] = {MODE_DECODE, MODE_TEST, MODE_RECOVER, MODE_DECODE};
  const stream_mode mode = modes[(data[0] >> 2) & 0x03];
  std::vector<std::uint8_t> file(data + 1, data + size);
  fold_headers(file, mode == MODE_RECOVER);

  const outcome one = read_stream(file, mode, 1);
  const outcome several = read_stream(file, mode, workers);
  if (mode == MODE_RECOVER) {
    if (one.how != several.how || !(one.output == several.output)) std::abort();
    return 0;
  }
  if (succeeded(one) != succeeded(several)) std::abort();
  if (mode == MODE_DECODE && succeeded(one)) {
    if (!(one.output == several.output)) std::abort();
    if (!succeeded(read_stream(file, MODE_TEST, 1))) std::abort();
    // Folding for recover mode changes nothing here: every header the
    // reader met held a block size in range.
    const outcome recovered = read_stream(file, MODE_RECOVER, 1);
    if (!succeeded(recovered) || !(recovered.output == one.output)) std::abort();
  }
  return 0;
}
