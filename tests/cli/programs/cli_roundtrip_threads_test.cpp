// Round trips through the built programs: every build decodes what every
// build writes, with one worker and with 2, 4 and 64; the one-worker forms
// are byte-identical, and the workers form differs only by the empty record
// that ends an input of a whole number of blocks.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

constexpr uint32_t mebibyte = 1048576;

// The 16-byte record holding the empty stored block.
const std::string empty_record = le32(8) + le32(0) + le32(1) + le32(0xFFFFFFFFu);

struct encoder {
    const program* build;
    std::vector<std::string> args;
};

struct size_case {
    const char* label;
    size_t length;
    bool noise;
};

// Splits a container into its records and checks the framing: sizes in
// range, every block full but the last, nothing left over.
void check_records(const std::string& file, uint32_t block_size, size_t length, bool extra_record) {
    ASSERT_GE(file.size(), 9u);
    EXPECT_EQ(file.substr(0, 5), "TVOv1");
    EXPECT_EQ(get_le32(file, 5), block_size);
    size_t offset = 9;
    uint64_t total = 0;
    std::vector<uint32_t> originals;
    while (offset < file.size()) {
        ASSERT_LE(offset + 8, file.size());
        const uint32_t encoded = get_le32(file, offset);
        const uint32_t original = get_le32(file, offset + 4);
        ASSERT_GE(encoded, 8u);
        ASSERT_LE(offset + 8 + encoded, file.size());
        originals.push_back(original);
        total += original;
        offset += 8 + encoded;
    }
    EXPECT_EQ(total, length);
    const size_t full_blocks = length / block_size;
    const size_t expected = full_blocks + (length % block_size != 0 ? 1 : 0) + (extra_record ? 1 : 0);
    ASSERT_EQ(originals.size(), expected);
    for (size_t i = 0; i < full_blocks; ++i) {
        EXPECT_EQ(originals[i], block_size);
    }
    if (extra_record) {
        EXPECT_EQ(file.substr(file.size() - 16), empty_record);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

const size_case sizes[] = {
    {"empty", 0, false},
    {"one_byte", 1, false},
    {"bytes_63", 63, false},
    {"bytes_64", 64, false},
    {"one_block", mebibyte, false},
    {"two_blocks", 2 * mebibyte, false},
    {"two_and_a_half_blocks", 5 * mebibyte / 2, false},
    {"noise_with_a_remainder", mebibyte + 12345, true},
};

void PrintTo(const size_case& c, std::ostream* os) {
    *os << c.label;
}

class CliRoundTrip : public testing::TestWithParam<size_case> {};

TEST_P(CliRoundTrip, EveryBuildReadsEveryBuild) {
    const size_case& size = GetParam();
    if (sanitized && size.length >= 2 * mebibyte) {
        GTEST_SKIP() << "kept to the smaller inputs under the sanitizers";
    }
    const encoder one_worker_encoders[] = {
        {&noworkers_build, {}},
        {&baseline_build, {}},
        {&full_build, {}},
        {&full_build, {"-j", "0"}},
        {&full_build, {"-j", "1"}},
    };
    const std::vector<std::vector<std::string>> worker_counts = {{"-j", "2"}, {"-j", "4"}, {"-j", "64"}};
    struct decoder {
        const program* build;
        std::vector<std::string> args;
        bool every_mode;  // also test and recover, not only decode
    };
    const decoder decoders[] = {
        {&noworkers_build, {}, false},
        {&baseline_build, {}, true},
        {&full_build, {"-j", "0"}, false},
        {&full_build, {"-j", "1"}, true},
        {&full_build, {"-j", "2"}, false},
        {&full_build, {"-j", "4"}, true},
        {&full_build, {"-j", "64"}, false},
    };

    scratch_dir dir;
    const std::string data = size.noise ? noise_data(size.length) : text_data(size.length);
    write_file(dir / "in", data);

    // The one-worker forms of every build are the same bytes.
    std::string one_worker_file;
    for (const encoder& e : one_worker_encoders) {
        SCOPED_TRACE(std::string(e.build->name) + (e.args.empty() ? "" : " " + e.args[1]));
        std::vector<std::string> args = {"-b", "1", "-c"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        args.push_back("in");
        const run_result r = run(*e.build, args, in(dir.path()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (one_worker_file.empty()) {
            one_worker_file = r.out;
            check_records(r.out, mebibyte, size.length, false);
        } else {
            EXPECT_TRUE(r.out == one_worker_file);
        }
    }
    write_file(dir / "one.tvo", one_worker_file);

    // With workers the records are the same, plus the empty record when the
    // input is a whole number of blocks.
    const bool whole_blocks = size.length % mebibyte == 0;
    const std::string workers_file = one_worker_file + (whole_blocks ? empty_record : "");
    for (const auto& count : worker_counts) {
        SCOPED_TRACE(count[1]);
        std::vector<std::string> args = {"-b", "1", "-c", count[0], count[1], "in"};
        const run_result r = run(full_build, args, in(dir.path()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == workers_file);
    }
    write_file(dir / "workers.tvo", workers_file);
    if (size.length == 0) {
        EXPECT_EQ(one_worker_file.size(), 9u);
        EXPECT_EQ(workers_file.size(), 25u);
    }

    for (const char* file : {"one.tvo", "workers.tvo"}) {
        for (const decoder& d : decoders) {
            SCOPED_TRACE(std::string(file) + " by " + d.build->name +
                         (d.args.empty() ? "" : " -j " + d.args[1]));
            for (const char* mode : {"-d", "-r", "-t"}) {
                if (mode != std::string("-d") && !d.every_mode) {
                    continue;
                }
                SCOPED_TRACE(mode);
                std::vector<std::string> args = {mode, "-c"};
                args.insert(args.end(), d.args.begin(), d.args.end());
                args.push_back(file);
                const run_result r = run(*d.build, args, in(dir.path()));
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                if (mode == std::string("-t")) {
                    EXPECT_EQ(r.out, "");
                } else {
                    EXPECT_TRUE(r.out == data) << "decoded " << r.out.size() << " bytes";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CliRoundTrip, testing::ValuesIn(sizes),
                         [](const testing::TestParamInfo<size_case>& info) { return info.param.label; });

TEST(CliRoundTripDefault, ThroughFilesAndStandardStreams) {
    for (const program& p : all_builds) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        const std::string data = text_data(300000, 9) + noise_data(5000, 9);
        write_file(dir / "f", data);
        run_result r = run(p, {"f"}, in(dir.path()));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string file = read_file(dir / "f.tvo");
        check_records(file, 16 * mebibyte, data.size(), false);
        EXPECT_LT(file.size(), data.size() / 2);

        r = run(p, {}, in(dir.path()).with_stdin(dir / "f"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, file);
        write_file(dir / "g.tvo", r.out);
        r = run(p, {"-d", "g.tvo"}, in(dir.path()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir / "g") == data);
    }
}

}  // namespace
