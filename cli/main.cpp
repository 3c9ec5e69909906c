// The trelvo command: options, modes, output names, single and batch runs.
#include "cmdline.h"
#include "files.h"
#include "stream.h"
#include "tvo.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t option_rm = 128;  // outside the letters: no short form
constexpr uint32_t mebibyte = 1048576;
constexpr char tvo_extension[] = ".tvo";
constexpr size_t tvo_extension_length = sizeof tvo_extension - 1;

constexpr const char* usage_lines[] = {
    "trelvo - better and stronger spiritual successor to vandle.\n",
    "Usage: trelvo [-e/-z/-d/-t/-c/-h/-V] [-b block_size] [-j jobs] files...\n",
    "Operations:\n",
    "  -e/-z, --encode   compress data (default)\n",
    "  -d, --decode      decompress data\n",
    "  -r, --recover     attempt at recovering corrupted data\n",
    "  -t, --test        verify validity of compressed data\n",
    "  -h, --help        display an usage overview\n",
    "  -f, --force       force overwriting output if it already exists\n",
    "      --rm          remove input files after successful (de)compression\n",
    "  -k, --keep        keep (don't delete) input files (default)\n",
    "  -v, --verbose     verbose mode (display more information)\n",
    "  -V, --version     display version information\n",
    "Extra flags:\n",
    "  -c, --stdout      force writing to standard output\n",
    "  -b N, --block=N   set block size in MiB {16}\n",
    "  -B, --batch       process all files specified as inputs\n",
#if TRELVO_WORKERS
    "  -j N, --jobs=N    set the amount of parallel threads\n",
#endif
};

struct settings {
    stream_mode mode = MODE_ENCODE;
    uint64_t block_size = 16 * mebibyte;
    int32_t workers = 0;
    bool verbose = false;
    bool force = false;
    bool to_stdout = false;
    bool batch = false;
    bool remove_inputs = false;
};

