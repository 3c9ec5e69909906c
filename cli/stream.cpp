// Stream processing: the container header, the record reader, and the block
// loops for one worker and, in the build with the workers feature, for 2 to
// 64 workers that code a batch of blocks at once.
#include "stream.h"

#include "files.h"
#include "tvo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct stream_statistics {
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
};

void put_le32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t get_le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void write_bytes(FILE* output, const void* data, size_t count) {
    if (count != 0 && std::fwrite(data, 1, count, output) != count) {
        write_failure();
    }
}

void write_record(FILE* output, const unsigned char* block, int32_t encoded_size,
                  int32_t original_size) {
    unsigned char header[block_record_header_size];
    put_le32(header, static_cast<uint32_t>(encoded_size));
    put_le32(header + 4, static_cast<uint32_t>(original_size));
    write_bytes(output, header, sizeof header);
    write_bytes(output, block, static_cast<size_t>(encoded_size));
}

// Reads up to count bytes; a read error ends the process.
size_t read_bytes(FILE* input, void* data, size_t count) {
    const size_t got = std::fread(data, 1, count, input);
    if (got < count && std::ferror(input)) {
        read_failure();
    }
    return got;
}

// Reads a 4-byte field; a field cut short ends the process.
uint32_t read_field(FILE* input) {
    unsigned char bytes[4];
    if (read_bytes(input, bytes, sizeof bytes) < sizeof bytes) {
        corrupt_input();
    }
    return get_le32(bytes);
}

enum class record_status { read, absent, inconsistent, cut, next_stream, bad_signature };

// Where a record would begin, the command may find the header of another
// stream: `trelvo -B -c` writes one stream per operand back to back, and
// `cat` joins files the same way. Its first four bytes read as an encoded
// size of 1985959508, beyond the block buffer of the largest block size, so
// no record can begin with them and a file that decoded before keeps its
// meaning.
bool starts_stream_header(const unsigned char* fields) {
    return std::memcmp(fields, tvo_file_magic, sizeof tvo_file_magic - 1) == 0;
}

// Reads one record into buffer. absent: the input ended where a record would
// begin. inconsistent: a size is negative or larger than the buffer. cut: the
// record (or a following stream's header) is cut short by the end of the
// input, or its encoded block is empty. next_stream: the header of another
// stream stood there, whose block size field is now in next_block_size;
// bad_signature: what stood there began like a header but was none.
// buffer_size is the block buffer size of the stream's block size.
// In recover mode the bytes of the buffer that a bad block may be written out
// with and that the record did not fill are cleared, so that what recover
// mode writes depends on the record alone, not on what the buffer held
// before.
record_status read_record(FILE* input, stream_mode mode, unsigned char* buffer, uint64_t buffer_size,
                          int32_t& encoded_size, int32_t& original_size, uint32_t& next_block_size,
                          stream_statistics& statistics) {
    unsigned char fields[block_record_header_size];
    const size_t got = read_bytes(input, fields, sizeof fields);
    if (got == 0) {
        return record_status::absent;
    }
    if (got < sizeof fields) {
        return record_status::cut;
    }
    if (starts_stream_header(fields)) {
        if (fields[sizeof tvo_file_magic - 1] != tvo_file_magic[sizeof tvo_file_magic - 1]) {
            return record_status::bad_signature;
        }
        // The magic and three bytes of the block size are read; one remains.
        unsigned char last;
        if (read_bytes(input, &last, 1) != 1) {
            return record_status::cut;
        }
        unsigned char size_field[4];
        std::memcpy(size_field, fields + sizeof tvo_file_magic, sizeof fields - sizeof tvo_file_magic);
        size_field[3] = last;
        next_block_size = get_le32(size_field);
        statistics.compressed += tvo_file_header_size;
        return record_status::next_stream;
    }
    const uint32_t encoded_field = get_le32(fields);
    const uint32_t original_field = get_le32(fields + 4);
    encoded_size = static_cast<int32_t>(encoded_field);
    original_size = static_cast<int32_t>(original_field);
    if (encoded_size < 0 || original_size < 0 || static_cast<uint64_t>(encoded_size) > buffer_size ||
        static_cast<uint64_t>(original_size) > buffer_size) {
        return record_status::inconsistent;
    }
    const size_t count = static_cast<size_t>(encoded_size);
    if (read_bytes(input, buffer, count) != count || count == 0) {
        return record_status::cut;
    }
    if (mode == MODE_RECOVER && original_size > encoded_size) {
        std::memset(buffer + count, 0, static_cast<size_t>(original_size - encoded_size));
    }
    statistics.compressed += count + block_record_header_size;
    statistics.uncompressed += static_cast<uint64_t>(original_size);
    return record_status::read;
}

