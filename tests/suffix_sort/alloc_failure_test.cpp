// Every block the sorter obtains, through a counting allocator that can be
// told to fail the k-th request: what is requested, that nothing leaks, and
// that a failure returns SORT_ERR_MEMORY (or no context) without output.
//
// The program links the failing allocator in place of the sorter's own pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "failing_allocator.h"
#include "naive.h"
#include "parallel.h"
#include "suffix_sort.h"

namespace {

// Runs `call` once with no failure to learn its requests, then once failing
// each of them in turn: every failure must give `failure` and release all.
void each_request_fails(const std::function<bool()> &call_succeeds, int expected_requests,
                        const char *what) {
  failing_allocator::reset();
  EXPECT_TRUE(call_succeeds()) << what;
  EXPECT_EQ(failing_allocator::requests(), expected_requests) << what;
  EXPECT_EQ(failing_allocator::outstanding(), 0) << what;
  for (int k = 0; k < expected_requests; ++k) {
    failing_allocator::fail_request(k);
    EXPECT_FALSE(call_succeeds()) << what << " failing request " << k;
    EXPECT_EQ(failing_allocator::outstanding(), 0) << what << " failing request " << k;
  }
}

std::vector<std::uint8_t> banana_bwt() { return naive::bytes_of("annbaa"); }

}  // namespace

TEST(Allocation, InverseTablesPerCall) {
  struct inverse_case {
    std::int32_t n, threads;
    int requests;
    std::size_t lookup_bytes;
  };
  const inverse_case cases[] = {
      {6, 1, 2, 2 * 7},
      {131072, 4, 2, 2 * 131073},
      {131073, 1, 2, 2 * 65537},
      {262143, 4, 2, 2 * 131072},
      {262144, 4, 3, 2 * 131073},
      {262144, 1, 2, 2 * 131073},
  };
  for (const inverse_case &c : cases) {
    const std::vector<std::uint8_t> text =
        c.n == 6 ? naive::bytes_of("banana") : naive::random_bytes(c.n, 256, c.n);
    const naive::transform t = naive::bwt_from_suffix_array(text, naive::suffix_array_doubling(text));
    std::vector<std::uint8_t> output(c.n);
    std::vector<std::uint32_t> work(c.n + 1);
    auto run = [&] {
      output.assign(c.n, 0x77);
      const sort_status status = bwt_inverse_threads(t.bytes.data(), output.data(), work.data(),
                                                     c.n, nullptr, t.primary_index, c.threads);
      if (status == SORT_ERR_MEMORY) {
        // Nothing is written before the tables are there.
        EXPECT_EQ(output, std::vector<std::uint8_t>(c.n, 0x77));
        return false;
      }
      EXPECT_EQ(status, SORT_OK);
      EXPECT_EQ(output, text);
      return true;
    };
    each_request_fails(run, c.requests, "bwt_inverse_threads");
    failing_allocator::reset();
    run();
    ASSERT_EQ(failing_allocator::sizes().size(), std::size_t(c.requests));
    EXPECT_EQ(failing_allocator::sizes()[0], 65536u * 4);
    EXPECT_EQ(failing_allocator::sizes()[1], c.lookup_bytes) << c.n;
    if (c.requests == 3) {
      EXPECT_EQ(failing_allocator::sizes()[2], std::size_t(c.threads) * 263168);
    }
  }
}

TEST(Allocation, ContextsReleaseWhatTheyTookOnFailure) {
  each_request_fails([] {
    sort_context *c = sort_context_create_threads(3);
    sort_context_free(c);
    return c != nullptr;
  }, 5, "sort_context_create_threads");
  each_request_fails([] {
    sort_context *c = sort_context_create();
    sort_context_free(c);
    return c != nullptr;
  }, 2, "sort_context_create");
  each_request_fails([] {
    bwt_inverse_context *c = bwt_inverse_context_create_threads(3);
    bwt_inverse_context_free(c);
    return c != nullptr;
  }, 4, "bwt_inverse_context_create_threads");
  each_request_fails([] {
    bwt_inverse_context *c = bwt_inverse_context_create();
    bwt_inverse_context_free(c);
    return c != nullptr;
  }, 3, "bwt_inverse_context_create");
  failing_allocator::reset();
  bwt_inverse_context *c = bwt_inverse_context_create_threads(2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(failing_allocator::sizes()[2], 2 * 131073u);
  EXPECT_EQ(failing_allocator::sizes()[3], 2 * 263168u);
  // A context's calls obtain nothing.
  const int before = failing_allocator::requests();
  std::vector<std::uint8_t> output(6);
  std::vector<std::uint32_t> work(7);
  EXPECT_EQ(bwt_inverse_ctx(c, banana_bwt().data(), output.data(), work.data(), 6, nullptr, 4),
            SORT_OK);
  EXPECT_EQ(output, naive::bytes_of("banana"));
  EXPECT_EQ(failing_allocator::requests(), before);
  bwt_inverse_context_free(c);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
}

TEST(Allocation, ThreadSlotsAlwaysRequestAllThreeBlocks) {
  for (int k = 0; k < 3; ++k) {
    failing_allocator::fail_request(k);
    EXPECT_EQ(suffix_sort::thread_slots_create(4), nullptr);
    EXPECT_EQ(failing_allocator::requests(), 3);
    EXPECT_EQ(failing_allocator::outstanding(), 0);
  }
  failing_allocator::reset();
  suffix_sort::thread_slot *slots = suffix_sort::thread_slots_create(4);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(failing_allocator::sizes(), (std::vector<std::size_t>{4 * 64, 4 * 4096, 4 * 196608}));
  suffix_sort::thread_slots_free(slots);
  EXPECT_EQ(failing_allocator::outstanding(), 0);
}

TEST(Allocation, ForwardEntriesFailWithoutTheirTables) {
  const std::vector<std::uint8_t> text = naive::bytes_of("mississippi");
  std::vector<std::int32_t> work(32), sa(32), samples(8);
  std::vector<std::uint8_t> output(11);
  struct forward_case {
    const char *name;
    std::function<sort_status()> call;
    int fail_at;
  };
  const forward_case cases[] = {
      {"bwt_forward table", [&] { return bwt_forward(text.data(), output.data(), work.data(), 11, 0, nullptr); }, 0},
      {"bwt_forward_threads slots", [&] { return bwt_forward_threads(text.data(), output.data(), work.data(), 11, 0, nullptr, 4); }, 1},
      {"bwt_forward_threads table", [&] { return bwt_forward_threads(text.data(), output.data(), work.data(), 11, 0, nullptr, 4); }, 3},
      {"bwt_forward_sampled table", [&] { return bwt_forward_sampled(text.data(), output.data(), work.data(), 11, 0, nullptr, 2, samples.data()); }, 0},
      {"suffix_array_bytes table", [&] { return suffix_array_bytes(text.data(), sa.data(), 11, 0, nullptr); }, 0},
      {"suffix_array_bytes_threads slots", [&] { return suffix_array_bytes_threads(text.data(), sa.data(), 11, 0, nullptr, 2); }, 0},
      {"suffix_array_int32_threads slots", [&] {
         std::vector<std::int32_t> symbols = {2, 1, 3, 1, 0};
         return suffix_array_int32_threads(symbols.data(), sa.data(), 5, 4, 0, 3);
       }, 2},
  };
  for (const forward_case &c : cases) {
    failing_allocator::fail_request(c.fail_at);
    EXPECT_EQ(c.call(), SORT_ERR_MEMORY) << c.name;
    EXPECT_EQ(failing_allocator::outstanding(), 0) << c.name;
  }
}
