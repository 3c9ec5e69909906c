// File routines of the trelvo command.
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The output file the command is writing: the one file an interruption
// removes, and the permission bits it takes once it is complete. The name is
// published to the signal handler through an atomic pointer, which the
// handler reads without a lock.
struct output_file {
    FILE* stream = nullptr;  // nullptr: no named file is being written
    char* name = nullptr;
    mode_t final_mode = 0;
    bool created = false;  // made by the command, as opposed to an existing device
};

output_file current_output;
std::atomic<const char*> interrupted_output{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the file being written, if any, and ends the run with status 1.
// unlink and _exit are async-signal-safe.
extern "C" void on_interrupt(int) {
    const char* name = interrupted_output.load();
    if (name != nullptr) {
        unlink(name);
    }
    _exit(1);
}

// Installs the handler once, for every interrupting signal that is not
// ignored: a run started with a signal ignored (in the background, under
// nohup) keeps it ignored.
void catch_interruptions() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int sig : interrupting_signals) {
        sigaddset(&action.sa_mask, sig);
    }
    for (int sig : interrupting_signals) {
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    }
}

// Blocks the interrupting signals while a file is created and published, so
// that no interruption falls between the two and leaves the file behind.
class interruptions_held {
public:
    interruptions_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : interrupting_signals) {
            sigaddset(&held, sig);
        }
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~interruptions_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    interruptions_held(const interruptions_held&) = delete;
    interruptions_held& operator=(const interruptions_held&) = delete;

private:
    sigset_t previous_;
};

[[noreturn]] void output_open_failure(const char* name, int error) {
    std::fprintf(stderr, "Error: failed to open output file `%s': %s\n", name, std::strerror(error));
    std::exit(1);
}

[[noreturn]] void output_exists(const char* name) {
    std::fprintf(stderr, "Error: output file `%s' already exists. Use -f to force overwrite.\n", name);
    std::exit(1);
}

// The permission bits the output ends with: the input's read, write and
// execute bits when the input is a regular file (never its set-id or sticky
// bits); otherwise what a new file gets under the umask.
mode_t final_output_mode(FILE* input) {
    struct stat info;
    if (input != nullptr && fstat(fileno(input), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 0777;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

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

// Puts the open descriptor `from` at the number `fd`, unless it is there
// already.
void move_descriptor(int from, int fd) {
    if (from != fd) {
        dup2(from, fd);
        close(from);
    }
}

}  // namespace

void open_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The descriptors below fd are open by now, so fd is normally the
        // lowest free number, the one open and pipe hand out first; the new
        // descriptor is moved to fd should an earlier one have stayed closed.
        const bool input = fd == STDIN_FILENO;
        const int opened = open("/dev/null", input ? O_WRONLY : O_RDONLY);
        if (opened >= 0) {
            move_descriptor(opened, fd);
            continue;
        }
        // Without /dev/null, a pipe end in that access mode fails the same
        // way: the write end cannot be read, the read end cannot be written.
        int ends[2];
        if (pipe(ends) == 0) {
            close(input ? ends[0] : ends[1]);
            move_descriptor(input ? ends[1] : ends[0], fd);
        }
    }
}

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
    char* kept_name = strdup(name);
    if (kept_name == nullptr) {
        std::fputs("Failed to allocate memory.\n", stderr);
        std::exit(1);
    }
    bool create = true;
    struct stat existing;
    if (force && lstat(name, &existing) == 0) {
        // Truncating the input before it is read would lose it.
        if (is_same_file(name, input)) {
            std::fprintf(stderr, "Error: output file `%s' is the input file itself.\n", name);
            std::exit(1);
        }
        // A file or a link is replaced by a new file: the name goes first, so
        // that neither a link's target nor a hard link's other names are
        // written. A device or a pipe is written as it stands.
        if (S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)) {
            if (unlink(name) != 0 && errno != ENOENT) {
                output_open_failure(name, errno);
            }
        } else {
            create = false;
        }
    }

    catch_interruptions();
    int fd;
    {
        // Only a file the command creates is held against interruptions.
        // An existing device or FIFO is opened as it stands, and nothing is
        // left to remove; the open of a FIFO waits for a reader, which an
        // interruption must be able to end.
        std::optional<interruptions_held> held;
        if (create) {
            held.emplace();
        }
        // Created owner-only: nobody else can read the output while it is
        // written; close_output gives it its final bits. The exclusive create
        // never follows a link and decides by itself whether the name exists.
        fd = create ? open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                    : open(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EEXIST && !force) {
                output_exists(name);
            }
            output_open_failure(name, errno);
        }
        if (create) {
            interrupted_output.store(kept_name);
        }
    }
    FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        if (create) {
            interrupted_output.store(nullptr);
            unlink(name);
        }
        output_open_failure(name, error);
    }
    current_output.stream = stream;
    current_output.name = kept_name;
    current_output.final_mode = final_output_mode(input);
    current_output.created = create;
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
    const bool named = stream == current_output.stream;
    if (named && current_output.created) {
        // A file system without permission bits keeps the owner-only ones,
        // which is the safe side.
        fchmod(fileno(stream), current_output.final_mode);
    }
    if (stream != stdout && std::fclose(stream) != 0) {
        std::fprintf(stderr, "Error: Failed on fclose: %s\n", std::strerror(errno));
        std::exit(1);
    }
    if (named) {
        interrupted_output.store(nullptr);
        std::free(current_output.name);
        current_output = output_file{};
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
