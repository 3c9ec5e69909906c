// Terminals, full devices, unreadable inputs and short memory: the refusals
// and the read, write, flush, close and allocation failures of the built
// programs.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

const std::string refusal = "Refusing to read/write binary data from/to the terminal.\n";

TEST(CliTerminal, CompressedDataNeverMeetsATerminal) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        // No line ends: a terminal would turn them into two bytes.
        const std::string data(5000, 'q');
        write_file(dir / "a", data);
        ASSERT_EQ(run(p, {"a"}, in(dir.path())).status, 0);

        // Encoding to a terminal, by -c or with no operand at all.
        run_result r = run(p, {"-c", "a"}, in(dir.path()).with_terminal_stdout());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.out, "");
        r = run(p, {}, in(dir.path()).with_stdin(dir / "a").with_terminal_stdout());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.out, "");

        // Decoding, testing or recovering from a terminal.
        for (const char* mode : {"-d", "-t", "-r"}) {
            SCOPED_TRACE(mode);
            r = run(p, {mode}, in(dir.path()).with_terminal_stdin());
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, refusal);
        }
        // Without an operand even a batch reads standard input.
        r = run(p, {"-B", "-t"}, in(dir.path()).with_terminal_stdin());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);

        // Decoding to a terminal is allowed.
        r = run(p, {"-dc", "a.tvo"}, in(dir.path()).with_terminal_stdout());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, data);
    }
}

// A terminal named as the input (here /dev/stdin, or a link to it) is
// refused before the output is opened: no output is created and, with -f,
// none that exists is replaced. A batch goes on with the next operand.
TEST(CliTerminal, DecodingFromANamedTerminalTouchesNoFile) {
    if (!fs::exists("/dev/stdin")) {
        GTEST_SKIP() << "no /dev/stdin";
    }
    struct refused_case {
        std::vector<std::string> args;
        int refusals;
    };
    const refused_case cases[] = {
        {{"-d", "/dev/stdin", "new"}, 1},
        {{"-d", "-f", "/dev/stdin", "out"}, 1},
        {{"-r", "-f", "/dev/stdin", "out"}, 1},
        {{"--rm", "-d", "-f", "tty.tvo"}, 1},
        {{"-r", "-f", "tty.tvo"}, 1},
        {{"-B", "-d", "tty.tvo"}, 1},
        {{"-B", "--rm", "-d", "-f", "tty.tvo"}, 1},
        {{"-B", "-r", "-f", "tty.tvo", "tty.tvo"}, 2},
    };
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        write_file(dir / "out", "an existing output\n");
        write_file(dir / "tty", "another existing output\n");
        fs::create_symlink("/dev/stdin", dir / "tty.tvo");
        const std::map<std::string, std::string> before = files_of(dir.path());
        for (const refused_case& c : cases) {
            SCOPED_TRACE(join(c.args));
            const run_result r = run(p, c.args, in(dir.path()).with_terminal_stdin());
            EXPECT_EQ(r.status, 1);
            std::string expected;
            for (int i = 0; i < c.refusals; ++i) {
                expected += refusal;
            }
            EXPECT_EQ(r.err, expected);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(files_of(dir.path()), before);
        }

        // The batch decodes the operands after a refused one.
        const std::string data = text_data(3000);
        write_file(dir / "a", data);
        ASSERT_EQ(run(p, {"--rm", "a"}, in(dir.path())).status, 0);
        const run_result r =
            run(p, {"-B", "-d", "-f", "tty.tvo", "a.tvo"}, in(dir.path()).with_terminal_stdin());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(read_file(dir / "a"), data);
        EXPECT_EQ(read_file(dir / "tty"), "another existing output\n");
    }
}

TEST(CliTerminal, WriteFailuresEndTheRunAndKeepTheInput) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        write_file(dir / "small", std::string(100, 'x'));
        write_file(dir / "large", noise_data(300000));
        ASSERT_EQ(run(p, {"-B", "small", "large"}, in(dir.path())).status, 0);

        // What fits in the stream's buffer fails at the flush; a large
        // record fails at its write.
        run_result r = run(p, {"-c", "small.tvo"}, in(dir.path()).with_stdout("/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Failed on fflush: No space left on device\n");
        r = run(p, {"-c", "large"}, in(dir.path()).with_stdout("/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Write error: No space left on device\n");

        // Named outputs, with removal asked: the input stays.
        for (const char* input : {"large", "small.tvo"}) {
            SCOPED_TRACE(input);
            r = run(p, {"--rm", "-f", input, "/dev/full"}, in(dir.path()));
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(fs::exists(dir / input));
        }
        r = run(p, {"--rm", "-d", "-f", "large.tvo", "/dev/full"}, in(dir.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Write error: No space left on device\n");
        EXPECT_TRUE(fs::exists(dir / "large.tvo"));
        r = run(p, {"-B", "--rm", "-d", "-c", "large.tvo"}, in(dir.path()).with_stdout("/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(fs::exists(dir / "large.tvo"));

        // The usage and version texts are not reported as written when
        // they could not be.
        r = run(p, {"-h"}, in(dir.path()).with_stdout("/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Failed on fclose(stdout): No space left on device\n");
        r = run(p, {"-V"}, in(dir.path()).with_stdout("/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Failed on fclose(stdout): No space left on device\n");
    }
}

TEST(CliTerminal, ReadFailures) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        fs::create_directory(dir / "d");
        // A directory as standard input opens but cannot be read.
        for (const char* mode : {"-c", "-d", "-t"}) {
            SCOPED_TRACE(mode);
            const run_result r = run(p, {mode}, in(dir.path()).with_stdin(dir / "d"));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Read error: Is a directory\n");
        }
    }
}

TEST(CliTerminal, StatesThatCannotBeCreated) {
    if (!address_space_limits_usable) {
        GTEST_SKIP() << "an address-space limit defeats the sanitizers";
    }
    // A 511 MiB state wants about 3 GB; the limit leaves far less.
    constexpr uint64_t limit = 768ull << 20;
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        write_file(dir / "a", text_data(1000));
        run_result r = run(p, {"-b", "511", "a"}, in(dir.path()).with_address_space_limit(limit));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Failed to create a block encoder state.\n");
        EXPECT_EQ(read_file(dir / "a.tvo"), std::string("TVOv1") + le32(535822336));

        // Decoding takes the block size from the header.
        r = run(p, {"-t", "a.tvo"}, in(dir.path()).with_address_space_limit(limit));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Failed to create a block encoder state.\n");
        if (p.workers) {
            r = run(p, {"-t", "-j", "3", "a.tvo"}, in(dir.path()).with_address_space_limit(limit));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Failed to create a block encoder state.\n");
        }
        // The same header with 1 MiB blocks fits.
        write_file(dir / "b.tvo", std::string("TVOv1") + le32(1048576));
        r = run(p, {"-t", "b.tvo"}, in(dir.path()).with_address_space_limit(limit));
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

}  // namespace
