// The byte forward entries in their plain, context and thread forms against
// the reference order, and round trips through the inverse transform.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_oracle.h"
#include "byte_phases.h"
#include "suffix_sort.h"

namespace {

using namespace byte_oracle;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t large_text = 70000;
#else
constexpr std::size_t large_text = 300000;
#endif

struct named_text {
  std::string name;
  bytes text;
};

std::vector<named_text> byte_texts() {
  bytes edges = naive::random_bytes(large_text, 256, 21);
  for (auto &b : edges) b = b < 120 ? 0 : b < 240 ? 255 : b;
  return {
      {"banana", naive::bytes_of("banana")},
      {"ab", naive::bytes_of("ab")},
      {"ba", naive::bytes_of("ba")},
      {"random 256", naive::random_bytes(large_text, 256, 1)},
      {"random 4", naive::random_bytes(large_text + 3, 4, 2)},
      {"binary", naive::random_bytes(65536, 2, 3)},
      {"short random", naive::random_bytes(65535, 256, 4)},
      {"fibonacci", naive::fibonacci_word(large_text)},
      {"distinct words", distinct_words_text(large_text, 5)},
      {"bytes 0 and 255", edges},
      {"one byte", bytes(5000, 'x')},
  };
}

// Thread counts of the _threads forms: one, teams that do not divide the
// ranges evenly, and the runtime's default (on short texts only: a loaded
// machine makes large teams slow to meet at barriers).
constexpr std::int32_t thread_counts[] = {1, 2, 3, 0};
std::int32_t thread_count_for(int index, std::size_t n) {
  return thread_counts[index] == 0 && n > 10000 ? 4 : thread_counts[index];
}

// Restores the text from a transform and its sampled indexes.
bytes inverse_of(const std::vector<std::uint8_t> &bwt, std::int32_t interval,
                 const std::vector<std::int32_t> &sampled) {
  const std::int32_t n = static_cast<std::int32_t>(bwt.size());
  std::vector<std::uint32_t> work(n + 1, 0);
  bytes restored(n);
  const sort_status status = bwt_inverse_sampled(bwt.data(), restored.data(), work.data(), n,
                                                 nullptr, interval, sampled.data());
  EXPECT_EQ(status, 0);
  return restored;
}

TEST(ByteEntries, WorkedExamples) {
  const bytes banana = naive::bytes_of("banana");
  std::vector<std::int32_t> sa(6), work(6), samples(3);
  std::vector<std::uint8_t> out(6);
  EXPECT_EQ(suffix_array_bytes(banana.data(), sa.data(), 6, 0, nullptr), 0);
  EXPECT_EQ(sa, (std::vector<std::int32_t>{5, 3, 1, 0, 4, 2}));
  EXPECT_EQ(bwt_forward(banana.data(), out.data(), work.data(), 6, 0, nullptr), 4);
  EXPECT_EQ(out, naive::bytes_of("annbaa"));
  EXPECT_EQ(bwt_forward_sampled(banana.data(), out.data(), work.data(), 6, 0, nullptr, 2,
                                samples.data()),
            0);
  EXPECT_EQ(out, naive::bytes_of("annbaa"));
  EXPECT_EQ(samples, (std::vector<std::int32_t>{4, 6, 5}));
  EXPECT_EQ(inverse_of(out, 2, samples), banana);
  EXPECT_EQ(inverse_of(out, 6, {4}), banana);

  const bytes ab = naive::bytes_of("ab");
  std::vector<std::uint8_t> out2(2);
  EXPECT_EQ(bwt_forward(ab.data(), out2.data(), work.data(), 2, 0, nullptr), 1);
  EXPECT_EQ(out2, naive::bytes_of("ba"));
}

TEST(ByteEntries, SuffixArrayInEveryForm) {
  sort_context *context = sort_context_create();
  sort_context *context3 = sort_context_create_threads(3);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context3, nullptr);
  for (const named_text &nt : byte_texts()) {
    const bytes &t = nt.text;
    const std::int32_t n = static_cast<std::int32_t>(t.size());
    const reference ref = reference_of(t, false);
    std::vector<std::int32_t> hist(256);
    std::vector<std::int32_t> expected_hist(256);
    for (std::uint8_t b : t) ++expected_hist[b];
    for (int form = 0; form < 3 + 4; ++form) {
      std::vector<std::int32_t> sa(n + 5, -1);
      sort_status status;
      if (form == 0)
        status = suffix_array_bytes(t.data(), sa.data(), n, 5, hist.data());
      else if (form == 1)
        status = suffix_array_bytes_ctx(context, t.data(), sa.data(), n, 5, hist.data());
      else if (form == 2)
        status = suffix_array_bytes_ctx(context3, t.data(), sa.data(), n, 5, hist.data());
      else
        status = suffix_array_bytes_threads(t.data(), sa.data(), n, 5, hist.data(),
                                            thread_count_for(form - 3, t.size()));
      EXPECT_EQ(status, 0) << nt.name << " form " << form;
      EXPECT_TRUE(std::equal(ref.sa.begin(), ref.sa.end(), sa.begin())) << nt.name << " form " << form;
      EXPECT_EQ(hist, expected_hist) << nt.name << " form " << form;
    }
  }
  sort_context_free(context3);
  sort_context_free(context);
}

