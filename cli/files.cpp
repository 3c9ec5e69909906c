// File routines of the trelvo command.
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool is_directory(const char* name) {
    struct stat info;
    return stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

// True when the named file and the open stream are one file: the same device
// and inode, whatever links or paths lead to it.
bool is_same_file(const char* name, FILE* stream) {
    struct stat named;
    struct stat opened;
    return stream != nullptr && stat(name, &named) == 0 && fstat(fileno(stream), &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace

FILE* open_input(const char* name) {
    if (name == nullptr) {
        return stdin;
    }
    if (is_directory(name)) {
        std::fprintf(stderr, "Error: input `%s' is a directory.\n", name);
        std::exit(1);
    }
    FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        std::fprintf(stderr, "Error: failed to open input file `%s': %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    return stream;
}

FILE* open_output(const char* name, bool force, FILE* input) {
    if (name == nullptr) {
        return stdout;
    }
    if (is_directory(name)) {
        std::fprintf(stderr, "Error: output file `%s' is a directory.\n", name);
        std::exit(1);
    }
    if (access(name, F_OK) == 0) {
        if (!force) {
            std::fprintf(stderr, "Error: output file `%s' already exists. Use -f to force overwrite.\n",
                         name);
            std::exit(1);
        }
        // Truncating the input before it is read would lose it.
        if (is_same_file(name, input)) {
            std::fprintf(stderr, "Error: output file `%s' is the input file itself.\n", name);
            std::exit(1);
        }
    }
    FILE* stream = std::fopen(name, "wb");
    if (stream == nullptr) {
        std::fprintf(stderr, "Error: failed to open output file `%s': %s\n", name, std::strerror(errno));
        std::exit(1);
    }
    return stream;
}

void read_failure() {
    std::fprintf(stderr, "Read error: %s\n", std::strerror(errno));
    std::exit(1);
}

void write_failure() {
    std::fprintf(stderr, "Write error: %s\n", std::strerror(errno));
    std::exit(1);
}

void corrupt_input() {
    std::fputs("Error: Corrupt file\n", stderr);
    std::exit(1);
}

void close_input(FILE* stream) {
    if (stream != nullptr) {
        std::fclose(stream);
    }
}

void close_output(FILE* stream) {
    if (stream == nullptr) {
        return;
    }
    // The error flag catches a write that already failed in an earlier
    // flush, whose result the stream did not look at: the buffer is gone
    // by now and this flush alone would report success.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        std::fprintf(stderr, "Error: Failed on fflush: %s\n", std::strerror(errno));
        std::exit(1);
    }
    if (stream != stdout && std::fclose(stream) != 0) {
        std::fprintf(stderr, "Error: Failed on fclose: %s\n", std::strerror(errno));
        std::exit(1);
    }
}

void remove_input(const char* name, bool output_is_stdout) {
    if (name == nullptr || output_is_stdout) {
        return;
    }
    if (std::remove(name) != 0) {
        std::fprintf(stderr, "Error: failed to remove input file `%s': %s\n", name, std::strerror(errno));
        std::exit(1);
    }
}

bool is_terminal(FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

void set_binary_mode(FILE*) {}
