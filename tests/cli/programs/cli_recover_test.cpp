// Recover mode gives the same output bytes, messages and status for every
// worker count, whatever the damage: a file cut at each record boundary and
// inside each record, and a byte flipped in each part of each record.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cli_test;

namespace {

constexpr uint32_t mebibyte = 1048576;
constexpr size_t file_header = 9;
constexpr size_t record_header = 8;

// Two full blocks of 1 MiB and a short one, so that two workers split the
// records over two batches and four or more take them in one.
struct packed_file {
    std::string data;
    std::string file;
    std::vector<size_t> starts;  // offset of each record; the file size last
};

const packed_file& three_records() {
    static const packed_file packed = [] {
        packed_file p;
        p.data = text_data(2 * mebibyte + 100000, 7);
        scratch_dir dir;
        write_file(dir / "in", p.data);
        if (run(full_build, {"-b", "1", "in"}, in(dir.path())).status != 0) {
            return p;
        }
        p.file = read_file(dir / "in.tvo");
        for (size_t at = file_header; at < p.file.size(); at += record_header + get_le32(p.file, at)) {
            p.starts.push_back(at);
        }
        p.starts.push_back(p.file.size());
        return p;
    }();
    return packed;
}

// Runs -r on the damaged file with 1, 2, 4 and 64 workers; every run must
// give what the one-worker run gives. Returns the one-worker result.
run_result recover_alike(const std::string& damaged) {
    scratch_dir dir;
    write_file(dir / "bad.tvo", damaged);
    const run_result reference = run(full_build, {"-r", "-c", "-j", "1", "bad.tvo"}, in(dir.path()));
    for (const char* workers : {"2", "4", "64"}) {
        SCOPED_TRACE(std::string("-j ") + workers);
        const run_result r = run(full_build, {"-r", "-c", "-j", workers, "bad.tvo"}, in(dir.path()));
        EXPECT_EQ(r.status, reference.status);
        EXPECT_EQ(r.err, reference.err);
        EXPECT_EQ(r.out.size(), reference.out.size());
        EXPECT_TRUE(r.out == reference.out) << "output bytes differ";
    }
    return reference;
}

// One test per record, so that they run side by side.
class CliRecover : public testing::TestWithParam<size_t> {};

TEST_P(CliRecover, CutFilesSaveEveryBlockBeforeTheCut) {
    const packed_file& p = three_records();
    ASSERT_EQ(p.starts.size(), 4u);
    const size_t k = GetParam();
    const size_t start = p.starts[k];
    const size_t size = p.starts[k + 1] - start;
    const std::string before = p.data.substr(0, k * mebibyte);
    {
        SCOPED_TRACE("cut before record " + std::to_string(k));
        const run_result r = recover_alike(p.file.substr(0, start));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out == before);
    }
    // Inside the size fields, the block header and the coded bytes.
    for (const size_t cut : {size_t{2}, size_t{6}, record_header + 5, record_header + 11, size / 2, size - 1}) {
        SCOPED_TRACE("cut " + std::to_string(cut) + " bytes into record " + std::to_string(k));
        const run_result r = recover_alike(p.file.substr(0, start + cut));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Corrupt file\n");
        EXPECT_TRUE(r.out == before) << r.out.size();
    }
    if (k == 2) {
        const run_result whole = recover_alike(p.file);
        EXPECT_EQ(whole.status, 0);
        EXPECT_TRUE(whole.out == p.data);
    }
}

TEST_P(CliRecover, FlippedBytesGiveTheSameForEveryWorkerCount) {
    const packed_file& p = three_records();
    ASSERT_EQ(p.starts.size(), 4u);
    const size_t k = GetParam();
    const size_t start = p.starts[k];
    const size_t size = p.starts[k + 1] - start;
    const struct {
        const char* part;
        size_t offset;
    } parts[] = {
        {"encoded size, low byte", 0},
        {"encoded size, high byte", 3},
        {"original size", 5},
        {"checksum", record_header},
        {"primary index", record_header + 4},
        {"stage flags", record_header + 8},
        {"first stage size", record_header + 10},
        {"coded bytes", size / 2},
        {"last byte", size - 1},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(std::string(part.part) + " of record " + std::to_string(k));
        std::string damaged = p.file;
        damaged[start + part.offset] ^= 0x5A;
        const run_result r = recover_alike(damaged);
        // Whatever the damage, the blocks before it come out intact, and
        // a run that reports nothing has written the original data (the
        // coder's last byte may be one that decoding never needs).
        EXPECT_TRUE(r.out.substr(0, k * mebibyte) == p.data.substr(0, k * mebibyte));
        if (r.err.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out == p.data);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, CliRecover, testing::Values(size_t{0}, size_t{1}, size_t{2}),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return "record_" + std::to_string(info.param);
                         });

}  // namespace