TEST(ByteEntries, TransformInEveryFormAndBack) {
  sort_context *context = sort_context_create();
  sort_context *context2 = sort_context_create_threads(2);
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context2, nullptr);
  for (const named_text &nt : byte_texts()) {
    const bytes &t = nt.text;
    const std::int32_t n = static_cast<std::int32_t>(t.size());
    const naive::transform &expected = reference_of(t, false).bwt;
    for (int form = 0; form < 3 + 4; ++form) {
      std::vector<std::int32_t> work(n);
      std::vector<std::uint8_t> out(n, 0xEE);
      sort_status index;
      if (form == 0)
        index = bwt_forward(t.data(), out.data(), work.data(), n, 0, nullptr);
      else if (form == 1)
        index = bwt_forward_ctx(context, t.data(), out.data(), work.data(), n, 0, nullptr);
      else if (form == 2)
        index = bwt_forward_ctx(context2, t.data(), out.data(), work.data(), n, 0, nullptr);
      else
        index = bwt_forward_threads(t.data(), out.data(), work.data(), n, 0, nullptr,
                                    thread_count_for(form - 3, t.size()));
      EXPECT_EQ(index, expected.primary_index) << nt.name << " form " << form;
      EXPECT_EQ(out, expected.bytes) << nt.name << " form " << form;
      // As the codec decodes: the primary index as the one sampled index.
      if (form == 0) {
        EXPECT_EQ(inverse_of(out, n, {index}), t) << nt.name;
      }
    }
    for (std::int32_t interval : {2, 4, 64}) {
      const std::vector<std::int32_t> expected_samples = naive::sampled_indexes(expected, interval);
      for (int form = 0; form < 3 + 4; ++form) {
        std::vector<std::int32_t> work(n + 1);
        std::vector<std::uint8_t> out(n, 0xEE);
        std::vector<std::int32_t> samples((n - 1) / interval + 1, -1);
        sort_status status;
        if (form == 0)
          status = bwt_forward_sampled(t.data(), out.data(), work.data(), n, 1, nullptr, interval,
                                       samples.data());
        else if (form == 1)
          status = bwt_forward_sampled_ctx(context, t.data(), out.data(), work.data(), n, 1,
                                           nullptr, interval, samples.data());
        else if (form == 2)
          status = bwt_forward_sampled_ctx(context2, t.data(), out.data(), work.data(), n, 1,
                                           nullptr, interval, samples.data());
        else
          status = bwt_forward_sampled_threads(t.data(), out.data(), work.data(), n, 1, nullptr,
                                               interval, samples.data(), thread_count_for(form - 3, t.size()));
        const std::string label = nt.name + " interval " + std::to_string(interval) + " form " +
                                  std::to_string(form);
        EXPECT_EQ(status, 0) << label;
        EXPECT_EQ(samples, expected_samples) << label;
        EXPECT_EQ(out, expected.bytes) << label;
        if (form == 0) {
          EXPECT_EQ(inverse_of(out, interval, samples), t) << label;
        }
      }
    }
  }
  sort_context_free(context2);
  sort_context_free(context);
}

