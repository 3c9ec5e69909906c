// The command line of the built programs: texts, refusals, option order and
// prefixes, output naming, existing outputs, removal and batch runs, each
// with its exact standard output, standard error and exit status.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

const std::string usage_text =
    "trelvo - better and stronger spiritual successor to vandle.\n"
    "Usage: trelvo [-e/-z/-d/-t/-c/-h/-V] [-b block_size] [-j jobs] files...\n"
    "Operations:\n"
    "  -e/-z, --encode   compress data (default)\n"
    "  -d, --decode      decompress data\n"
    "  -r, --recover     attempt at recovering corrupted data\n"
    "  -t, --test        verify validity of compressed data\n"
    "  -h, --help        display an usage overview\n"
    "  -f, --force       force overwriting output if it already exists\n"
    "      --rm          remove input files after successful (de)compression\n"
    "  -k, --keep        keep (don't delete) input files (default)\n"
    "  -v, --verbose     verbose mode (display more information)\n"
    "  -V, --version     display version information\n"
    "Extra flags:\n"
    "  -c, --stdout      force writing to standard output\n"
    "  -b N, --block=N   set block size in MiB {16}\n"
    "  -B, --batch       process all files specified as inputs\n";
const std::string jobs_line = "  -j N, --jobs=N    set the amount of parallel threads\n";
const std::string version_text = "trelvo 20250510\n";
const std::string try_line = "Try 'trelvo --help' for more information.\n";
const std::string block_size_refusal = "Block size must be between 65 KiB and 511 MiB.\n";

std::string usage_of(const program& p) {
    return p.workers ? usage_text + jobs_line : usage_text;
}

// A command line whose outcome needs no files: the same in every build
// unless marked.
struct text_case {
    std::vector<std::string> args;
    int status;
    std::string out;  // "usage" stands for the build's usage text
    std::string err;
};

TEST(CliMessages, TextsAndOptionStage) {
    const text_case cases[] = {
        {{"-h"}, 0, "usage", ""},
        {{"--help"}, 0, "usage", ""},
        {{"--h"}, 0, "usage", ""},
        {{"-V"}, 0, version_text, ""},
        {{"--version"}, 0, version_text, ""},
        {{"--v"}, 0, version_text, ""},
        {{"-vV"}, 0, version_text, ""},
        {{"--verb", "-V"}, 0, version_text, ""},
        {{"-h", "-b", "x"}, 0, "usage", ""},
        {{"-b", "x", "-h"}, 1, "", "trelvo: invalid block size: x\n"},
        {{"-h", "--nosuch"}, 1, "", "--nosuch -- unknown option\n" + try_line},
        {{"-V", "-h"}, 0, version_text, ""},
        {{"-b", "0"}, 1, "", block_size_refusal},
        {{"-b", "512"}, 1, "", block_size_refusal},
        {{"-b", "4097"}, 1, "", block_size_refusal},
        {{"-b", "99999999999999999999"}, 1, "", block_size_refusal},
        {{"-b", "18446744073709551617"}, 1, "", block_size_refusal},
        {{"--block="}, 1, "", block_size_refusal},
        {{"-b", ""}, 1, "", block_size_refusal},
        {{"-b", "1x"}, 1, "", "trelvo: invalid block size: 1x\n"},
        {{"-b", "+1"}, 1, "", "trelvo: invalid block size: +1\n"},
        {{"-b", "-1"}, 1, "", "-b -- missing argument\n" + try_line},
        {{"-b"}, 1, "", "-b -- missing argument\n" + try_line},
        {{"--b"}, 1, "", "--block -- missing argument\n" + try_line},
        {{"--block=8", "-b", "0"}, 1, "", block_size_refusal},
        {{"-x"}, 1, "", "-x -- unknown option\n" + try_line},
        {{"-dx", "--nosuch"}, 1, "", "-x -- unknown option\n" + try_line},
        {{"--nosuch=1"}, 1, "", "--nosuch -- unknown option\n" + try_line},
        {{"--rmx"}, 1, "", "--rmx -- unknown option\n" + try_line},
        {{"a", "b", "c"}, 1, "", "Error: too many files specified.\n"},
        {{"-t", "a", "b", "c"}, 1, "", "Error: too many files specified.\n"},
        {{"-d", "a"}, 1, "", "Warning: file a has an unknown extension, skipping.\n"},
        {{"-d", ".tvo"}, 1, "", "Warning: file .tvo has an unknown extension, skipping.\n"},
        {{"-d", "a.TVO"}, 1, "", "Warning: file a.TVO has an unknown extension, skipping.\n"},
        {{"--re", "a"}, 1, "", "Warning: file a has an unknown extension, skipping.\n"},
        {{"-r", "a.tvox"}, 1, "", "Warning: file a.tvox has an unknown extension, skipping.\n"},
        {{"-d", "nosuch.tvo"}, 1, "",
         "Error: failed to open input file `nosuch.tvo': No such file or directory\n"},
    };
    for (const program& p : all_builds) {
        for (const text_case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + join(c.args));
            scratch_dir dir;
            const run_result r = run(p, c.args, in(dir.path()));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, c.out == "usage" ? usage_of(p) : c.out);
            EXPECT_EQ(r.err, c.err);
            // Nothing of these runs touches the folder.
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
}

