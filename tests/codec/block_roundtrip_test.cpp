// Block encoder and decoder together: the bytes the encoder writes for each
// stage path (equal to the reference encoder's), the size thresholds, large
// and real data up to a 16 MiB block, and independence of successive blocks
// on one state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "block_fixture.h"

namespace {

using fixture::bytes;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t large_block = 4 << 20;
#else
constexpr std::size_t large_block = 16 << 20;
#endif

constexpr std::size_t guard = 64;
constexpr std::uint8_t guard_byte = 0x3C;

// One state with one caller buffer of the block buffer size, guarded on
// both sides.
class session {
 public:
  explicit session(std::int32_t block_size)
      : block_size_(block_size),
        state_(fixture::make_state(block_size)),
        room_(static_cast<std::size_t>(tvo_block_buffer_size(static_cast<std::uint64_t>(block_size)))),
        area_(room_ + 2 * guard, guard_byte) {}

  bool ok() const { return state_ != nullptr; }
  tvo_error code() const { return tvo_error_code(state_.get()); }

  // The encoded block, or an empty vector when the encoder failed.
  bytes encode(const bytes &data) {
    std::copy(data.begin(), data.end(), buffer());
    const std::int32_t n = tvo_encode_block(state_.get(), buffer(), static_cast<std::int32_t>(data.size()));
    check_guards();
    if (n < 0) return {};
    EXPECT_LE(static_cast<std::size_t>(n), room_);
    return bytes(buffer(), buffer() + n);
  }

  // The decoded bytes; -1 in *returned on failure.
  bytes decode(const bytes &block, std::int32_t original, std::int32_t *returned = nullptr) {
    std::copy(block.begin(), block.end(), buffer());
    const std::int32_t n = tvo_decode_block(state_.get(), buffer(), room_, static_cast<std::int32_t>(block.size()),
                                            original);
    check_guards();
    if (returned != nullptr) *returned = n;
    if (n < 0) return {};
    return bytes(buffer(), buffer() + n);
  }

  // Encodes and decodes, checking the round trip; returns the block.
  bytes round_trip(const bytes &data) {
    const bytes block = encode(data);
    EXPECT_FALSE(block.empty()) << "encoding failed: " << int{code()};
    EXPECT_EQ(code(), TVO_NO_ERROR);
    std::int32_t returned = 0;
    const bytes back = decode(block, static_cast<std::int32_t>(data.size()), &returned);
    EXPECT_EQ(returned, static_cast<std::int32_t>(data.size())) << "decoding failed: " << int{code()};
    EXPECT_TRUE(back == data);
    return block;
  }

 private:
  std::uint8_t *buffer() { return area_.data() + guard; }
  void check_guards() const {
    EXPECT_TRUE(std::all_of(area_.begin(), area_.begin() + guard, [](std::uint8_t b) { return b == guard_byte; }));
    EXPECT_TRUE(std::all_of(area_.end() - guard, area_.end(), [](std::uint8_t b) { return b == guard_byte; }));
  }

