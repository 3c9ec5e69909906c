// Damaged containers: what each mode says and returns, with one worker and
// with several, and what recover mode writes.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

constexpr uint32_t mebibyte = 1048576;
const std::string header_1m = std::string("TVOv1") + le32(mebibyte);
const std::string corrupt = "Error: Corrupt file\n";
const std::string inconsistent = "Failed to decode a block: Inconsistent headers.\n";
const std::string bad_header_size =
    "The input file is corrupted. Reason: Invalid block size in the header.\n";

std::string record(const std::string& block, uint32_t original) {
    return le32(static_cast<uint32_t>(block.size())) + le32(original) + block;
}

// A stored block as the encoder writes it for fewer than 64 bytes.
std::string stored_block(const std::string& bytes) {
    uint32_t crc = 1;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
        }
    }
    return le32(crc) + le32(0xFFFFFFFFu) + bytes;
}

struct damage_case {
    const char* label;
    std::string file;
    std::vector<std::string> modes;  // the modes that give this outcome
    int status;
    std::string err;
    std::string out;  // what decode and recover write to standard output
    std::string batch_err = "";  // the message with workers, when it differs
    bool one_worker_only = false;  // a 511 MiB stream: one state is enough
};

TEST(CliContainer, DamagedContainers) {
    const std::string tiny = stored_block("hello");
    const damage_case cases[] = {
        {"empty file", "", {"-d", "-t", "-r"}, 1, "Invalid signature.\n", ""},
        {"short signature", "TVOv", {"-d", "-t", "-r"}, 1, "Invalid signature.\n", ""},
        {"other signature", "TVOv2" + le32(mebibyte), {"-d", "-t", "-r"}, 1, "Invalid signature.\n", ""},
        {"lower-case signature", "tvov1" + le32(mebibyte), {"-d"}, 1, "Invalid signature.\n", ""},
        {"cut block size", "TVOv1" + std::string("\x00\x00\x10", 3), {"-d", "-t", "-r"}, 1, corrupt, ""},
        {"magic alone", "TVOv1", {"-d", "-t", "-r"}, 1, corrupt, ""},
        {"header only", header_1m, {"-d", "-t", "-r"}, 0, "", ""},
        {"block size 65536", std::string("TVOv1") + le32(65536), {"-d", "-t"}, 1, bad_header_size, ""},
        {"block size 512 MiB", std::string("TVOv1") + le32(512 * mebibyte), {"-d", "-t"}, 1,
         bad_header_size, ""},
        {"block size 65536, recovered", std::string("TVOv1") + le32(65536) + record(tiny, 5), {"-r"}, 0,
         bad_header_size + "Recovery mode: Proceeding.\n", "hello", "", true},
        {"encoded size 0", header_1m + le32(0) + le32(0), {"-d", "-t", "-r"}, 1, corrupt, ""},
        {"negative original size", header_1m + le32(13) + le32(0xFFFFFFFFu) + tiny, {"-d", "-t", "-r"}, 1,
         inconsistent, ""},
        {"negative encoded size", header_1m + le32(0x80000000u) + le32(5) + tiny, {"-d", "-t", "-r"}, 1,
         inconsistent, ""},
        {"encoded size above the buffer", header_1m + le32(mebibyte + mebibyte / 50 + 33) + le32(5) + tiny,
         {"-d", "-t", "-r"}, 1, inconsistent, ""},
        {"original size above the buffer", header_1m + le32(13) + le32(mebibyte + mebibyte / 50 + 33) + tiny,
         {"-d", "-t", "-r"}, 1, inconsistent, ""},
        {"cut encoded-size field", header_1m + record(tiny, 5) + std::string("\x0d\x00", 2), {"-d", "-r"}, 1,
         corrupt, "hello"},
        {"cut original-size field", header_1m + record(tiny, 5) + le32(13) + "\x05", {"-d", "-r"}, 1, corrupt,
         "hello"},
        {"record cut inside its block", header_1m + record(tiny, 5) + record(tiny, 5).substr(0, 15),
         {"-d", "-r"}, 1, corrupt, "hello"},
        {"stored block with a flipped checksum", header_1m + record("X" + tiny.substr(1), 5), {"-d", "-t"}, 1,
         "Failed to decode a block: CRC32 check failed\n", "", "Failed to decode data: CRC32 check failed\n"},
        {"stored block with a flipped checksum, recovered", header_1m + record("X" + tiny.substr(1), 5),
         {"-r"}, 0, "Writing invalid block: CRC32 check failed\n", "hello"},
        {"stored block of 65 bytes", header_1m + record(stored_block(std::string(65, 'a')), 65), {"-d"}, 1,
         "Failed to decode a block: Malformed header\n", "", "Failed to decode data: Malformed header\n"},
        {"stored block with a wrong original size", header_1m + record(tiny, 6), {"-d", "-t"}, 1,
         "Failed to decode a block: Malformed header\n", "", "Failed to decode data: Malformed header\n"},
        {"stored block with a wrong original size, recovered", header_1m + record(tiny, 4) + record(tiny, 5),
         {"-r"}, 0, "Writing invalid block: Malformed header\n", "?hello"},
        {"two good records", header_1m + record(tiny, 5) + record(stored_block(" world"), 6), {"-d", "-r"}, 0,
         "", "hello world"},
    };
    for (const damage_case& c : cases) {
        for (const std::string& mode : c.modes) {
            for (const char* workers : {"1", "2"}) {
                const bool batched = std::string(workers) != "1";
                if (batched && c.one_worker_only) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.label) + " " + mode + " -j " + workers);
                scratch_dir dir;
                write_file(dir / "in.tvo", c.file);
                const std::vector<std::string> args = mode == "-t"
                                                          ? std::vector<std::string>{mode, "-j", workers, "in.tvo"}
                                                          : std::vector<std::string>{mode, "-j", workers, "-c", "in.tvo"};
                const run_result r = run(full_build, args, in(dir.path()));
                EXPECT_EQ(r.status, c.status);
                EXPECT_EQ(r.err, batched && !c.batch_err.empty() ? c.batch_err : c.err);
                if (mode != "-t") {
                    // With workers a cut record also drops the rest of its
                    // batch in decode mode; recover mode saves it.
                    const bool batch_lost = batched && mode == "-d" && c.status == 1 && c.err == corrupt;
                    if (c.out.starts_with("?")) {
                        // A bad block is written at its recorded length,
                        // whatever it holds; the good ones follow intact.
                        EXPECT_TRUE(r.out.ends_with(c.out.substr(1))) << r.out;
                    } else {
                        EXPECT_EQ(r.out, batch_lost ? "" : c.out);
                    }
                }
            }
        }
    }
    // The builds without workers give the same answers.
    for (const program* p : {&noworkers_build, &baseline_build}) {
        for (const damage_case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + " " + c.label);
            scratch_dir dir;
            write_file(dir / "in.tvo", c.file);
            const run_result r = run(*p, {c.modes[0], "-c", "in.tvo"}, in(dir.path()));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// Three blocks of 1 MiB; the CRC of the middle one is flipped. The block
// itself is intact, so recover mode writes exactly the original data.
TEST(CliContainer, FlippedChecksumInTheMiddleBlock) {
    scratch_dir dir;
    const std::string data = text_data(3 * mebibyte - 1000, 5);
    write_file(dir / "in", data);
    ASSERT_EQ(run(full_build, {"-b", "1", "in"}, in(dir.path())).status, 0);
    std::string file = read_file(dir / "in.tvo");
    const size_t second = 9 + 8 + get_le32(file, 9);
    ASSERT_EQ(get_le32(file, second + 4), mebibyte);
    file[second + 8] ^= 0x01;  // lowest byte of the block's CRC-32C
    write_file(dir / "bad.tvo", file);

    for (const char* workers : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string("-j ") + workers);
        const bool batched = std::string(workers) != "1";
        run_result r = run(full_build, {"-d", "-c", "-j", workers, "bad.tvo"}, in(dir.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, batched ? "Failed to decode data: CRC32 check failed\n"
                                 : "Failed to decode a block: CRC32 check failed\n");
        // One worker has written the first block; a batch of two or more
        // holding the bad block writes nothing of that batch.
        const size_t written = batched ? 0 : mebibyte;
        EXPECT_TRUE(r.out == data.substr(0, written)) << r.out.size();

        r = run(full_build, {"-t", "-j", workers, "bad.tvo"}, in(dir.path()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, batched ? "Failed to decode data: CRC32 check failed\n"
                                 : "Failed to decode a block: CRC32 check failed\n");

        r = run(full_build, {"-r", "-v", "-c", "-j", workers, "bad.tvo"}, in(dir.path()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.substr(0, 42), "Writing invalid block: CRC32 check failed\n");
        EXPECT_EQ(r.err.substr(42, 12), " bad.tvo:\tOK");
        EXPECT_TRUE(r.out == data);
    }
    for (const program* p : {&noworkers_build, &baseline_build}) {
        SCOPED_TRACE(p->name);
        run_result r = run(*p, {"-r", "bad.tvo", "out"}, in(dir.path()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Writing invalid block: CRC32 check failed\n");
        EXPECT_TRUE(read_file(dir / "out") == data);
        fs::remove(dir / "out");
    }
}

// A block coded with the LZP stage alone decodes to the length of the LZP
// output; a record whose original size disagrees must fail, not come out
// at the recorded length.
TEST(CliContainer, WrongOriginalSizeOnAnLzpBlock) {
    scratch_dir dir;
    const std::string chunk = noise_data(3000, 11);
    std::string data;
    for (int i = 0; i < 12; ++i) {
        data += chunk;
    }
    write_file(dir / "in", data);
    ASSERT_EQ(run(full_build, {"-b", "1", "in"}, in(dir.path())).status, 0);
    const std::string file = read_file(dir / "in.tvo");
    ASSERT_EQ(get_le32(file, 13), data.size());
    ASSERT_EQ(static_cast<unsigned char>(file.at(25)), 2) << "expected a block with the LZP stage only";

    for (const uint32_t original : {static_cast<uint32_t>(data.size() - 1), static_cast<uint32_t>(data.size() + 1)}) {
        SCOPED_TRACE(original);
        std::string damaged = file;
        damaged.replace(13, 4, le32(original));
        write_file(dir / "bad.tvo", damaged);
        for (const char* workers : {"1", "2"}) {
            SCOPED_TRACE(workers);
            const bool batched = std::string(workers) == "2";
            run_result r = run(full_build, {"-d", "-c", "-j", workers, "bad.tvo"}, in(dir.path()));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, batched ? "Failed to decode data: Malformed header\n"
                                     : "Failed to decode a block: Malformed header\n");
            EXPECT_EQ(r.out, "");
            r = run(full_build, {"-r", "-c", "-j", workers, "bad.tvo"}, in(dir.path()));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "Writing invalid block: Malformed header\n");
            EXPECT_EQ(r.out.size(), original);
        }
        for (const program* p : {&noworkers_build, &baseline_build}) {
            const run_result r = run(*p, {"-t", "bad.tvo"}, in(dir.path()));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "Failed to decode a block: Malformed header\n");
        }
    }
}

}  // namespace