// A block that failed because memory ran out says nothing about its data, so
// it is never written as an invalid block: the stream ends in every mode.
bool lacks_memory(const tvo_state* state) {
    if (tvo_error_code(state) != TVO_ERR_SETUP) {
        return false;
    }
    std::fputs("Failed to allocate memory.\n", stderr);
    return true;
}

void print_statistics(stream_mode mode, const stream_statistics& s, const char* name) {
    if (name != nullptr) {
        std::fprintf(stderr, " %s:", name);
    }
    // An empty stream has no ratio; it is shown as 0.
    const double uncompressed = static_cast<double>(s.uncompressed);
    const double compressed = static_cast<double>(s.compressed);
    const double percent = s.uncompressed != 0 ? compressed * 100.0 / uncompressed : 0.0;
    const double bits_per_byte = s.uncompressed != 0 ? compressed * 8.0 / uncompressed : 0.0;
    const auto u = static_cast<unsigned long long>(s.uncompressed);
    const auto c = static_cast<unsigned long long>(s.compressed);
    if (mode == MODE_ENCODE) {
        std::fprintf(stderr, "\t%llu -> %llu bytes, %.2f%%, %.2f bpb\n", u, c, percent, bits_per_byte);
    } else if (mode == MODE_DECODE) {
        std::fprintf(stderr, "\t%llu -> %llu bytes, %.2f%%, %.2f bpb\n", c, u, percent, bits_per_byte);
    } else {
        std::fprintf(stderr, "\tOK, %llu -> %llu bytes, %.2f%%, %.2f bpb\n", c, u, percent,
                     bits_per_byte);
    }
}

// The states and block buffers of a stream, one pair per worker, made for
// one block size. Buffers are zeroed, so that whatever recover mode writes
// out of a bad block was written by someone.
struct stream_workspace {
    int32_t count = 0;
    uint32_t block_size = 0;
    uint64_t buffer_size = 0;
    tvo_state* states[stream_max_workers] = {};
    unsigned char* buffers[stream_max_workers] = {};

    ~stream_workspace() { release(); }

    void release() {
        for (int32_t i = 0; i < count; ++i) {
            if (states[i] != nullptr) {
                tvo_state_destroy(states[i]);
                states[i] = nullptr;
            }
            std::free(buffers[i]);
            buffers[i] = nullptr;
        }
        count = 0;
    }

    // State, then buffer, of worker 0, then of worker 1, and so on.
    bool allocate(int32_t workers, uint32_t size) {
        block_size = size;
        buffer_size = tvo_block_buffer_size(size);
        for (int32_t i = 0; i < workers; ++i) {
            count = i + 1;
            states[i] = tvo_state_create(static_cast<int32_t>(size));
            if (states[i] == nullptr) {
                std::fputs("Failed to create a block encoder state.\n", stderr);
                return false;
            }
            buffers[i] = static_cast<unsigned char*>(std::calloc(buffer_size, 1));
            if (buffers[i] == nullptr) {
                std::fputs("Failed to allocate memory.\n", stderr);
                return false;
            }
        }
        return true;
    }
};

// A block size read from a stream's header, checked. Returns false when the
// stream must end with status 1; in recover mode an invalid size gives way to
// the largest one.
bool accept_block_size(stream_mode mode, uint32_t& block_size) {
    if (block_size >= stream_min_block_size && block_size <= stream_max_block_size) {
        return true;
    }
    std::fputs("The input file is corrupted. Reason: Invalid block size in the header.\n", stderr);
    if (mode != MODE_RECOVER) {
        return false;
    }
    std::fputs("Recovery mode: Proceeding.\n", stderr);
    block_size = stream_max_block_size;
    return true;
}

// Goes on with the stream whose header read_record found, decoding it as if
// it were the first: its block size is checked the same way, and a state
// made for another block size would accept other blocks, so the states and
// buffers are made anew for it unless the size is the same. The workers of
// the stream before are all idle here. Returns false when the run must end
// with status 1.
bool begin_next_stream(stream_mode mode, uint32_t block_size, stream_workspace& w) {
    if (!accept_block_size(mode, block_size)) {
        return false;
    }
    if (block_size == w.block_size) {
        return true;
    }
    const int32_t workers = w.count;
    w.release();
    return w.allocate(workers, block_size);
}

// The message of a record that ends the stream without being decoded:
// inconsistent sizes, or a following header with the wrong magic.
void report_refused_record(record_status status) {
    std::fputs(status == record_status::bad_signature ? "Invalid signature.\n"
                                                       : "Failed to decode a block: Inconsistent headers.\n",
               stderr);
}

