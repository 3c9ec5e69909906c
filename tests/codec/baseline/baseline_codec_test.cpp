// The baseline build's codec: the portable checksum, and the same encoded
// bytes as the reference encoder (and so as the full build) on every stage
// path.
#include <gtest/gtest.h>

#include "../block_fixture.h"

namespace {

using fixture::bytes;

TEST(BaselineCodec, PortableChecksum) {
  EXPECT_FALSE(codec::crc32c_uses_instruction());
  const bytes abc = fixture::of("abc");
  EXPECT_EQ(codec::crc32c(abc.data(), abc.size()), 0xF36E0EB3u);
}

TEST(BaselineCodec, SameBlocksOnEveryPath) {
  auto state = fixture::make_state(TVO_MIN_BLOCK_SIZE);
  ASSERT_NE(state, nullptr);
  const bytes inputs[] = {
      fixture::of("stored"),       fixture::plain_data(3000, 1), fixture::run_data(3000, 2),
      fixture::repeat_data(3000, 3), fixture::both_data(3000, 4),
  };
  bytes buffer(static_cast<std::size_t>(tvo_block_buffer_size(TVO_MIN_BLOCK_SIZE)));
  for (const bytes &in : inputs) {
    SCOPED_TRACE(in.size());
    std::copy(in.begin(), in.end(), buffer.begin());
    const std::int32_t n = tvo_encode_block(state.get(), buffer.data(), static_cast<std::int32_t>(in.size()));
    ASSERT_GT(n, 0);
    EXPECT_TRUE(bytes(buffer.begin(), buffer.begin() + n) == fixture::reference_encode(in));
    ASSERT_EQ(tvo_decode_block(state.get(), buffer.data(), buffer.size(), n, static_cast<std::int32_t>(in.size())),
              static_cast<std::int32_t>(in.size()));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), buffer.begin()));
  }
}

}  // namespace
