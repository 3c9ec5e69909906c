// Files holding several streams back to back, as `trelvo -B -c` writes them
// and `cat` joins them: every decoding mode reads them whole, with any
// number of workers and in every build, and a damaged stream after a good
// one fails or recovers exactly as it would on its own.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using namespace cli_test;

namespace {

constexpr uint32_t mebibyte = 1048576;

// A build and the worker options it is run with.
struct runner {
    const program* build;
    std::vector<std::string> workers;
};

const runner runners[] = {{&full_build, {"-j", "1"}}, {&full_build, {"-j", "2"}},
                          {&full_build, {"-j", "4"}}, {&full_build, {"-j", "64"}},
                          {&noworkers_build, {}},     {&baseline_build, {}}};

std::string label(const runner& r) {
    std::string text = r.build->name;
    for (const std::string& a : r.workers) {
        text += " " + a;
    }
    return text;
}

// Each test runs once per build and worker count, side by side.
class CliStreams : public testing::TestWithParam<size_t> {
protected:
    static const runner& current() { return runners[GetParam()]; }
};

std::string runner_name(const testing::TestParamInfo<size_t>& info) {
    std::string name;
    for (char c : label(runners[info.param])) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, CliStreams, testing::Range<size_t>(0, std::size(runners)), runner_name);

// Runs a decoding mode (-d, -t or -r) on the file; -d and -r write to
// standard output.
run_result decode(const runner& r, const std::string& mode, const std::string& file,
                  const std::vector<std::string>& extra = {}) {
    scratch_dir dir;
    write_file(dir / "in.tvo", file);
    std::vector<std::string> args{mode};
    args.insert(args.end(), r.workers.begin(), r.workers.end());
    args.insert(args.end(), extra.begin(), extra.end());
    if (mode != "-t") {
        args.emplace_back("-c");
    }
    args.emplace_back("in.tvo");
    return run(*r.build, args, in(dir.path()));
}

// Compresses the inputs with the given options into one file on standard
// output, as `trelvo OPTIONS -c input...` does; returns its bytes.
std::string compress(const std::vector<std::string>& options, const std::vector<std::string>& inputs,
                     const program& p = full_build) {
    scratch_dir dir;
    std::vector<std::string> args = options;
    args.emplace_back("-c");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = "in" + std::to_string(i);
        write_file(dir / name, inputs[i]);
        args.push_back(name);
    }
    const run_result r = run(p, args, in(dir.path()).with_stdout(dir / "out.tvo"));
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(dir / "out.tvo");
}

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& part : parts) {
        all += part;
    }
    return all;
}

struct concatenation {
    const char* label;
    std::string file;
    std::string original;
};

std::vector<concatenation> concatenations() {
    const std::string several_blocks = text_data(2 * mebibyte + 300000, 3);
    const std::string one_block = text_data(mebibyte, 4);
    const std::string noise = noise_data(70000, 5);
    std::vector<concatenation> cases;
    {
        const std::vector<std::string> inputs{several_blocks, noise};
        cases.push_back({"two operands", compress({"-B", "-b", "1"}, inputs), joined(inputs)});
    }
    {
        // One worker writes 9-byte streams, two workers streams with the
        // 16-byte empty record.
        const std::vector<std::string> inputs{"", "", ""};
        cases.push_back({"three empty files", compress({"-B", "-b", "1"}, inputs), ""});
        cases.push_back({"three empty files, empty records", compress({"-B", "-b", "1", "-j", "2"}, inputs), ""});
    }
    {
        const std::vector<std::string> inputs{"", "abc", one_block, several_blocks, noise};
        cases.push_back({"five operands, two workers", compress({"-B", "-b", "1", "-j", "2"}, inputs),
                         joined(inputs)});
        cases.push_back({"five operands, baseline build", compress({"-B", "-b", "1"}, inputs, baseline_build),
                         joined(inputs)});
    }
    {
        // Block sizes that grow and shrink from one stream to the next.
        const std::string file = compress({"-b", "1"}, {several_blocks}) +
                                 compress({"-b", "3", "-j", "2"}, {several_blocks + noise}) +
                                 compress({"-b", "2"}, {noise}) + compress({"-b", "1", "-j", "2"}, {one_block}) +
                                 compress({"-b", "1"}, {""});
        cases.push_back(
            {"block sizes 1, 3, 2, 1, 1 MiB", file, several_blocks + several_blocks + noise + noise + one_block});
    }
    return cases;
}