// One block at a time. Returns 0 or 1.
int run_one_worker(FILE* input, FILE* output, stream_mode mode, stream_workspace& w,
                   stream_statistics& statistics) {
    if (mode == MODE_ENCODE) {
        tvo_state* state = w.states[0];
        unsigned char* buffer = w.buffers[0];
        while (!std::feof(input)) {
            const size_t got = read_bytes(input, buffer, w.block_size);
            statistics.uncompressed += got;
            if (got == 0) {
                break;
            }
            const int32_t encoded = tvo_encode_block(state, buffer, static_cast<int32_t>(got));
            if (encoded < 0) {
                std::fprintf(stderr, "Failed to encode a block: %s\n", tvo_error_text(state));
                return 1;
            }
            write_record(output, buffer, encoded, static_cast<int32_t>(got));
            statistics.compressed += static_cast<uint64_t>(encoded) + block_record_header_size;
        }
        std::fflush(output);
        return 0;
    }

    while (!std::feof(input)) {
        int32_t encoded_size;
        int32_t original_size;
        uint32_t next_block_size;
        const record_status status = read_record(input, mode, w.buffers[0], w.buffer_size, encoded_size,
                                                 original_size, next_block_size, statistics);
        if (status == record_status::absent) {
            continue;
        }
        if (status == record_status::cut) {
            corrupt_input();
        }
        if (status == record_status::next_stream) {
            if (!begin_next_stream(mode, next_block_size, w)) {
                return 1;
            }
            continue;
        }
        if (status != record_status::read) {
            report_refused_record(status);
            return 1;
        }
        tvo_state* state = w.states[0];
        unsigned char* buffer = w.buffers[0];
        const int32_t decoded = tvo_decode_block(state, buffer, w.buffer_size, encoded_size, original_size);
        if (decoded < 0) {
            if (lacks_memory(state)) {
                return 1;
            }
            if (mode != MODE_RECOVER) {
                std::fprintf(stderr, "Failed to decode a block: %s\n", tvo_error_text(state));
                return 1;
            }
            std::fprintf(stderr, "Writing invalid block: %s\n", tvo_error_text(state));
            write_bytes(output, buffer, static_cast<size_t>(original_size));
        } else if (mode != MODE_TEST) {
            // The codec has checked the decoded length against the original
            // size; what it reports is what stands in the buffer.
            write_bytes(output, buffer, static_cast<size_t>(decoded));
        }
    }
    if (mode != MODE_TEST) {
        std::fflush(output);
    }
    return 0;
}

#if TRELVO_WORKERS
// Reports and writes a decoded batch of n blocks. Returns 0, or 1 when the
// stream must end: decode and test end at the first bad block without
// writing anything of the batch; recover mode reports every bad block and
// writes it all the same, in batch order, up to a block that lacked memory.
int finish_batch(FILE* output, stream_mode mode, const stream_workspace& w,
                 const int32_t* original_sizes, int32_t n) {
    if (mode == MODE_RECOVER) {
        for (int32_t i = 0; i < n; ++i) {
            if (tvo_error_code(w.states[i]) != TVO_NO_ERROR) {
                if (lacks_memory(w.states[i])) {
                    return 1;
                }
                std::fprintf(stderr, "Writing invalid block: %s\n", tvo_error_text(w.states[i]));
            }
            write_bytes(output, w.buffers[i], static_cast<size_t>(original_sizes[i]));
        }
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (tvo_error_code(w.states[i]) == TVO_NO_ERROR) {
            continue;
        }
        if (!lacks_memory(w.states[i])) {
            std::fprintf(stderr, "Failed to decode data: %s\n", tvo_error_text(w.states[i]));
        }
        return 1;
    }
    if (mode != MODE_TEST) {
        // A block that decoded without error holds exactly its original size.
        for (int32_t i = 0; i < n; ++i) {
            write_bytes(output, w.buffers[i], static_cast<size_t>(original_sizes[i]));
        }
    }
    return 0;
}