// Closes standard output once, at the end of the run. Returns the status.
int finish(int status) {
    const bool failed_before = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 || failed_before) {
        std::fprintf(stderr, "Error: Failed on fclose(stdout): %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

// A whole decimal number. Every character must be a digit; the empty text
// is 0. A value above limit is kept as limit + 1, so that a range check
// refuses it instead of seeing it wrapped into range.
bool parse_number(const char* text, uint64_t limit, uint64_t& value) {
    value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        if (value <= limit) {
            value = value * 10 + static_cast<uint64_t>(*p - '0');
        }
    }
    if (value > limit) {
        value = limit + 1;
    }
    return true;
}

// The input name followed by ".tvo", or nullptr when it cannot be allocated.
char* encoded_name(const char* input) {
    const size_t length = std::strlen(input);
    char* name = static_cast<char*>(std::malloc(length + tvo_extension_length + 1));
    if (name != nullptr) {
        std::memcpy(name, input, length);
        std::memcpy(name + length, tvo_extension, tvo_extension_length + 1);
    }
    return name;
}

bool has_tvo_extension(const char* input) {
    const size_t length = std::strlen(input);
    return length > tvo_extension_length &&
           std::memcmp(input + length - tvo_extension_length, tvo_extension, tvo_extension_length) == 0;
}

// The input name without ".tvo", or nullptr when it cannot be allocated.
char* decoded_name(const char* input) {
    const size_t length = std::strlen(input) - tvo_extension_length;
    char* name = static_cast<char*>(std::malloc(length + 1));
    if (name != nullptr) {
        std::memcpy(name, input, length);
        name[length] = '\0';
    }
    return name;
}

[[noreturn]] void out_of_memory() {
    std::fputs("Failed to allocate memory.\n", stderr);
    std::exit(1);
}

int run(const settings& s, FILE* input, FILE* output, const char* name) {
#if TRELVO_WORKERS
    return process_stream(input, output, s.mode, static_cast<uint32_t>(s.block_size), s.workers,
                          s.verbose, name);
#else
    return process_stream(input, output, s.mode, static_cast<uint32_t>(s.block_size), s.verbose, name);
#endif
}

// Inputs are removed only after a successful encode or decode of a named
// file into a named file.
bool removal_allowed(const settings& s, int status, const char* input_name, bool output_is_stdout) {
    return s.remove_inputs && status == 0 && (s.mode == MODE_ENCODE || s.mode == MODE_DECODE) &&
           input_name != nullptr && !output_is_stdout;
}

// Compressed data is never read from a terminal. The stream refuses it as
// well, but only once the output is open, and opening it has by then
// created a file or, with -f, replaced an existing one: decoding and
// recovering check the input here, before the output is opened.
bool refuse_terminal_input(const settings& s, FILE* input) {
    if (s.mode == MODE_ENCODE || !is_terminal(input)) {
        return false;
    }
    std::fputs(stream_terminal_refusal, stderr);
    return true;
}

int single_mode(const settings& s, int32_t count, char** operands) {
    if (count > 2) {
        std::fputs("Error: too many files specified.\n", stderr);
        return 1;
    }
    const char* input_name = count >= 1 ? operands[0] : nullptr;
    const char* output_name = nullptr;  // nullptr: standard output
    char* derived = nullptr;
    if (input_name != nullptr && s.mode != MODE_TEST) {
        if (count == 2) {
            output_name = operands[1];
        } else if (!s.to_stdout) {
            if (s.mode == MODE_ENCODE) {
                derived = encoded_name(input_name);
            } else {
                if (!has_tvo_extension(input_name)) {
                    std::fprintf(stderr, "Warning: file %s has an unknown extension, skipping.\n",
                                 input_name);
                    return 1;
                }
                derived = decoded_name(input_name);
            }
            if (derived == nullptr) {
                out_of_memory();
            }
            output_name = derived;
        }
    }

    FILE* input = open_input(input_name);
    FILE* output = nullptr;
    if (s.mode != MODE_TEST) {
        if (refuse_terminal_input(s, input)) {
            close_input(input);
            std::free(derived);
            return finish(1);
        }
        output = open_output(output_name, s.force, input);
    }
    std::free(derived);

    const bool output_is_stdout = output == stdout;
    const int status = run(s, input, output, input_name);
    close_input(input);
    close_output(output);
    const bool remove = removal_allowed(s, status, input_name, output_is_stdout);
    if (finish(0) != 0) {
        return 1;
    }
    if (remove) {
        remove_input(input_name, false);
    }
    return status;
}

int batch_mode(const settings& s, int32_t count, char** operands) {
    int batch_status = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* operand = operands[i];
        FILE* input = open_input(operand);
        if (s.mode == MODE_TEST) {
            batch_status |= run(s, input, nullptr, operand);
            close_input(input);
            continue;
        }
        char* derived = nullptr;
        if (!s.to_stdout) {
            if (s.mode == MODE_ENCODE) {
                derived = encoded_name(operand);
            } else if (has_tvo_extension(operand)) {
                derived = decoded_name(operand);
            } else {
                std::fprintf(stderr, "Warning: file %s has an unknown extension, skipping.\n", operand);
                close_input(input);
                continue;
            }
            if (derived == nullptr) {
                out_of_memory();
            }
        }
        if (refuse_terminal_input(s, input)) {
            close_input(input);
            std::free(derived);
            batch_status = 1;
            continue;
        }
        FILE* output = open_output(derived, s.force, input);
        const bool output_is_stdout = output == stdout;
        const int status = run(s, input, output, operand);
        close_input(input);
        close_output(output);
        std::free(derived);
        if (removal_allowed(s, status, operand, output_is_stdout)) {
            remove_input(operand, false);
        }
        batch_status |= status;
    }
    return finish(batch_status);
}

}  // namespace

