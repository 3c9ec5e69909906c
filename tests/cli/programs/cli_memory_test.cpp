// A decoder that runs short of memory must never pass for damaged data: the
// stream ends with "Failed to allocate memory." and status 1 in every mode,
// recover mode included, and no block is written as invalid.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cli_test;

namespace {

constexpr uint32_t mebibyte = 1048576;
const std::string allocation_failed = "Failed to allocate memory.\n";
const std::string state_failed = "Failed to create a block encoder state.\n";

// Runs the arguments under address-space limits rising from 4 MiB in steps
// of 128 KiB, up to the first limit at which the run succeeds without a word.
// The file holds a stored block ("hello"), whose decoding needs no memory,
// and then a 1 MiB block, whose inverse transform takes tables of its own:
// somewhere below the limit that suffices, the state and the buffers exist
// but those tables do not.
void sweep_limits(const program& p, const std::vector<std::string>& args, const scratch_dir& dir,
                  const std::string& data) {
    bool loaded = false;
    bool tables_failed = false;
    for (uint64_t limit = 4 * mebibyte; limit < 256 * mebibyte; limit += 128 * 1024) {
        SCOPED_TRACE("address space limit " + std::to_string(limit / 1024) + " KiB");
        const run_result r = run(p, args, in(dir.path()).with_address_space_limit(limit));
        // Below some limit the program cannot even load or start up; the
        // sweep counts from the first run that reaches its stream.
        if (!loaded && r.status != 0 && r.err != state_failed && r.err != allocation_failed) {
            continue;
        }
        loaded = true;
        if (r.status == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.out == "hello" + data);
            if (r.err.empty()) {
                break;
            }
            continue;
        }
        ASSERT_EQ(r.status, 1) << r.err;
        // A state or buffer that cannot be had ends the stream before any
        // block; the tables failing end it after the stored block.
        EXPECT_TRUE(r.err == state_failed || r.err == allocation_failed) << r.err;
        EXPECT_TRUE(r.out.empty() || r.out == "hello") << r.out.size();
        if (r.err == allocation_failed && r.out == "hello") {
            tables_failed = true;
        }
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(tables_failed) << "no limit let the state be made but not the transform's tables";
}

TEST(CliMemory, DecoderShortOfMemoryEndsTheStreamInEveryMode) {
    if (!address_space_limits_usable) {
        GTEST_SKIP() << "an address-space limit defeats the sanitizers";
    }
    scratch_dir dir;
    const std::string data = text_data(mebibyte, 8);
    write_file(dir / "hello", "hello");
    write_file(dir / "data", data);
    ASSERT_EQ(run(full_build, {"-b", "1", "hello"}, in(dir.path())).status, 0);
    ASSERT_EQ(run(full_build, {"-b", "1", "data"}, in(dir.path())).status, 0);
    // The container carries no count: the records of both files make one.
    write_file(dir / "both.tvo", read_file(dir / "hello.tvo") + read_file(dir / "data.tvo").substr(9));

    for (const program& p : all_builds) {
        for (const char* mode : {"-r", "-d"}) {
            SCOPED_TRACE(std::string(p.name) + " " + mode);
            sweep_limits(p, {mode, "-c", "both.tvo"}, dir, data);
        }
        if (p.workers) {
            SCOPED_TRACE(std::string(p.name) + " -r -j 2");
            sweep_limits(p, {"-r", "-j", "2", "-c", "both.tvo"}, dir, data);
        }
    }
}

}  // namespace
