// The block decoder on blocks of every stage path built by the reference
// encoder, and on damaged copies of them: one field changed per case, each
// with the error it must give. Guard bytes surround the caller's buffer and
// every area of the state (the state's allocation pair is replaced here), so
// a read or write beyond them shows up under the sanitizers and as a broken
// guard without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "block_fixture.h"
#include "memory.h"
#include "state.h"

namespace {

constexpr std::size_t guard = 64;
constexpr std::uint8_t guard_byte = 0xA7;
int broken_guards = 0;

void check_guards(const std::uint8_t *p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != guard_byte) {
      ++broken_guards;
      return;
    }
  }
}

}  // namespace

namespace codec {

// Each block: [size][guard][block][guard]; the guards are checked on release.
void *state_alloc(std::size_t size, bool zeroed) {
  auto *raw = static_cast<std::uint8_t *>(std::malloc(size + 3 * guard));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  std::memset(raw + guard, guard_byte, guard);
  std::memset(raw + 2 * guard + size, guard_byte, guard);
  if (zeroed) std::memset(raw + 2 * guard, 0, size);
  return raw + 2 * guard;
}

void state_free(void *block) {
  if (block == nullptr) return;
  auto *raw = static_cast<std::uint8_t *>(block) - 2 * guard;
  std::size_t size;
  std::memcpy(&size, raw, sizeof size);
  check_guards(raw + guard, guard);
  check_guards(raw + 2 * guard + size, guard);
  std::free(raw);
}

}  // namespace codec

