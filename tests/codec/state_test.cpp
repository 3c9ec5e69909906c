// Codec state: accepted block sizes, memory accounting, error texts, and a
// constructor that releases everything when one of its requests fails.
// The program links the failing allocator in place of the codec's
// allocation pair.
#include <gtest/gtest.h>

#include <string>

#include "failing_allocator.h"
#include "state.h"
#include "tvo.h"

namespace {

TEST(State, AcceptedBlockSizes) {
  struct size_case {
    std::int32_t block_size;
    bool accepted;
  };
  const size_case cases[] = {{66559, false}, {66560, true}, {1 << 20, true}, {535822337, false},
                             {0, false},     {-1, false},   {INT32_MIN, false}};
  for (const size_case &c : cases) {
    failing_allocator::reset();
    tvo_state *state = tvo_state_create(c.block_size);
    EXPECT_EQ(state != nullptr, c.accepted) << c.block_size;
    if (!c.accepted) {
      EXPECT_EQ(failing_allocator::requests(), 0) << "nothing is allocated for a refused size";
    }
    if (state != nullptr) {
      EXPECT_EQ(failing_allocator::requests(), 5);
      EXPECT_EQ(tvo_error_code(state), TVO_NO_ERROR);
      EXPECT_STREQ(tvo_error_text(state), "No error");
      tvo_state_destroy(state);
    }
    EXPECT_EQ(failing_allocator::outstanding(), 0);
  }
}

TEST(State, LargestBlockSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator would touch every page";
#endif
  // calloc hands out untouched pages: the largest state costs address space,
  // not memory.
  tvo_state *state = tvo_state_create(535822336);
  ASSERT_NE(state, nullptr);
  tvo_state_destroy(state);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
}

TEST(State, EveryFailedRequestReleasesTheOthers) {
  for (int failing = 0; failing < 5; ++failing) {
    failing_allocator::fail_request(failing);
    EXPECT_EQ(tvo_state_create(66560), nullptr) << failing;
    EXPECT_EQ(failing_allocator::outstanding(), 0) << failing;
  }
  failing_allocator::reset();
}

TEST(State, Memory) {
  EXPECT_EQ(tvo_state_memory(66559), 0u);
  EXPECT_EQ(tvo_state_memory(535822337), 0u);
  // 5 x (block size + block size / 50) plus a fixed amount: the records, the
  // 1 MiB table, 32 spare bytes of swap buffer and 640 of work array.
  const std::uint64_t fixed = sizeof(tvo_state) + sizeof(codec::mix_coder_state) + (1u << 20) + 32 + 640;
  for (std::int32_t b : {66560, 66599, 16 << 20, 535822336}) {
    const std::uint64_t n = static_cast<std::uint64_t>(b);
    EXPECT_EQ(tvo_state_memory(b), 5 * (n + n / 50) + fixed) << b;
  }
}

TEST(State, ErrorTexts) {
  tvo_state *state = tvo_state_create(66560);
  ASSERT_NE(state, nullptr);
  struct text_case {
    int code;
    const char *text;
  };
  const text_case cases[] = {
      {0, "No error"},
      {-1, "Data index out of bounds"},
      {-2, "Burrows-Wheeler transform failed"},
      {-3, "CRC32 check failed"},
      {-4, "Malformed header"},
      {-5, "Truncated data"},
      {-6, "Too much data"},
      {-7, "Unknown error"},
      {-8, "Size of buffer `buffer_size` passed to the block decoder (tvo_decode_block) is too small. "
           "See function docs for details."},
      {-9, "Unknown error"},
      {1, "Unknown error"},
      {127, "Unknown error"},
      {-128, "Unknown error"},
  };
  for (const text_case &c : cases) {
    state->last_error = static_cast<tvo_error>(c.code);
    EXPECT_EQ(tvo_error_code(state), c.code);
    EXPECT_STREQ(tvo_error_text(state), c.text) << c.code;
  }
  tvo_state_destroy(state);
}

}  // namespace