TEST_P(CliStreams, ConcatenationsDecodeWhole) {
    for (const concatenation& c : concatenations()) {
        for (const char* mode : {"-d", "-t", "-r"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + mode);
            const run_result got = decode(current(), mode, c.file);
            EXPECT_EQ(got.status, 0);
            EXPECT_EQ(got.err, "");
            EXPECT_EQ(got.out.size(), std::string(mode) == "-t" ? 0 : c.original.size());
            if (std::string(mode) != "-t") {
                EXPECT_TRUE(got.out == c.original) << "output bytes differ";
            }
        }
    }
}

// The statistics count every stream: all the headers and records read, and
// every block's bytes.
TEST_P(CliStreams, StatisticsCountEveryStream) {
    const std::string data = text_data(mebibyte + 5000, 8);
    const std::string file = compress({"-B", "-b", "1"}, {data, "", data});
    const std::string counts = std::to_string(file.size()) + " -> " + std::to_string(2 * data.size()) + " bytes";
    const run_result d = decode(current(), "-d", file, {"-v"});
    EXPECT_EQ(d.status, 0);
    EXPECT_TRUE(d.err.starts_with(" in.tvo:\t" + counts + ", ")) << d.err;
    const run_result t = decode(current(), "-t", file, {"-v"});
    EXPECT_TRUE(t.err.starts_with(" in.tvo:\tOK, " + counts + ", ")) << t.err;
}

// Decoding a good stream followed by another stream gives what the good
// stream gives on its own, followed by what the other gives on its own:
// the same bytes, messages and status, whatever its damage.
void expect_as_if_alone(const runner& r, const std::string& first, const std::string& second) {
    for (const char* mode : {"-d", "-t", "-r"}) {
        SCOPED_TRACE(mode);
        const run_result before = decode(r, mode, first);
        ASSERT_EQ(before.status, 0);
        const run_result alone = decode(r, mode, second);
        const run_result both = decode(r, mode, first + second);
        EXPECT_EQ(both.status, alone.status);
        EXPECT_EQ(both.err, alone.err);
        EXPECT_EQ(both.out.size(), before.out.size() + alone.out.size());
        EXPECT_TRUE(both.out == before.out + alone.out) << "output bytes differ";
    }
}

struct second_stream {
    const char* label;
    std::string file;
    bool one_state_only = false;  // recover mode then works on 511 MiB blocks
};