int main(int argc, char** argv) {
    open_standard_descriptors();

    const cmdline_option table[] = {
        {'e', CMDLINE_NO_ARGUMENT, "encode"},
        {'z', CMDLINE_NO_ARGUMENT, "encode"},
        {'d', CMDLINE_NO_ARGUMENT, "decode"},
        {'t', CMDLINE_NO_ARGUMENT, "test"},
        {'c', CMDLINE_NO_ARGUMENT, "stdout"},
        {'f', CMDLINE_NO_ARGUMENT, "force"},
        {'r', CMDLINE_NO_ARGUMENT, "recover"},
        {'h', CMDLINE_NO_ARGUMENT, "help"},
        {option_rm, CMDLINE_NO_ARGUMENT, "rm"},
        {'k', CMDLINE_NO_ARGUMENT, "keep"},
        {'V', CMDLINE_NO_ARGUMENT, "version"},
        {'v', CMDLINE_NO_ARGUMENT, "verbose"},
        {'b', CMDLINE_REQUIRED, "block"},
        {'B', CMDLINE_NO_ARGUMENT, "batch"},
#if TRELVO_WORKERS
        {'j', CMDLINE_REQUIRED, "jobs"},
#endif
        {0, 0, nullptr},
    };

    cmdline_result* parsed = cmdline_parse(argc, argv, table, cmdline_make_style(1, true));
    if (parsed == nullptr) {
        std::fputs("trelvo: out of memory.\n", stderr);
        return 1;
    }
    if (parsed->error != nullptr) {
        std::fputs(parsed->error, stderr);
        std::fputs("Try 'trelvo --help' for more information.\n", stderr);
        cmdline_free(parsed);
        return 1;
    }

    settings s;
    for (int32_t i = 0; i < parsed->option_count; ++i) {
        const cmdline_given_option& option = parsed->options[i];
        switch (option.value) {
        case 'h':
            for (const char* line : usage_lines) {
                std::fputs(line, stdout);
            }
            cmdline_free(parsed);
            return finish(0);
        case 'V':
            std::printf("trelvo %s\n", tvo_version_string());
            cmdline_free(parsed);
            return finish(0);
        case 'e':
        case 'z':
            s.mode = MODE_ENCODE;
            break;
        case 'd':
            s.mode = MODE_DECODE;
            break;
        case 't':
            s.mode = MODE_TEST;
            break;
        case 'r':
            s.mode = MODE_RECOVER;
            break;
        case 'c':
            s.to_stdout = true;
            break;
        case 'f':
            s.force = true;
            break;
        case option_rm:
            s.remove_inputs = true;
            break;
        case 'k':
            break;
        case 'v':
            s.verbose = true;
            break;
        case 'B':
            s.batch = true;
            break;
        case 'b': {
            uint64_t mebibytes;
            if (!parse_number(option.argument, stream_max_block_size / mebibyte, mebibytes)) {
                std::fprintf(stderr, "trelvo: invalid block size: %s\n", option.argument);
                cmdline_free(parsed);
                return 1;
            }
            s.block_size = mebibytes * mebibyte;
            break;
        }
#if TRELVO_WORKERS
        case 'j': {
            uint64_t workers;
            if (!parse_number(option.argument, stream_max_workers, workers)) {
                std::fprintf(stderr, "trelvo: invalid amount of jobs: %s\n", option.argument);
                cmdline_free(parsed);
                return 1;
            }
            s.workers = static_cast<int32_t>(workers);
            break;
        }
#endif
        default:
            break;
        }
    }

    set_binary_mode(stdin);
    set_binary_mode(stdout);

    // The ranges are checked before any file is opened or created, so that a
    // refused command line leaves every file as it was.
    if (s.block_size < stream_min_block_size || s.block_size > stream_max_block_size) {
        std::fputs("Block size must be between 65 KiB and 511 MiB.\n", stderr);
        cmdline_free(parsed);
        return 1;
    }
#if TRELVO_WORKERS
    if (s.workers > stream_max_workers) {
        std::fputs(stream_workers_refusal, stderr);
        cmdline_free(parsed);
        return 1;
    }
#endif

    const int status = s.batch && parsed->positional_count > 0
                           ? batch_mode(s, parsed->positional_count, parsed->positionals)
                           : single_mode(s, parsed->positional_count, parsed->positionals);
    cmdline_free(parsed);
    return status;
}