namespace {

using fixture::bytes;

constexpr std::int32_t block_size = TVO_MIN_BLOCK_SIZE;
const std::uint64_t capacity = tvo_block_buffer_size(block_size);

struct path_case {
  const char *name;
  bytes data;
  std::uint8_t flags;
};

const std::vector<path_case> &paths() {
  static const std::vector<path_case> all = {
      {"none", fixture::plain_data(3000, 21), 0},
      {"run-length", fixture::run_data(3000, 22), fixture::flag_run},
      {"LZP", fixture::repeat_data(3000, 23), fixture::flag_lzp},
      {"both", fixture::both_data(3000, 24), fixture::flag_lzp | fixture::flag_run},
  };
  return all;
}

// One decoder call on a guarded copy of the block.
struct decode_call {
  bytes block;
  std::uint64_t buffer_size;
  std::int32_t encoded_size;
  std::int32_t original_size;
};

struct decode_result {
  std::int32_t returned;
  tvo_error code;
  bytes output;
};

decode_result run(tvo_state *state, const decode_call &call) {
  const std::size_t room = static_cast<std::size_t>(std::max<std::uint64_t>(call.buffer_size, call.block.size()));
  bytes area(room + 2 * guard, guard_byte);
  std::uint8_t *buffer = area.data() + guard;
  std::memset(buffer, 0, room);
  std::memcpy(buffer, call.block.data(), call.block.size());
  decode_result r;
  r.returned = tvo_decode_block(state, buffer, call.buffer_size, call.encoded_size, call.original_size);
  r.code = tvo_error_code(state);
  if (r.returned > 0) r.output.assign(buffer, buffer + r.returned);
  check_guards(area.data(), guard);
  check_guards(area.data() + guard + room, guard);
  return r;
}

TEST(BlockDecode, EveryPathFromTheReferenceEncoder) {
  auto state = fixture::make_state(block_size);
  ASSERT_NE(state, nullptr);
  for (const path_case &p : paths()) {
    SCOPED_TRACE(p.name);
    const bytes block = fixture::reference_encode(p.data);
    ASSERT_EQ(block[8], p.flags) << "the test data takes the path it is named for";
    const auto n = static_cast<std::int32_t>(p.data.size());
    const decode_result r = run(state.get(), {block, capacity, static_cast<std::int32_t>(block.size()), n});
    EXPECT_EQ(r.returned, n);
    EXPECT_EQ(r.code, TVO_NO_ERROR);
    EXPECT_EQ(r.output, p.data);
  }
  state.reset();
  EXPECT_EQ(broken_guards, 0);
}

// A mutation of one valid block: what it changes and the codes it may give.
struct mutation {
  const char *name;
  std::function<void(decode_call &, std::int32_t m)> apply;
  // Expected code for each path: none, run-length, LZP, both. A path with
  // two accepted codes lists both (the damage may surface in either check).
  std::vector<std::set<int>> codes;
  std::uint8_t only_flags = 0;  // paths whose flags include all of these
};

void put_i32(bytes &b, std::size_t at, std::int64_t v) {
  fixture::store_u32(b.data() + at, static_cast<std::uint32_t>(v));
}

TEST(BlockDecode, FieldMutations) {
  constexpr int ok = TVO_NO_ERROR;
  constexpr int small = TVO_ERR_BUFFER_TOO_SMALL;
  constexpr int header = TVO_ERR_HEADER;
  constexpr int checksum = TVO_ERR_CHECKSUM;
  constexpr int transform = TVO_ERR_TRANSFORM;
  auto same = [](int code) { return std::vector<std::set<int>>(4, {code}); };
  // Damage of coded data: the CRC-32C or a stage catches it; with the LZP
  // stage alone, the length it produces may also differ from the original
  // size.
  const std::vector<std::set<int>> damaged = {{checksum}, {checksum}, {checksum, header}, {checksum}};

  const std::size_t lzp_at = 9;
  auto rle_at = [](const decode_call &c) { return (c.block[8] & fixture::flag_lzp) ? 13u : 9u; };

  const std::vector<mutation> mutations = {
      {"unchanged", [](decode_call &, std::int32_t) {}, same(ok)},
      {"buffer_size 8", [](decode_call &c, std::int32_t) { c.buffer_size = 8; }, same(small)},
      {"buffer_size 0", [](decode_call &c, std::int32_t) { c.buffer_size = 0; }, same(small)},
      {"encoded size -1", [](decode_call &c, std::int32_t) { c.encoded_size = -1; }, same(small)},
      {"encoded size INT32_MIN", [](decode_call &c, std::int32_t) { c.encoded_size = INT32_MIN; }, same(small)},
      {"encoded size above buffer_size",
       [](decode_call &c, std::int32_t) { c.buffer_size = static_cast<std::uint64_t>(c.encoded_size) - 1; },
       same(small)},
      {"encoded size above the block buffer",
       [](decode_call &c, std::int32_t) {
         c.buffer_size = capacity + 100;
         c.encoded_size = static_cast<std::int32_t>(capacity) + 1;
       },
       same(header)},
      {"encoded size 7", [](decode_call &c, std::int32_t) { c.encoded_size = 7; }, same(header)},
      {"encoded size 8", [](decode_call &c, std::int32_t) { c.encoded_size = 8; }, same(header)},
      {"encoded size below the header",
       [](decode_call &c, std::int32_t) { c.encoded_size = static_cast<std::int32_t>(fixture::header_size(c.block)) - 1; },
       {{header}, {header}, {header}, {header}}},
      {"encoded size of the header alone",
       [](decode_call &c, std::int32_t) { c.encoded_size = static_cast<std::int32_t>(fixture::header_size(c.block)); },
       damaged},
      {"buffer_size below the header",
       [](decode_call &c, std::int32_t) {
         c.buffer_size = fixture::header_size(c.block) - 1;
         c.encoded_size = 9;
       },
       same(small)},
      {"bwt_index 0", [](decode_call &c, std::int32_t) { put_i32(c.block, 4, 0); }, same(transform)},
      {"bwt_index -2", [](decode_call &c, std::int32_t) { put_i32(c.block, 4, -2); }, same(transform)},
      {"bwt_index m + 1", [](decode_call &c, std::int32_t m) { put_i32(c.block, 4, m + 1); }, same(header)},
      {"bwt_index INT32_MAX", [](decode_call &c, std::int32_t) { put_i32(c.block, 4, INT32_MAX); }, same(header)},
      {"bwt_index m", [](decode_call &c, std::int32_t m) { put_i32(c.block, 4, m); }, damaged},
      {"crc32c flipped", [](decode_call &c, std::int32_t) { c.block[0] ^= 0x10; }, same(checksum)},
      {"lzp_size -1", [&](decode_call &c, std::int32_t) { put_i32(c.block, lzp_at, -1); }, same(header),
       fixture::flag_lzp},
      {"lzp_size above the block buffer",
       [&](decode_call &c, std::int32_t) { put_i32(c.block, lzp_at, static_cast<std::int64_t>(capacity) + 1); },
       same(header), fixture::flag_lzp},
      {"lzp_size above buffer_size",
       [&](decode_call &c, std::int32_t m) {
         c.buffer_size = static_cast<std::uint64_t>(m) - 1;
       },
       same(small), fixture::flag_lzp},
      {"lzp_size 3", [&](decode_call &c, std::int32_t) { put_i32(c.block, lzp_at, 3); put_i32(c.block, 4, 1); },
       same(checksum), fixture::flag_lzp},
      {"rle_size -1", [&](decode_call &c, std::int32_t) { put_i32(c.block, rle_at(c), -1); }, same(header),
       fixture::flag_run},
      {"rle_size above the block buffer",
       [&](decode_call &c, std::int32_t) { put_i32(c.block, rle_at(c), static_cast<std::int64_t>(capacity) + 1); },
       same(header), fixture::flag_run},
      {"original size -1", [](decode_call &c, std::int32_t) { c.original_size = -1; }, same(header)},
      {"original size above the block buffer",
       [](decode_call &c, std::int32_t) { c.original_size = static_cast<std::int32_t>(capacity) + 1; },
       same(header)},
      {"original size above the block size",
       [](decode_call &c, std::int32_t) { c.original_size = block_size + 1; },
       {{header}, {checksum}, {header}, {checksum}}},
      {"original size one less", [](decode_call &c, std::int32_t) { --c.original_size; },
       {{checksum, header}, {checksum}, {header}, {checksum}}},
      {"original size one more", [](decode_call &c, std::int32_t) { ++c.original_size; },
       {{checksum, header}, {checksum}, {header}, {checksum}}},
      {"first coder byte flipped",
       [](decode_call &c, std::int32_t) { c.block[fixture::header_size(c.block)] ^= 0x01; }, damaged},
      {"middle coder byte flipped",
       [](decode_call &c, std::int32_t) { c.block[(fixture::header_size(c.block) + c.block.size()) / 2] ^= 0x40; },
       damaged},
      {"coder bytes cut to half",
       [](decode_call &c, std::int32_t) {
         c.encoded_size = static_cast<std::int32_t>((fixture::header_size(c.block) + c.block.size()) / 2);
       },
       damaged},
      {"unknown flag bits", [](decode_call &c, std::int32_t) { c.block[8] |= 0xF9; }, same(ok)},
  };

  auto state = fixture::make_state(block_size);
  ASSERT_NE(state, nullptr);
  for (std::size_t path = 0; path < paths().size(); ++path) {
    const path_case &p = paths()[path];
    const bytes block = fixture::reference_encode(p.data);
    ASSERT_EQ(block[8], p.flags);
    const std::int32_t m = static_cast<std::int32_t>(
        (p.flags & fixture::flag_lzp)   ? fixture::load_u32(block.data() + 9)
        : (p.flags & fixture::flag_run) ? fixture::load_u32(block.data() + 9)
                                        : p.data.size());
    for (const mutation &mu : mutations) {
      if ((p.flags & mu.only_flags) != mu.only_flags) continue;
      SCOPED_TRACE(std::string(p.name) + ": " + mu.name);
      decode_call call{block, capacity, static_cast<std::int32_t>(block.size()),
                       static_cast<std::int32_t>(p.data.size())};
      mu.apply(call, m);
      // A failure first leaves a different code, so each case shows its own.
      state->last_error = 99;
      const decode_result r = run(state.get(), call);
      EXPECT_EQ(mu.codes[path].count(r.code), 1u) << "code " << int{r.code};
      if (r.code == TVO_NO_ERROR) {
        EXPECT_EQ(r.returned, call.original_size);
        EXPECT_EQ(r.output, p.data);
      } else {
        EXPECT_EQ(r.returned, -1);
      }
    }
  }
  state.reset();
  EXPECT_EQ(broken_guards, 0);
}

TEST(BlockDecode, StoredBlocks) {
  auto state = fixture::make_state(block_size);
  ASSERT_NE(state, nullptr);
  // The encoder stores at most 63 bytes; the decoder takes 64 too.
  struct stored_case {
    std::size_t payload;
    std::int32_t original;
    bool crc_right;
    int code;
  };
  const stored_case cases[] = {
      {0, 0, true, TVO_NO_ERROR},        {1, 1, true, TVO_NO_ERROR},     {63, 63, true, TVO_NO_ERROR},
      {64, 64, true, TVO_NO_ERROR},      {65, 65, true, TVO_ERR_HEADER}, {63, 62, true, TVO_ERR_HEADER},
      {63, 64, true, TVO_ERR_HEADER},    {0, 5000, true, TVO_ERR_HEADER}, {10, 10, false, TVO_ERR_CHECKSUM},
  };
  for (const stored_case &c : cases) {
    SCOPED_TRACE(c.payload);
    const bytes data = naive::random_bytes(c.payload, 256, c.payload);
    bytes block(8);
    fixture::store_u32(block.data(), codec::crc32c(data.data(), data.size()) ^ (c.crc_right ? 0 : 1));
    fixture::store_u32(block.data() + 4, 0xFFFFFFFFu);
    block.insert(block.end(), data.begin(), data.end());
    state->last_error = TVO_ERR_TRANSFORM;
    const decode_result r = run(state.get(), {block, capacity, static_cast<std::int32_t>(block.size()), c.original});
    EXPECT_EQ(r.code, c.code);
    if (c.code == TVO_NO_ERROR) {
      EXPECT_EQ(r.returned, static_cast<std::int32_t>(c.payload));
      EXPECT_EQ(r.output, data);
    }
  }
  state.reset();
  EXPECT_EQ(broken_guards, 0);
}

TEST(BlockDecode, StoredFuzzSeedsDecode) {
  // Each seed is the original size and a valid block of one stage path.
  auto state = fixture::make_state(block_size);
  ASSERT_NE(state, nullptr);
  int seeds = 0;
  for (const auto &entry : std::filesystem::directory_iterator(TRELVO_FUZZ_CORPUS "/decode_block")) {
    SCOPED_TRACE(entry.path().string());
    const bytes seed = naive::file_prefix(entry.path().string(), 1 << 20);
    ASSERT_GE(seed.size(), 12u);
    const auto original = static_cast<std::int32_t>(fixture::load_u32(seed.data()));
    const bytes block(seed.begin() + 4, seed.end());
    const decode_result r = run(state.get(), {block, capacity, static_cast<std::int32_t>(block.size()), original});
    EXPECT_EQ(r.code, TVO_NO_ERROR);
    EXPECT_EQ(r.returned, original);
    ++seeds;
  }
  EXPECT_GE(seeds, 5);
  state.reset();
  EXPECT_EQ(broken_guards, 0);
}

TEST(BlockDecode, FitsInPlace) {
  bytes stored = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};
  EXPECT_EQ(tvo_decode_fits_in_place(stored.data(), 8, 0), -1);
  EXPECT_EQ(tvo_decode_fits_in_place(stored.data(), 9, 0), 1);
  bytes coded(30, 0);
  coded[4] = 5;
  coded[8] = fixture::flag_lzp | fixture::flag_run;
  fixture::store_u32(coded.data() + 9, 100);   // lzp_size
  fixture::store_u32(coded.data() + 13, 200);  // rle_size
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 16, 500), -1);
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 17, 200), 1);
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 17, 199), 0);
  fixture::store_u32(coded.data() + 13, 0xFFFFFFFFu);  // negative counts as 0
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 17, 100), 1);
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 17, 99), 0);
  coded[8] = 0;
  EXPECT_EQ(tvo_decode_fits_in_place(coded.data(), 9, 0), 1);
}

}  // namespace
