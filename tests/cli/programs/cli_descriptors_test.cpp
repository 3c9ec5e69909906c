// Started with standard input, output or error closed, the command writes
// nothing but data into the files it opens, and a run ends as the same run
// does with them open: the same files with the same bytes, the same inputs
// removed, the same status and messages. A run that itself reads or writes
// a closed stream fails, as it always did, with status 1.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

constexpr unsigned closed_stdin = 1u << 0;
constexpr unsigned closed_stdout = 1u << 1;
constexpr unsigned closed_stderr = 1u << 2;

std::string names(unsigned closed) {
    std::string text;
    for (int fd = 0; fd <= 2; ++fd) {
        if ((closed & (1u << fd)) != 0) {
            text += std::to_string(fd);
        }
    }
    return text;
}

// The files every run starts with: an input, its compressed form made by
// the build under test, and that form with a byte of its coded block
// flipped, which recover mode reports and writes all the same.
struct fixture {
    std::string data;
    std::string packed;
    std::string damaged;
};

fixture make_fixture(const program& p) {
    fixture f;
    f.data = text_data(100000, 16);
    scratch_dir dir;
    write_file(dir / "in1", f.data);
    EXPECT_EQ(run(p, {"in1"}, in(dir.path())).status, 0);
    f.packed = read_file(dir / "in1.tvo");
    f.damaged = f.packed;
    if (f.damaged.size() > 40) {
        f.damaged[f.damaged.size() - 20] ^= 0x55;
    }
    return f;
}

void lay_out(const fs::path& dir, const fixture& f) {
    write_file(dir / "in1", f.data);
    write_file(dir / "x.tvo", f.packed);
    write_file(dir / "bad.tvo", f.damaged);
}

struct descriptor_case {
    const char* what;
    std::vector<std::string> args;
    const char* stdin_file;  // a fixture file as standard input, or nullptr
    unsigned uses;           // the standard streams the run reads or writes
};

const descriptor_case cases[] = {
    {"compress", {"-v", "--rm", "in1"}, nullptr, 0},
    {"decompress", {"-v", "--rm", "-d", "x.tvo"}, nullptr, 0},
    {"test", {"-v", "-t", "x.tvo"}, nullptr, 0},
    {"recover damaged", {"-v", "-r", "bad.tvo"}, nullptr, 0},
    {"batch compress", {"-v", "-B", "--rm", "in1", "bad.tvo"}, nullptr, 0},
    {"compress to stdout", {"-v", "-c", "in1"}, nullptr, closed_stdout},
    {"decompress to stdout", {"-v", "-d", "-c", "x.tvo"}, nullptr, closed_stdout},
    {"compress stdin", {"-v"}, "in1", closed_stdin | closed_stdout},
    {"decompress stdin", {"-v", "-d"}, "x.tvo", closed_stdin | closed_stdout},
    {"test stdin", {"-v", "-t"}, "x.tvo", closed_stdin},
};

// Every set of closed standard descriptors: each alone, each pair (an input
// that takes a lower number leaves a higher one to the output) and all three.
const unsigned closed_sets[] = {
    closed_stdin,
    closed_stdout,
    closed_stderr,
    closed_stdin | closed_stdout,
    closed_stdin | closed_stderr,
    closed_stdout | closed_stderr,
    closed_stdin | closed_stdout | closed_stderr,
};

class CliDescriptors : public testing::TestWithParam<int> {};

TEST_P(CliDescriptors, ClosedStandardDescriptorsGetNoData) {
    const program& p = all_builds[GetParam()];
    SCOPED_TRACE(p.name);
    const fixture f = make_fixture(p);
    ASSERT_FALSE(f.packed.empty());

    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto options_in = [&](const scratch_dir& dir) {
            lay_out(dir.path(), f);
            run_options options = in(dir.path());
            if (c.stdin_file != nullptr) {
                options.with_stdin(dir / c.stdin_file);
            }
            return options;
        };
        scratch_dir reference_dir;
        const run_result reference = run(p, c.args, options_in(reference_dir));
        const std::map<std::string, std::string> reference_files = files_of(reference_dir.path());

        for (unsigned closed : closed_sets) {
            SCOPED_TRACE("closed " + names(closed));
            scratch_dir dir;
            const run_result r = run(p, c.args, options_in(dir).with_closed_descriptors(closed));
            // Same files, same bytes: outputs hold only data and inputs are
            // removed exactly when the open run removes them.
            EXPECT_TRUE(files_of(dir.path()) == reference_files) << "files differ from the open run";
            if ((closed & c.uses) != 0) {
                EXPECT_EQ(r.status, 1);
                if ((closed & closed_stderr) == 0) {
                    const std::string reason = "Bad file descriptor\n";
                    EXPECT_TRUE(r.err.size() >= reason.size() &&
                                r.err.compare(r.err.size() - reason.size(), reason.size(), reason) == 0)
                        << r.err;
                }
                if ((closed & closed_stdout) == 0) {
                    EXPECT_TRUE(reference.out.compare(0, r.out.size(), r.out) == 0)
                        << "standard output is no part of the open run's";
                }
                continue;
            }
            EXPECT_EQ(r.status, reference.status);
            if ((closed & closed_stderr) == 0) {
                EXPECT_EQ(r.err, reference.err);
            }
            if ((closed & closed_stdout) == 0) {
                EXPECT_TRUE(r.out == reference.out) << "standard output differs from the open run";
            }
        }
    }
}

// The open runs that the closed ones are held to do what they should: the
// compressed input decodes to the input, recover mode reports the damage and
// writes a block for it, a run that reads or writes standard streams works.
TEST_P(CliDescriptors, OpenRunsAreTheReference) {
    const program& p = all_builds[GetParam()];
    SCOPED_TRACE(p.name);
    const fixture f = make_fixture(p);
    scratch_dir dir;
    lay_out(dir.path(), f);
    run_result r = run(p, {"-d", "-c", "x.tvo"}, in(dir.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == f.data);
    r = run(p, {"-r", "-c", "bad.tvo"}, in(dir.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("Writing invalid block: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.size(), f.data.size());
    EXPECT_FALSE(r.out == f.data);
    r = run(p, {"-c"}, in(dir.path()).with_stdin(dir / "in1"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == f.packed);
    r = run(p, {"-t"}, in(dir.path()).with_stdin(dir / "x.tvo"));
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, CliDescriptors, testing::Range(0, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             std::string name = all_builds[info.param].name;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
