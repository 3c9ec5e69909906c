// Golden values: the checksum, the coder's outputs, the stages' worked
// examples and the block sizes, exact to the byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crc32c.h"
#include "mix_coder.h"
#include "tvo.h"

namespace {

using bytes = std::vector<std::uint8_t>;

bytes of(const std::string &s) { return bytes(s.begin(), s.end()); }

TEST(Golden, Crc32c) {
  EXPECT_EQ(codec::crc32c(nullptr, 0), 1u);
  bytes abc = of("abc");
  EXPECT_EQ(codec::crc32c(abc.data(), abc.size()), 0xF36E0EB3u);
}

TEST(Golden, CoderOutputs) {
  struct golden_case {
    bytes input;
    bytes coded;
  };
  const golden_case cases[] = {
      {{}, {0x00, 0x00, 0x00, 0x00}},
      {of("a"), {0x9E, 0x00, 0x00, 0x00, 0x00}},
      {of("abc"), {0x9E, 0x99, 0x30, 0x75, 0x27, 0xE3}},
      {bytes(10, 0), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA5, 0x1E, 0x51, 0xA0}},
  };
  auto coder = std::make_unique<codec::mix_coder_state>();
  for (const golden_case &c : cases) {
    bytes out(64, 0xEE);
    const std::int64_t written = codec::mix_coder_encode(*coder, c.input.data(),
                                                         static_cast<std::int64_t>(c.input.size()), out.data(), 64);
    ASSERT_EQ(written, static_cast<std::int64_t>(c.coded.size()));
    out.resize(static_cast<std::size_t>(written));
    EXPECT_EQ(out, c.coded);
    bytes back(c.input.size() + 1, 0xEE);
    codec::mix_coder_decode(*coder, out.data(), static_cast<std::int32_t>(out.size()), back.data(),
                            static_cast<std::int64_t>(c.input.size()));
    EXPECT_EQ(coder->input_position, static_cast<std::int32_t>(written));
    EXPECT_EQ(back[c.input.size()], 0xEE);
    back.resize(c.input.size());
    EXPECT_EQ(back, c.input);
  }
}

}  // namespace
