// A run into a named file that is interrupted by SIGINT, SIGTERM or SIGHUP
// removes the output it was writing, keeps its input and exits with status 1;
// while it runs, the output is readable by its owner alone.
#include "run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

// Large enough that a run with 1 MiB blocks is far from done when its
// output first holds data.
constexpr size_t input_size = 12 * 1048576;

const std::string& input_data() {
    static const std::string data = text_data(input_size, 9);
    return data;
}

// The output's permission bits once it holds data, or 0 before.
struct output_watch {
    fs::path path;
    mode_t seen_mode = 0;

    bool operator()() {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || info.st_size == 0) {
            return false;
        }
        seen_mode = info.st_mode & 07777;
        return true;
    }
};

TEST(CliInterrupt, RemovesTheOutputAndKeepsTheInput) {
    const struct {
        int number;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    scratch_dir dir;
    write_file(dir / "data", input_data());
    ASSERT_EQ(run(full_build, {"-b", "1", "-j", "8", "data", "packed.tvo"}, in(dir.path())).status, 0);
    const std::string packed = read_file(dir / "packed.tvo");

    for (const program& p : all_builds) {
        for (const auto& s : signals) {
            struct run_case {
                const char* label;
                std::vector<std::string> args;
                const char* input;
                const std::string* input_bytes;
                const char* output;
            };
            std::vector<run_case> cases = {
                {"compress", {"-b", "1", "--rm", "data"}, "data", &input_data(), "data.tvo"},
                {"decompress", {"-d", "--rm", "packed.tvo", "out"}, "packed.tvo", &packed, "out"},
            };
            if (p.workers) {
                cases.push_back({"decompress on 4 workers", {"-d", "-j", "4", "--rm", "packed.tvo", "out"},
                                 "packed.tvo", &packed, "out"});
            }
            for (const run_case& c : cases) {
                SCOPED_TRACE(std::string(p.name) + " " + c.label + " " + s.name);
                output_watch watch{dir / c.output};
                const run_result r = run(p, c.args, in(dir.path()).with_interrupt(s.number, std::ref(watch)));
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(watch.seen_mode, 0600u) << "the output while it is written";
                EXPECT_FALSE(fs::exists(dir / c.output));
                ASSERT_TRUE(fs::exists(dir / c.input));
                EXPECT_TRUE(read_file(dir / c.input) == *c.input_bytes);
            }
        }
    }
}

// An existing FIFO named as the output with -f is opened as it stands, and
// that open waits for a reader. Until one comes an interruption ends the
// run with status 1; the FIFO and the input stay. The signal comes a second
// after the start, by when the program waits in the open.
TEST(CliInterrupt, EndsAWaitForAReaderOfTheOutput) {
    for (const program& p : all_builds) {
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(p.name) + " signal " + std::to_string(signal_number));
            scratch_dir dir;
            write_file(dir / "a", text_data(1000));
            ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
            const auto start = std::chrono::steady_clock::now();
            const auto waited = [start] {
                return std::chrono::steady_clock::now() - start > std::chrono::seconds(1);
            };
            const run_result r =
                run(p, {"--rm", "-f", "a", "fifo"}, in(dir.path()).with_interrupt(signal_number, waited));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
            EXPECT_TRUE(fs::exists(dir / "a"));
        }
    }
}

}  // namespace
