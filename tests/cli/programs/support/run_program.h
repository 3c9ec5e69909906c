// Runs the built trelvo programs for the tests: in a scratch folder, with
// standard input from a file, text or a pseudo-terminal, and with standard
// output and standard error captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cli_test {

// The three builds, by the name the tests print.
struct program {
    const char* name;
    const char* path;
    bool workers;  // the build with the workers feature
};
extern const program full_build;
extern const program noworkers_build;
extern const program baseline_build;
extern const program all_builds[3];

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Where standard input and output go. An empty stdin_path and stdin_text
// give an empty standard input; an empty stdout_path captures the output.
// A terminal end is a pseudo-terminal: what is written to it is captured in
// out, and reading from it sees no data until the program ends.
struct run_options {
    std::filesystem::path cwd;
    std::filesystem::path stdin_path;
    std::string stdin_text;
    std::filesystem::path stdout_path;
    bool stdin_terminal = false;
    bool stdout_terminal = false;
    uint64_t address_space_limit = 0;  // bytes; 0 for none
    // Standard descriptors the program starts with closed: bit n for
    // descriptor n (0, 1, 2). Closed just before the program starts, after
    // they were set up, so a closed standard output captures nothing.
    unsigned closed_descriptors = 0;
    // When set, the signal is sent to the program once interrupt_when first
    // returns true while the program runs (asked every few milliseconds).
    int interrupt_signal = 0;
    std::function<bool()> interrupt_when;
    // When set, the program runs under this command (its path, then its
    // arguments), which is given the program's path and arguments.
    std::vector<std::string> launcher;

    run_options& with_stdin(const std::filesystem::path& p) { stdin_path = p; return *this; }
    run_options& with_stdin_text(const std::string& t) { stdin_text = t; return *this; }
    run_options& with_stdout(const std::filesystem::path& p) { stdout_path = p; return *this; }
    run_options& with_terminal_stdin() { stdin_terminal = true; return *this; }
    run_options& with_terminal_stdout() { stdout_terminal = true; return *this; }
    run_options& with_address_space_limit(uint64_t bytes) { address_space_limit = bytes; return *this; }
    run_options& with_closed_descriptors(unsigned mask) { closed_descriptors = mask; return *this; }
    run_options& with_launcher(std::vector<std::string> command) {
        launcher = std::move(command);
        return *this;
    }
    run_options& with_interrupt(int signal_number, std::function<bool()> when) {
        interrupt_signal = signal_number;
        interrupt_when = std::move(when);
        return *this;
    }
};

// The sanitizers' shadow memory needs the address space. An address-space
// limit defeats it, and under qemu's user-mode emulator it takes real memory
// by the gigabyte: tests that set a limit or run an emulator skip themselves
// in those builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
constexpr bool address_space_limits_usable = !sanitized_build;

// Options that run a program in the given folder.
inline run_options in(const std::filesystem::path& cwd) {
    run_options options;
    options.cwd = cwd;
    return options;
}

// Runs the program with the arguments (the program name is added in front).
// The program starts with SIGINT, SIGTERM and SIGHUP at their default
// actions, whatever the test runner inherited.
run_result run(const program& p, const std::vector<std::string>& args, const run_options& options);

// A fresh scratch folder, removed when the object goes.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& data);

// The arguments of a command line as a test trace shows them: " [arg]" each.
std::string join(const std::vector<std::string>& args);

// Every file of a folder by name, with its bytes; a symbolic link, which
// is not followed, by "-> " and its target.
std::map<std::string, std::string> files_of(const std::filesystem::path& dir);

// Deterministic test data: text-like bytes with repeats (compressible) or
// noise, of the given length.
std::string text_data(size_t length, uint32_t seed = 1);
std::string noise_data(size_t length, uint32_t seed = 1);

// Little-endian 32-bit field helpers for building and inspecting containers.
std::string le32(uint32_t value);
uint32_t get_le32(const std::string& data, size_t offset);

}  // namespace cli_test