  std::int32_t block_size_;
  fixture::state_ptr state_;
  std::size_t room_;
  bytes area_;
};

TEST(BlockRoundTrip, EveryStagePathWritesTheReferenceBytes) {
  session s(TVO_MIN_BLOCK_SIZE);
  ASSERT_TRUE(s.ok());
  struct path_case {
    const char *name;
    bytes data;
    std::uint8_t flags;
  };
  const path_case cases[] = {
      {"none", fixture::plain_data(4000, 1), 0},
      {"none, 64 bytes", fixture::plain_data(64, 2), 0},
      {"run-length", fixture::run_data(4000, 3), fixture::flag_run},
      {"run-length, 64 equal bytes", bytes(64, 'e'), fixture::flag_run},
      {"LZP", fixture::repeat_data(4000, 4), fixture::flag_lzp},
      {"both", fixture::both_data(4000, 5), fixture::flag_lzp | fixture::flag_run},
  };
  for (const path_case &c : cases) {
    SCOPED_TRACE(c.name);
    const bytes block = s.round_trip(c.data);
    ASSERT_GE(block.size(), 9u);
    EXPECT_EQ(block[8], c.flags);
    EXPECT_EQ(fixture::load_u32(block.data()), codec::crc32c(c.data.data(), c.data.size()));
    EXPECT_TRUE(block == fixture::reference_encode(c.data));
  }
}

TEST(BlockRoundTrip, SizeThresholds) {
  session s(TVO_MIN_BLOCK_SIZE);
  ASSERT_TRUE(s.ok());
  // 63 bytes are stored, 64 coded.
  EXPECT_EQ(s.round_trip(fixture::plain_data(63, 1)).size(), 71u);
  EXPECT_EQ(fixture::load_u32(s.round_trip(fixture::plain_data(64, 1)).data() + 4) == 0xFFFFFFFFu, false);
  // Run-length output of 71 bytes is not offered to the LZP stage, 72 bytes
  // are (and cannot pass it): the flags show the run-length stage alone.
  for (std::size_t run_output : {71u, 72u}) {
    // 32 bitmap bytes, 'a' run-coded by a first run of 300 (3 bytes), then
    // single bytes of values that are not run-coded.
    bytes data(300, 'a');
    while (data.size() < 300 + (run_output - 32 - 3)) data.push_back(static_cast<std::uint8_t>('b' + data.size() % 20));
    bytes run(data.size() + 32);
    ASSERT_EQ(codec::run_stage_encode(data.data(), static_cast<std::int64_t>(data.size()), run.data()),
              static_cast<std::int64_t>(run_output));
    EXPECT_EQ(s.round_trip(data)[8], fixture::flag_run) << run_output;
  }
  // The whole block size encodes; one byte more is refused.
  const bytes full = fixture::plain_data(TVO_MIN_BLOCK_SIZE, 7);
  s.round_trip(full);
  bytes over = full;
  over.push_back(0);
  EXPECT_TRUE(s.encode(over).empty());
  EXPECT_EQ(s.code(), TVO_ERR_TOO_MUCH_DATA);
}

TEST(BlockRoundTrip, SuccessiveBlocksAreIndependent) {
  const bytes a = fixture::both_data(30000, 1);
  const bytes b = fixture::repeat_data(50000, 2);
  session fresh(TVO_MIN_BLOCK_SIZE), reused(TVO_MIN_BLOCK_SIZE);
  ASSERT_TRUE(fresh.ok() && reused.ok());
  const bytes expected = fresh.encode(a);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(reused.encode(a) == expected);
  EXPECT_FALSE(reused.encode(b).empty());
  EXPECT_TRUE(reused.encode(a) == expected);
  // A failed block leaves nothing behind either.
  bytes damaged = expected;
  damaged[damaged.size() / 2] ^= 0x55;
  std::int32_t returned = 0;
  reused.decode(damaged, static_cast<std::int32_t>(a.size()), &returned);
  EXPECT_EQ(returned, -1);
  EXPECT_TRUE(reused.decode(expected, static_cast<std::int32_t>(a.size())) == a);
  EXPECT_EQ(reused.code(), TVO_NO_ERROR);
}

// Files of a folder, in name order, concatenated up to limit bytes.
bytes files_of(const std::filesystem::path &folder, std::size_t limit) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  bytes out;
  for (const auto &f : files) {
    if (out.size() >= limit) break;
    const bytes part = naive::file_prefix(f.string(), limit - out.size());
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

TEST(BlockRoundTrip, LargeAndRealData) {
  session s(static_cast<std::int32_t>(large_block));
  ASSERT_TRUE(s.ok());
  struct large_case {
    const char *name;
    bytes data;
  };
  std::vector<large_case> cases;
  cases.push_back({"random", fixture::plain_data(large_block, 1)});
  cases.push_back({"one byte value", bytes(large_block, 0x61)});
  cases.push_back({"runs", fixture::run_data(large_block / 2, 2)});
  cases.push_back({"repeats", fixture::repeat_data(large_block / 2, 3)});
  cases.push_back({"sources", files_of("/usr/include", large_block)});
  cases.push_back({"programs", files_of("/usr/bin", large_block)});
  for (const large_case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.data.size() < 1000) continue;  // a folder missing on this machine
    const bytes block = s.round_trip(c.data);
    if (std::string(c.name) != "random") {
      EXPECT_LT(block.size(), c.data.size() / 2);
    }
  }
}

}  // namespace