TEST_P(CliStreams, DamagedSecondStreamFailsAsAlone) {
    const std::string first = compress({"-b", "1"}, {text_data(mebibyte + 200000, 9)});
    const std::string good = compress({"-b", "1"}, {text_data(2 * mebibyte + 1000, 10)});
    const size_t first_record = 9;
    const size_t second_record = first_record + 8 + get_le32(good, first_record);
    ASSERT_LT(second_record, good.size());

    auto changed = [&](size_t at, char value) {
        std::string file = good;
        file.at(at) = value;
        return file;
    };
    auto flipped = [&](size_t at) { return changed(at, static_cast<char>(good.at(at) ^ 0x10)); };
    auto with_block_size = [&](uint32_t size) { return good.substr(0, 5) + le32(size) + good.substr(9); };

    // A record whose block holds more than its stream's block size (written
    // with 2 MiB blocks, recorded in a 1 MiB stream) is malformed there,
    // even after a stream with larger blocks.
    const std::string long_block = compress({"-b", "2"}, {text_data(mebibyte + 1000, 11)});
    const std::string oversized = std::string("TVOv1") + le32(mebibyte) + long_block.substr(9);

    const std::vector<second_stream> cases{
        {"good", good},
        {"other signature", changed(4, '2')},
        {"block size 65536", with_block_size(65536), true},
        {"block size 512 MiB", with_block_size(512 * mebibyte), true},
        {"block size 0", with_block_size(0), true},
        {"flipped checksum of the first block", flipped(first_record + 8)},
        {"flipped coded byte of the first block", flipped(first_record + 40)},
        {"flipped checksum of the second block", flipped(second_record + 8)},
        {"inconsistent size of the second record", good.substr(0, second_record) + le32(0x7fffffff) +
                                                         good.substr(second_record + 4)},
        {"record cut inside its block", good.substr(0, second_record + 30)},
        {"header alone", good.substr(0, 9)},
        {"header and the 16-byte empty record", compress({"-b", "1", "-j", "2"}, {""})},
        {"block longer than the block size", oversized},
        {"after a 3 MiB stream: block longer than the block size", oversized},
    };
    const std::string larger = compress({"-b", "3"}, {text_data(mebibyte, 12)});
    const runner& r = current();
    const bool several_states = !r.workers.empty() && r.workers[1] != "1";
    for (const second_stream& c : cases) {
        if (c.one_state_only && several_states) {
            continue;
        }
        SCOPED_TRACE(c.label);
        expect_as_if_alone(r, std::string(c.label).starts_with("after") ? larger : first, c.file);
    }
}

// A header cut short, or one whose first bytes are damaged, is read as a
// record would be where it stands: a cut record, or sizes no block can have.
TEST_P(CliStreams, CutOrUnrecognisedSecondHeader) {
    const std::string first = compress({"-b", "1"}, {text_data(mebibyte + 200000, 13)});
    const std::string header = std::string("TVOv1") + le32(mebibyte);
    // A record of one byte whose block is missing: cut like a header cut
    // after eight bytes.
    const std::string cut_record = le32(1) + le32(1);
    for (size_t length = 1; length < header.size(); ++length) {
        SCOPED_TRACE("header cut to " + std::to_string(length) + " bytes");
        for (const char* mode : {"-d", "-t", "-r"}) {
            SCOPED_TRACE(mode);
            const run_result got = decode(current(), mode, first + header.substr(0, length));
            const run_result as_cut = decode(current(), mode, first + cut_record.substr(0, length));
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "Error: Corrupt file\n");
            EXPECT_EQ(got.status, as_cut.status);
            EXPECT_EQ(got.err, as_cut.err);
            EXPECT_TRUE(got.out == as_cut.out) << "output bytes differ";
        }
    }
    const std::string rest = header + compress({"-b", "1"}, {"abc"}).substr(9);
    for (size_t at = 0; at < 3; ++at) {
        std::string damaged = rest;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        SCOPED_TRACE("byte " + std::to_string(at) + " of the header damaged");
        for (const char* mode : {"-d", "-t", "-r"}) {
            SCOPED_TRACE(mode);
            const run_result got = decode(current(), mode, first + damaged);
            EXPECT_EQ(got.status, 1);
            EXPECT_EQ(got.err, "Failed to decode a block: Inconsistent headers.\n");
        }
    }
}

// Named files: `trelvo -d all.tvo` restores the joined inputs into `all`,
// and `--rm` then removes the input.
TEST(CliStreamFiles, NamedFileOfSeveralStreams) {
    const std::vector<std::string> inputs{text_data(300000, 14), noise_data(1000, 15)};
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        write_file(dir / "all.tvo", compress({"-B"}, inputs, p));
        const run_result r = run(p, {"-d", "--rm", "all.tvo"}, in(dir.path()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(dir / "all") == joined(inputs));
        EXPECT_FALSE(std::filesystem::exists(dir / "all.tvo"));
    }
}

}  // namespace
