#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cli_test {

const program full_build{"trelvo", TRELVO_FULL_PROGRAM, true};
const program noworkers_build{"trelvo-noworkers", TRELVO_NOWORKERS_PROGRAM, false};
const program baseline_build{"trelvo-baseline", TRELVO_BASELINE_PROGRAM, false};
const program all_builds[3] = {full_build, noworkers_build, baseline_build};

namespace {

// A program that runs longer than this is taken to hang and is killed.
constexpr int time_limit_seconds = 240;

std::string slurp_fd(int fd) {
    std::string data;
    char chunk[65536];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        data.append(chunk, static_cast<size_t>(got));
    }
    return data;
}

int temp_fd(const std::filesystem::path& dir) {
    std::string pattern = (dir / "capture.XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(pattern.c_str());
    return fd;
}

}  // namespace

run_result run(const program& p, const std::vector<std::string>& args, const run_options& options) {
    const std::filesystem::path capture_dir = std::filesystem::temp_directory_path();
    const int out_fd = temp_fd(capture_dir);
    const int err_fd = temp_fd(capture_dir);
    int in_fd = -1;
    if (!options.stdin_path.empty()) {
        in_fd = open(options.stdin_path.c_str(), O_RDONLY);
        if (in_fd < 0) {
            throw std::runtime_error("cannot open " + options.stdin_path.string());
        }
    } else {
        in_fd = temp_fd(capture_dir);
        if (!options.stdin_text.empty() &&
            write(in_fd, options.stdin_text.data(), options.stdin_text.size()) !=
                static_cast<ssize_t>(options.stdin_text.size())) {
            throw std::runtime_error("cannot write standard input");
        }
        lseek(in_fd, 0, SEEK_SET);
    }
    int target_fd = -1;
    if (!options.stdout_path.empty()) {
        target_fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (target_fd < 0) {
            throw std::runtime_error("cannot open " + options.stdout_path.string());
        }
    }
    int master = -1;
    int slave = -1;
    if (options.stdin_terminal || options.stdout_terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
    }

    std::vector<std::string> arguments = options.launcher;
    arguments.emplace_back(p.path);
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            _exit(126);
        }
        if (master >= 0) {
            setsid();
            close(master);
        }
        dup2(options.stdin_terminal ? slave : in_fd, 0);
        dup2(options.stdout_terminal ? slave : (target_fd >= 0 ? target_fd : out_fd), 1);
        dup2(err_fd, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            signal(sig, SIG_DFL);
        }
        if (options.address_space_limit != 0) {
            const rlimit limit{options.address_space_limit, options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            if ((options.closed_descriptors & (1u << fd)) != 0) {
                close(fd);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in_fd);
    if (target_fd >= 0) {
        close(target_fd);
    }

    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds);
    bool killed = false;
    if (master >= 0) {
        close(slave);
        // Drain the terminal until the child has gone and the slave side is
        // closed (read then fails with EIO).
        for (;;) {
            pollfd pfd{master, POLLIN, 0};
            const int ready = poll(&pfd, 1, 200);
            if (ready > 0) {
                char chunk[4096];
                const ssize_t got = read(master, chunk, sizeof chunk);
                if (got <= 0) {
                    break;
                }
                result.out.append(chunk, static_cast<size_t>(got));
            } else if (std::chrono::steady_clock::now() > deadline && !killed) {
                kill(child, SIGKILL);
                killed = true;
            } else if (ready == 0) {
                int ignored;
                if (waitpid(child, &ignored, WNOHANG) == child) {
                    // Keep the status for below by re-encoding it.
                    close(master);
                    master = -1;
                    result.status = WIFEXITED(ignored) ? WEXITSTATUS(ignored) : 128 + WTERMSIG(ignored);
                    break;
                }
            }
        }
        if (master >= 0) {
            close(master);
        }
    }
    if (result.status < 0) {
        int status = 0;
        bool interrupted = false;
        for (;;) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                break;
            }
            if (options.interrupt_signal != 0 && !interrupted && options.interrupt_when()) {
                kill(child, options.interrupt_signal);
                interrupted = true;
            }
            if (std::chrono::steady_clock::now() > deadline && !killed) {
                kill(child, SIGKILL);
                killed = true;
            }
            usleep(2000);
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (!options.stdout_terminal) {
        result.out = slurp_fd(out_fd);
    }
    result.err = slurp_fd(err_fd);
    close(out_fd);
    close(err_fd);
    return result;
}

scratch_dir::scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvo-cli.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

void write_file(const std::filesystem::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string join(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        s += " [" + a + "]";
    }
    return s;
}

std::map<std::string, std::string> files_of(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                               : read_file(entry.path());
    }
    return files;
}

namespace {
uint32_t next_random(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
}  // namespace

std::string text_data(size_t length, uint32_t seed) {
    static const char* const words[] = {"block ", "sorting ", "the ",     "of ",    "transform ",
                                        "suffix ", "array ",  "context ", "model ", "range ",
                                        "coder\n", "and ",    "a ",       "bytes ", "2026 "};
    uint32_t state = seed * 2654435761u + 1;
    std::string data;
    data.reserve(length + 16);
    while (data.size() < length) {
        data += words[next_random(state) % (sizeof words / sizeof words[0])];
    }
    data.resize(length);
    return data;
}

std::string noise_data(size_t length, uint32_t seed) {
    uint32_t state = seed * 2246822519u + 7;
    std::string data(length, '\0');
    for (char& c : data) {
        c = static_cast<char>(next_random(state) >> 24);
    }
    return data;
}

std::string le32(uint32_t value) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>(value >> (8 * i));
    }
    return s;
}

uint32_t get_le32(const std::string& data, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(data.at(offset + i));
    }
    return value;
}

}  // namespace cli_test