TEST(ByteEntries, MultistringInEveryForm) {
  sort_context *context = sort_context_create();
  ASSERT_NE(context, nullptr);
  const bytes texts[] = {{97, 0, 97, 0},
                         {98, 97, 0},
                         multistring_text(20, 5, 2, 1),
                         multistring_text(large_text / 8, 12, 3, 2),
                         multistring_text(large_text / 30, 50, 255, 3)};
  for (const bytes &t : texts) {
    const std::int32_t n = static_cast<std::int32_t>(t.size());
    const reference ref = reference_of(t, true);
    for (int form = 0; form < 2 + 4; ++form) {
      std::vector<std::int32_t> sa(n, -1);
      sort_status status;
      if (form == 0)
        status = suffix_array_multistring(t.data(), sa.data(), n, 0, nullptr);
      else if (form == 1)
        status = suffix_array_multistring_ctx(context, t.data(), sa.data(), n, 0, nullptr);
      else
        status = suffix_array_multistring_threads(t.data(), sa.data(), n, 0, nullptr,
                                                  thread_count_for(form - 2, t.size()));
      EXPECT_EQ(status, 0) << n << " form " << form;
      EXPECT_EQ(sa, ref.sa) << n << " form " << form;
    }
  }
  // Strings must not be empty.
  for (const bytes &t : {bytes{0, 97, 0}, bytes{97, 0, 0, 98, 0}, bytes{97, 0, 0}}) {
    std::vector<std::int32_t> sa(t.size());
    EXPECT_EQ(suffix_array_multistring(t.data(), sa.data(), static_cast<std::int32_t>(t.size()),
                                       0, nullptr),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(suffix_array_multistring_threads(t.data(), sa.data(),
                                               static_cast<std::int32_t>(t.size()), 0, nullptr, 2),
              SORT_ERR_ARGUMENT);
  }
  sort_context_free(context);
}

// The driver itself with teams asked for: every phase gives the one-thread
// result on texts past the parallel threshold.
TEST(ByteDriverThreads, TeamsGiveTheOneThreadResult) {
  for (std::int32_t threads : {2, 3}) {
    suffix_sort::thread_slot *slots = suffix_sort::thread_slots_create(threads);
    ASSERT_NE(slots, nullptr);
    for (const named_text &nt : byte_texts()) {
      if (nt.text.size() < 2) continue;
      const reference ref = reference_of(nt.text, false);
      for (std::int32_t sort_mode : {suffix_array, transform}) {
        const outcome o = run(nt.text, sort_mode, 0, 0, 1, threads, slots);
        check(nt.text, sort_mode, 0, o, ref, nt.name + " threads " + std::to_string(threads));
      }
      const outcome s = run(nt.text, transform, 0, 4, 1, threads, slots);
      check(nt.text, transform, 4, s, ref, nt.name + " sampled threads " + std::to_string(threads));
    }
    // Large enough, even under the sanitizers, for the partial scans and the
    // naming to run on the team.
    const bytes big = naive::random_bytes(300000, 256, 77);
    const reference big_ref = reference_of(big, false);
    check(big, transform, 0, run(big, transform, 0, 0, 1, threads, slots), big_ref,
          "300000 random bytes, threads " + std::to_string(threads));
    const bytes strings = multistring_text(large_text / 6, 9, 4, 7);
    const reference ref = reference_of(strings, true);
    check(strings, multistring, 0, run(strings, multistring, 0, 0, 1, threads, slots), ref,
          "multistring threads " + std::to_string(threads));
    suffix_sort::thread_slots_free(slots);
  }
}

// Teams the runtime does not grant as asked (dynamic adjustment on, or
// regions nested inside an active one) leave every phase to one thread of
// the region, with the same result.
TEST(ByteDriverThreads, OtherTeamsThanRequestedGiveTheSameResult) {
  const bytes texts[] = {naive::random_bytes(large_text, 256, 31), naive::fibonacci_word(large_text)};
  suffix_sort::thread_slot *slots = suffix_sort::thread_slots_create(3);
  ASSERT_NE(slots, nullptr);
  for (const bytes &t : texts) {
    const reference ref = reference_of(t, false);
    omp_set_dynamic(1);
    const outcome dynamic = run(t, transform, 0, 0, 1, 3, slots);
    omp_set_dynamic(0);
    check(t, transform, 0, dynamic, ref, "dynamic teams");

    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    outcome nested;
#pragma omp parallel num_threads(2)
    {
      if (omp_get_thread_num() == 0) nested = run(t, suffix_array, 0, 0, 1, 3, slots);
    }
    omp_set_max_active_levels(levels);
    check(t, suffix_array, 0, nested, ref, "nested regions");
  }
  suffix_sort::thread_slots_free(slots);
}

// The second gathering on a team: each thread rewrites its share's LMS
// positions into its own piece of the list. No thread may write outside its
// piece (a write below it lands on the piece of the thread to its left, or,
// for thread 0, below the list), so everything below the list keeps what it
// held, and the list is the collection's.
TEST(ByteDriverThreads, SecondGatheringWritesOnlyItsOwnPieces) {
  const bytes texts[] = {naive::random_bytes(200000, 4, 41), naive::fibonacci_word(150001),
                         distinct_words_text(180000, 6)};
  std::vector<std::int32_t> table(suffix_sort::byte_bucket_table_entries);
  for (std::int32_t threads : {2, 3, 4, 8, 9}) {
    suffix_sort::thread_slot *slots = suffix_sort::thread_slots_create(threads);
    ASSERT_NE(slots, nullptr);
    for (const bytes &t : texts) {
      const std::int32_t n = static_cast<std::int32_t>(t.size());
      std::vector<std::int32_t> work(n, 0);
      std::int32_t team = threads;
      const std::int32_t m = suffix_sort::lms_collect_bytes(t.data(), work.data(), n, table.data(),
                                                            team, slots);
      if (team != threads) continue;  // the runtime formed another team
      const std::vector<std::int32_t> list(work.end() - m, work.end());
      std::fill(work.begin(), work.end(), -7);
      suffix_sort::lms_gather_bytes(t.data(), work.data(), n, team, slots);
      EXPECT_TRUE(std::all_of(work.begin(), work.end() - m, [](std::int32_t x) { return x == -7; }))
          << n << " threads " << threads;
      EXPECT_TRUE(std::equal(list.begin(), list.end(), work.end() - m)) << n << " threads " << threads;
    }
    suffix_sort::thread_slots_free(slots);
  }
}

}  // namespace