// Batches of up to w.count blocks coded at once. Returns 0 or 1.
int run_workers(FILE* input, FILE* output, stream_mode mode, stream_workspace& w,
                stream_statistics& statistics) {
    int32_t encoded_sizes[stream_max_workers];
    int32_t original_sizes[stream_max_workers];

    if (mode == MODE_ENCODE) {
        while (!std::feof(input)) {
            // A batch ends with a short read, so an input that is a whole
            // multiple of the block size ends with an empty block.
            int32_t n = 0;
            while (n < w.count) {
                const size_t got = read_bytes(input, w.buffers[n], w.block_size);
                statistics.uncompressed += got;
                encoded_sizes[n] = static_cast<int32_t>(got);
                original_sizes[n] = static_cast<int32_t>(got);
                ++n;
                if (got < w.block_size) {
                    break;
                }
            }
            tvo_encode_parallel(w.states, w.buffers, encoded_sizes, n);
            for (int32_t i = 0; i < n; ++i) {
                if (tvo_error_code(w.states[i]) != TVO_NO_ERROR || encoded_sizes[i] < 0) {
                    std::fprintf(stderr, "Failed to encode data: %s\n", tvo_error_text(w.states[i]));
                    return 1;
                }
            }
            for (int32_t i = 0; i < n; ++i) {
                write_record(output, w.buffers[i], encoded_sizes[i], original_sizes[i]);
                statistics.compressed +=
                    static_cast<uint64_t>(encoded_sizes[i]) + block_record_header_size;
            }
        }
        std::fflush(output);
        return 0;
    }

    uint64_t buffer_sizes[stream_max_workers];
    while (!std::feof(input)) {
        int32_t n = 0;
        record_status status = record_status::read;
        uint32_t next_block_size = 0;
        while (n < w.count) {
            status = read_record(input, mode, w.buffers[n], w.buffer_size, encoded_sizes[n],
                                 original_sizes[n], next_block_size, statistics);
            if (status != record_status::read) {
                break;
            }
            ++n;
        }
        // Decode and test drop the whole batch at a damaged record, and at a
        // record or a following stream's header cut short by the end of the
        // input (the file is cut either way); recover mode first saves the
        // blocks read before it, as it does with one worker, so that it
        // writes the same for every worker count. A following header read
        // in full, good or bad, ends the batch before it like the end of the
        // input does.
        const bool batch_saved = mode == MODE_RECOVER || (status != record_status::inconsistent &&
                                                          status != record_status::cut);
        if (n != 0 && batch_saved) {
            for (int32_t i = 0; i < n; ++i) {
                buffer_sizes[i] = w.buffer_size;
            }
            tvo_decode_parallel(w.states, w.buffers, buffer_sizes, encoded_sizes, original_sizes, n);
            if (finish_batch(output, mode, w, original_sizes, n) != 0) {
                return 1;
            }
        }
        if (status == record_status::cut) {
            corrupt_input();
        }
        if (status == record_status::next_stream) {
            if (!begin_next_stream(mode, next_block_size, w)) {
                return 1;
            }
        } else if (status == record_status::inconsistent || status == record_status::bad_signature) {
            report_refused_record(status);
            return 1;
        }
    }
    if (mode != MODE_TEST) {
        std::fflush(output);
    }
    return 0;
}
#endif

// Writes or reads and checks the container header. Returns false when the
// stream must end with status 1; block_size becomes the block size to use.
bool start_stream(FILE* input, FILE* output, stream_mode mode, uint32_t& block_size) {
    if (is_terminal(mode == MODE_ENCODE ? output : input)) {
        std::fputs(stream_terminal_refusal, stderr);
        return false;
    }
    errno = 0;
    if (mode == MODE_ENCODE) {
        unsigned char header[tvo_file_header_size];
        std::memcpy(header, tvo_file_magic, sizeof tvo_file_magic);
        put_le32(header + sizeof tvo_file_magic, block_size);
        write_bytes(output, header, sizeof header);
        return true;
    }
    unsigned char magic[sizeof tvo_file_magic];
    if (read_bytes(input, magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, tvo_file_magic, sizeof magic) != 0) {
        std::fputs("Invalid signature.\n", stderr);
        return false;
    }
    block_size = read_field(input);
    return accept_block_size(mode, block_size);
}

int run_stream(FILE* input, FILE* output, stream_mode mode, uint32_t block_size, int32_t workers,
               bool verbose, const char* name) {
    if (workers < 0 || workers > stream_max_workers) {
        std::fputs(stream_workers_refusal, stderr);
        return 1;
    }
    if (!start_stream(input, output, mode, block_size)) {
        return 1;
    }
    stream_statistics statistics;
    statistics.compressed = tvo_file_header_size;
    stream_workspace workspace;
    if (!workspace.allocate(workers < 2 ? 1 : workers, block_size)) {
        return 1;
    }
#if TRELVO_WORKERS
    const int status = workspace.count > 1
                           ? run_workers(input, output, mode, workspace, statistics)
                           : run_one_worker(input, output, mode, workspace, statistics);
#else
    const int status = run_one_worker(input, output, mode, workspace, statistics);
#endif
    if (status == 0 && verbose) {
        print_statistics(mode, statistics, name);
    }
    return status;
}

}  // namespace

#if TRELVO_WORKERS
int process_stream(FILE* input, FILE* output, stream_mode mode, uint32_t block_size,
                   int32_t workers, bool verbose, const char* name) {
    return run_stream(input, output, mode, block_size, workers, verbose, name);
}
#else
int process_stream(FILE* input, FILE* output, stream_mode mode, uint32_t block_size, bool verbose,
                   const char* name) {
    return run_stream(input, output, mode, block_size, 1, verbose, name);
}
#endif
