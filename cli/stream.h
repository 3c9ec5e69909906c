// One stream of the trelvo command: the compressed file container and the
// encode, decode, test and recover loops.
#pragma once

#include <cstdint>
#include <cstdio>

// What a stream does.
enum stream_mode : int32_t {
    MODE_DECODE = 0,
    MODE_ENCODE = 1,
    MODE_TEST = 2,     // decode and discard
    MODE_RECOVER = 3,  // decode, report bad blocks and write them anyway
};

// The container: the magic and the block size, then records of encoded size,
// original size and encoded block, to the end of the file. All integers are
// 32-bit little-endian.
constexpr unsigned char tvo_file_magic[5] = {'T', 'V', 'O', 'v', '1'};
constexpr size_t tvo_file_header_size = 9;
constexpr size_t block_record_header_size = 8;

// Block sizes a state accepts and a container may record.
constexpr uint32_t stream_min_block_size = 66560;
constexpr uint32_t stream_max_block_size = 535822336;

// Largest number of workers a stream runs, and the message that refuses a
// count outside 0 to 64.
constexpr int32_t stream_max_workers = 64;
constexpr char stream_workers_refusal[] = "Number of workers must be between 0 and 64.\n";

// The message that refuses to write compressed data to a terminal (encode)
// or to read it from one (the other modes).
constexpr char stream_terminal_refusal[] = "Refusing to read/write binary data from/to the terminal.\n";

// Turns the input into the output in the given mode and returns 0 or 1.
// output is nullptr in MODE_TEST. block_size is the block size to use and
// record when encoding; the other modes take it from the container. workers
// of 0 or 1 code one block at a time, 2 to 64 code that many at once; any other
// count is refused before anything is read or written. name is
// shown in front of the statistics printed when verbose is set, or nullptr.
// Read, write and container failures end the process (see files.h).
#if TRELVO_WORKERS
int process_stream(FILE* input, FILE* output, stream_mode mode, uint32_t block_size,
                   int32_t workers, bool verbose, const char* name);
#else
int process_stream(FILE* input, FILE* output, stream_mode mode, uint32_t block_size, bool verbose,
                   const char* name);
#endif