TEST(CliMessages, JobsOption) {
    const text_case full_cases[] = {
        {{"-j", "1x", "a"}, 1, "", "trelvo: invalid amount of jobs: 1x\n"},
        {{"--jobs=x"}, 1, "", "trelvo: invalid amount of jobs: x\n"},
        {{"-j", "-1"}, 1, "", "-j -- missing argument\n" + try_line},
        {{"-j"}, 1, "", "-j -- missing argument\n" + try_line},
        {{"-h", "-j", "x"}, 0, "usage", ""},
    };
    const text_case other_cases[] = {
        {{"-j", "2"}, 1, "", "-j -- unknown option\n" + try_line},
        {{"-j2"}, 1, "", "-j -- unknown option\n" + try_line},
        {{"--jobs=2"}, 1, "", "--jobs -- unknown option\n" + try_line},
        {{"--j"}, 1, "", "--j -- unknown option\n" + try_line},
        {{"-vj", "1"}, 1, "", "-j -- unknown option\n" + try_line},
    };
    for (const program& p : all_builds) {
        for (const text_case& c : p.workers ? std::vector<text_case>(std::begin(full_cases), std::end(full_cases))
                                            : std::vector<text_case>(std::begin(other_cases), std::end(other_cases))) {
            SCOPED_TRACE(std::string(p.name) + join(c.args));
            scratch_dir dir;
            const run_result r = run(p, c.args, in(dir.path()));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, c.out == "usage" ? usage_of(p) : c.out);
            EXPECT_EQ(r.err, c.err);
        }
    }

    // An empty count is 0: one block at a time.
    scratch_dir dir;
    write_file(dir / "a", text_data(1000));
    ASSERT_EQ(run(full_build, {"a"}, in(dir.path())).status, 0);
    fs::remove(dir / "a");
    const run_result r = run(full_build, {"-d", "--jobs=", "a.tvo"}, in(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a"), text_data(1000));
}

// What differs between two folder contents, one line a file; empty when
// they are the same.
std::string folder_changes(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after) {
    std::string changes;
    for (const auto& [name, data] : before) {
        const auto now = after.find(name);
        if (now == after.end()) {
            changes += name + ": removed\n";
        } else if (now->second != data) {
            changes += name + ": " + std::to_string(data.size()) + " bytes became " +
                       std::to_string(now->second.size()) + " other bytes\n";
        }
    }
    for (const auto& [name, data] : after) {
        if (before.count(name) == 0) {
            changes += name + ": created with " + std::to_string(data.size()) + " bytes\n";
        }
    }
    return changes;
}

// A worker count above 64 is refused with the options, before any file is
// opened or created: in every mode, single and batch, to files or standard
// output, whatever outputs exist and whatever -f and --rm ask for.
TEST(CliMessages, WorkerCountOutOfRangeTouchesNoFile) {
    const std::vector<std::string> counts[] = {
        {"-j", "65"}, {"--jobs=1000"}, {"-j123456789012345678901234567890"}};
    struct form {
        const char* name;
        std::vector<std::string> encode_operands, decode_operands;
        bool batch, to_stdout;
    };
    const form forms[] = {
        {"one operand", {"a"}, {"p.tvo"}, false, false},
        {"output named", {"a", "out"}, {"p.tvo", "out"}, false, false},
        {"standard output", {"a"}, {"p.tvo"}, false, true},
        {"standard input", {}, {}, false, false},
        {"batch", {"a", "b"}, {"p.tvo", "q.tvo"}, true, false},
        {"batch to standard output", {"a", "b"}, {"p.tvo", "q.tvo"}, true, true},
    };
    const std::vector<std::string> flag_sets[] = {{}, {"-f"}, {"--rm"}, {"-f", "--rm"}};

    scratch_dir source;
    write_file(source / "a", text_data(30000, 1));
    write_file(source / "b", text_data(30000, 2));
    ASSERT_EQ(run(full_build, {"-B", "a", "b"}, in(source.path())).status, 0);
    fs::rename(source / "a.tvo", source / "p.tvo");
    fs::rename(source / "b.tvo", source / "q.tvo");

    for (const bool outputs_exist : {false, true}) {
        scratch_dir dir;
        for (const std::string name : {"a", "b", "p.tvo", "q.tvo"}) {
            fs::copy_file(source / name, dir / name);
        }
        if (outputs_exist) {
            for (const std::string name : {"a.tvo", "b.tvo", "p", "q", "out"}) {
                write_file(dir / name, "existing " + name);
            }
        }
        const std::map<std::string, std::string> before = files_of(dir.path());
        for (const std::string mode : {"-z", "-d", "-t", "-r"}) {
            for (const form& f : forms) {
                for (const std::vector<std::string>& flags : flag_sets) {
                    for (const std::vector<std::string>& count : counts) {
                        std::vector<std::string> args{mode};
                        args.insert(args.end(), flags.begin(), flags.end());
                        if (f.batch) {
                            args.push_back("-B");
                        }
                        if (f.to_stdout) {
                            args.push_back("-c");
                        }
                        args.insert(args.end(), count.begin(), count.end());
                        const std::vector<std::string>& operands =
                            mode == "-z" ? f.encode_operands : f.decode_operands;
                        args.insert(args.end(), operands.begin(), operands.end());
                        SCOPED_TRACE(std::string(f.name) + (outputs_exist ? ", outputs exist:" : ":") +
                                     join(args));
                        run_options options = in(dir.path());
                        if (operands.empty()) {
                            options.with_stdin(dir / (mode == "-z" ? "a" : "p.tvo"));
                        }
                        const run_result r = run(full_build, args, options);
                        EXPECT_EQ(r.status, 1);
                        EXPECT_EQ(r.out, "");
                        EXPECT_EQ(r.err, "Number of workers must be between 0 and 64.\n");
                        EXPECT_EQ(folder_changes(before, files_of(dir.path())), "");
                    }
                }
            }
        }
    }
}

// The statistics line for a stream, as the command prints it.
std::string statistics_line(const std::string& name, bool ok, uint64_t left, uint64_t right,
                            uint64_t compressed, uint64_t uncompressed) {
    char line[256];
    const double percent = uncompressed ? compressed * 100.0 / uncompressed : 0.0;
    const double bpb = uncompressed ? compressed * 8.0 / uncompressed : 0.0;
    std::snprintf(line, sizeof line, "\t%s%llu -> %llu bytes, %.2f%%, %.2f bpb\n", ok ? "OK, " : "",
                  static_cast<unsigned long long>(left), static_cast<unsigned long long>(right),
                  percent, bpb);
    return (name.empty() ? "" : " " + name + ":") + line;
}

TEST(CliMessages, OutputNamingAndStatistics) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        const std::string data = text_data(200000);
        write_file(dir / "a.tvo", data);
        const run_options here = in(dir.path());

        // Encoding a.tvo writes a.tvo.tvo; --enc and --=x select encode.
        run_result r = run(p, {"--enc", "-v", "a.tvo"}, here);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const uint64_t packed = fs::file_size(dir / "a.tvo.tvo");
        EXPECT_EQ(r.err, statistics_line("a.tvo", false, data.size(), packed, packed, data.size()));
        r = run(p, {"--=x", "a.tvo", "b.tvo"}, here);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "b.tvo"), read_file(dir / "a.tvo.tvo"));

        // Decoding a.tvo.tvo writes a.tvo, which exists.
        r = run(p, {"-d", "a.tvo.tvo"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: output file `a.tvo' already exists. Use -f to force overwrite.\n");
        r = run(p, {"-d", "-f", "-v", "a.tvo.tvo"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, statistics_line("a.tvo.tvo", false, packed, data.size(), packed, data.size()));
        EXPECT_EQ(read_file(dir / "a.tvo"), data);

        // Test and recover print "OK,"; test takes no output, even a second
        // operand, which is neither opened nor created.
        r = run(p, {"-tv", "b.tvo", "never"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, statistics_line("b.tvo", true, packed, data.size(), packed, data.size()));
        EXPECT_FALSE(fs::exists(dir / "never"));
        r = run(p, {"-r", "-v", "b.tvo", "c"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, statistics_line("b.tvo", true, packed, data.size(), packed, data.size()));
        EXPECT_EQ(read_file(dir / "c"), data);

        // Standard input has no name in front of the statistics.
        r = run(p, {"-t", "-v"}, in(dir.path()).with_stdin(dir / "b.tvo"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, statistics_line("", true, packed, data.size(), packed, data.size()));

        // -c with one operand writes to standard output; with two, the
        // second operand wins.
        r = run(p, {"-c", "a.tvo"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, read_file(dir / "b.tvo"));
        r = run(p, {"-dc", "b.tvo"}, here);
        EXPECT_EQ(r.out, data);
        r = run(p, {"-d", "-c", "b.tvo", "d"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / "d"), data);

        // No operand: standard input to standard output.
        r = run(p, {"-d"}, in(dir.path()).with_stdin(dir / "b.tvo"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, data);

        // Options apply in order: -d -e encodes, -b 8 -b 1 uses 1 MiB.
        r = run(p, {"-d", "-e", "-b", "8", "-b", "1", "-c", "d"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, 9), std::string("TVOv1") + le32(1048576));
        r = run(p, {"-b511", "-c", "d"}, here);
        EXPECT_EQ(r.out.substr(0, 9), std::string("TVOv1") + le32(535822336));
    }
}

TEST(CliMessages, FilesThatCannotBeUsed) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        const run_options here = in(dir.path());
        fs::create_directory(dir / "dir");
        fs::create_directory(dir / "out.tvo");
        write_file(dir / "a", text_data(5000));

        run_result r = run(p, {"dir"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: input `dir' is a directory.\n");
        r = run(p, {"a", "dir"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: output file `dir' is a directory.\n");
        r = run(p, {"-f", "-d", "out.tvo.tvo"}, here);
        EXPECT_EQ(r.err, "Error: failed to open input file `out.tvo.tvo': No such file or directory\n");
        r = run(p, {"a", "nosuch/a.tvo"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: failed to open output file `nosuch/a.tvo': No such file or directory\n");

        // Forced output onto the input itself, by its own name, a symbolic
        // link or a hard link: refused before anything is truncated.
        ASSERT_EQ(run(p, {"a"}, here).status, 0);
        const std::string packed = read_file(dir / "a.tvo");
        fs::create_symlink("a", dir / "link");
        fs::create_hard_link(dir / "a.tvo", dir / "hard");
        const struct {
            std::vector<std::string> args;
            std::string err;
        } same_cases[] = {
            {{"-f", "a", "a"}, "Error: output file `a' is the input file itself.\n"},
            {{"-f", "a", "link"}, "Error: output file `link' is the input file itself.\n"},
            {{"-f", "a", "./a"}, "Error: output file `./a' is the input file itself.\n"},
            {{"-d", "-f", "a.tvo", "hard"}, "Error: output file `hard' is the input file itself.\n"},
            {{"-r", "-f", "hard", "a.tvo"}, "Error: output file `a.tvo' is the input file itself.\n"},
        };
        for (const auto& c : same_cases) {
            SCOPED_TRACE(join(c.args));
            r = run(p, c.args, here);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(read_file(dir / "a"), text_data(5000));
        EXPECT_EQ(read_file(dir / "a.tvo"), packed);
        fs::rename(dir / "hard", dir / "a.tvo.tvo");  // a hard link to a.tvo
        r = run(p, {"-B", "-d", "-f", "a.tvo.tvo"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: output file `a.tvo' is the input file itself.\n");
        EXPECT_EQ(read_file(dir / "a.tvo"), packed);
    }
}

TEST(CliMessages, RemovalOfInputs) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        const run_options here = in(dir.path());
        const std::string data = text_data(70000);
        write_file(dir / "a", data);

        // Encode and decode remove their input after success.
        run_result r = run(p, {"--rm", "a"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(fs::exists(dir / "a"));
        r = run(p, {"--rm", "-d", "a.tvo"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(fs::exists(dir / "a.tvo"));
        EXPECT_EQ(read_file(dir / "a"), data);

        // Test, recover and standard output keep it.
        ASSERT_EQ(run(p, {"a"}, here).status, 0);
        EXPECT_EQ(run(p, {"--rm", "-t", "a.tvo"}, here).status, 0);
        EXPECT_EQ(run(p, {"--rm", "-r", "a.tvo", "b"}, here).status, 0);
        EXPECT_EQ(run(p, {"--rm", "-c", "a"}, here).status, 0);
        EXPECT_EQ(run(p, {"--rm", "-d", "-c", "a.tvo"}, here).out, data);
        EXPECT_TRUE(fs::exists(dir / "a"));
        EXPECT_TRUE(fs::exists(dir / "a.tvo"));

        // A failed stream keeps it, and --keep changes nothing.
        write_file(dir / "bad.tvo", "TVOv0....");
        r = run(p, {"--rm", "-d", "bad.tvo"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Invalid signature.\n");
        EXPECT_TRUE(fs::exists(dir / "bad.tvo"));
        EXPECT_EQ(run(p, {"-k", "-f", "a"}, here).status, 0);
        EXPECT_TRUE(fs::exists(dir / "a"));

        // Batch removal follows the same rule, stream by stream.
        write_file(dir / "c", data);
        r = run(p, {"-B", "--rm", "-f", "a", "c"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(fs::exists(dir / "a"));
        EXPECT_FALSE(fs::exists(dir / "c"));
    }
}

TEST(CliMessages, BatchRuns) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        const run_options here = in(dir.path());
        write_file(dir / "x", text_data(3000, 1));
        write_file(dir / "y", text_data(4000, 2));
        write_file(dir / "z", text_data(5000, 3));

        run_result r = run(p, {"-B", "x", "y", "z"}, here);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        fs::rename(dir / "x", dir / "x.orig");
        fs::rename(dir / "z", dir / "z.orig");

        // An operand without the extension is skipped with a warning and
        // leaves the status alone.
        r = run(p, {"-B", "-d", "x.tvo", "y", "z.tvo"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Warning: file y has an unknown extension, skipping.\n");
        EXPECT_EQ(read_file(dir / "x"), text_data(3000, 1));
        EXPECT_EQ(read_file(dir / "z"), text_data(5000, 3));

        // A failing stream does not stop the batch, but the run exits 1.
        std::string damaged = read_file(dir / "y.tvo");
        damaged[damaged.size() - 3] ^= 0x40;
        write_file(dir / "d.tvo", damaged);
        r = run(p, {"-B", "-t", "-v", "x.tvo", "d.tvo", "z.tvo"}, here);
        EXPECT_EQ(r.status, 1);
        const std::string x_line = statistics_line("x.tvo", true, fs::file_size(dir / "x.tvo"), 3000,
                                                   fs::file_size(dir / "x.tvo"), 3000);
        const std::string z_line = statistics_line("z.tvo", true, fs::file_size(dir / "z.tvo"), 5000,
                                                   fs::file_size(dir / "z.tvo"), 5000);
        EXPECT_EQ(r.err.substr(0, x_line.size()), x_line);
        EXPECT_NE(r.err.find("Failed to decode a block: "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - z_line.size()), z_line);
        r = run(p, {"-B", "-t", "x.tvo", "z.tvo"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");

        // -B with no operand reads standard input.
        r = run(p, {"-B", "-d"}, in(dir.path()).with_stdin(dir / "y.tvo"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, text_data(4000, 2));

        // An existing output ends the whole run at once.
        fs::remove(dir / "x.tvo");
        r = run(p, {"-B", "x.orig", "y", "z.orig"}, here);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: output file `y.tvo' already exists. Use -f to force overwrite.\n");
        EXPECT_TRUE(fs::exists(dir / "x.orig.tvo"));
        EXPECT_FALSE(fs::exists(dir / "z.orig.tvo"));

        // -B -c writes every stream to standard output, one after another.
        r = run(p, {"-B", "-c", "x.orig", "z.orig"}, here);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, read_file(dir / "x.orig.tvo") + read_file(dir / "z.tvo"));
    }
}

}  // namespace
