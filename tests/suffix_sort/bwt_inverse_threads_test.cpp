// The inverse transform on thread teams: the plain, context and thread-count
// forms give the same bytes for every text, interval and count, also when the
// runtime grants fewer threads than asked.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "inverse_cases.h"
#include "naive.h"
#include "suffix_sort.h"

using inverse_cases::data_of;

namespace {

using context_ptr = std::unique_ptr<bwt_inverse_context, void (*)(bwt_inverse_context *)>;

context_ptr make_context(std::int32_t threads) {
  return context_ptr(threads < 0 ? bwt_inverse_context_create()
                                 : bwt_inverse_context_create_threads(threads),
                     bwt_inverse_context_free);
}

// One way of running the sampled inverse.
struct form {
  std::string name;
  std::function<sort_status(const std::uint8_t *, std::uint8_t *, std::uint32_t *, std::int32_t,
                            const std::int32_t *, std::int32_t, const std::int32_t *)>
      run;
};

// Contexts live as long as the forms that use them.
struct form_set {
  std::vector<context_ptr> contexts;
  std::vector<form> forms;
};

form_set all_forms() {
  form_set set;
  set.forms.push_back({"plain", bwt_inverse_sampled});
  for (std::int32_t threads : {-1, 0, 1, 2, 3, 7}) {
    set.contexts.push_back(make_context(threads));
    const bwt_inverse_context *context = set.contexts.back().get();
    EXPECT_NE(context, nullptr);
    set.forms.push_back({"context " + std::to_string(threads),
                         [context](const std::uint8_t *b, std::uint8_t *o, std::uint32_t *w,
                                   std::int32_t n, const std::int32_t *h, std::int32_t r,
                                   const std::int32_t *s) {
                           return bwt_inverse_sampled_ctx(context, b, o, w, n, h, r, s);
                         }});
  }
  for (std::int32_t threads : {0, 1, 2, 3, 7}) {
    set.forms.push_back({"threads " + std::to_string(threads),
                         [threads](const std::uint8_t *b, std::uint8_t *o, std::uint32_t *w,
                                   std::int32_t n, const std::int32_t *h, std::int32_t r,
                                   const std::int32_t *s) {
                           return bwt_inverse_sampled_threads(b, o, w, n, h, r, s, threads);
                         }});
  }
  return set;
}

std::vector<std::int32_t> samples_for(const naive::transform &t, std::int32_t n, std::int32_t r) {
  if (n <= 1) return {n};
  return naive::sampled_indexes(t, r);
}

}  // namespace

TEST(BwtInverseThreads, EveryFormRestoresEveryText) {
  const form_set set = all_forms();
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    std::vector<std::int32_t> histogram(256, 0);
    for (std::uint8_t b : c.t.bytes) ++histogram[b];
    for (std::int32_t r : inverse_cases::intervals(n)) {
      SCOPED_TRACE(r);
      const std::vector<std::int32_t> samples = samples_for(c.t, n, r);
      for (const form &f : set.forms) {
        SCOPED_TRACE(f.name);
        std::vector<std::uint8_t> output(n, 0xCC);
        std::vector<std::uint32_t> work(n + 1, 0xFFFFFFFFu);
        ASSERT_EQ(f.run(data_of(c.t.bytes), data_of(output), work.data(), n,
                        r == n ? histogram.data() : nullptr, r, samples.data()),
                  SORT_OK);
        ASSERT_EQ(output, c.text);
      }
    }
  }
}

TEST(BwtInverseThreads, PrimaryIndexFormsInPlace) {
  auto context = make_context(3);
  ASSERT_NE(context, nullptr);
  for (const auto &c : inverse_cases::cases()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<std::uint8_t> buffer = c.t.bytes;
      std::vector<std::uint32_t> work(n + 1, 7);
      const sort_status status =
          variant == 0 ? bwt_inverse(data_of(buffer), data_of(buffer), work.data(), n, nullptr,
                                     c.t.primary_index)
          : variant == 1
              ? bwt_inverse_ctx(context.get(), data_of(buffer), data_of(buffer), work.data(), n,
                                nullptr, c.t.primary_index)
              : bwt_inverse_threads(data_of(buffer), data_of(buffer), work.data(), n, nullptr,
                                    c.t.primary_index, 4);
      ASSERT_EQ(status, SORT_OK) << variant;
      ASSERT_EQ(buffer, c.text) << variant;
    }
  }
}

// With dynamic adjustment on, or from inside a region whose nested regions
// get one thread, a team smaller than requested must give the same bytes.
TEST(BwtInverseThreads, SmallerTeamsThanRequested) {
  const std::vector<std::uint8_t> text = naive::random_bytes(300000, 5, 99);
  const naive::transform t = inverse_cases::transform_of(text);
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  const std::vector<std::int32_t> samples = naive::sampled_indexes(t, 256);
  auto run = [&](std::int32_t threads, std::int32_t r, const std::int32_t *s) {
    std::vector<std::uint8_t> output(n);
    std::vector<std::uint32_t> work(n + 1);
    EXPECT_EQ(bwt_inverse_sampled_threads(t.bytes.data(), output.data(), work.data(), n, nullptr,
                                          r, s, threads),
              SORT_OK);
    return output;
  };
  const int was_dynamic = omp_get_dynamic();
  omp_set_dynamic(1);
  EXPECT_EQ(run(8, 256, samples.data()), text);
  omp_set_dynamic(was_dynamic);

  const int was_levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  std::vector<std::uint8_t> results[2];
#pragma omp parallel num_threads(2)
  results[omp_get_thread_num()] = run(6, 256, samples.data());
  omp_set_max_active_levels(was_levels);
  EXPECT_EQ(results[0], text);
  EXPECT_EQ(results[1], text);
}

// Damaged transforms: every form and thread count gives the same bytes (the
// tables do not depend on the team) and stays inside its arrays.
TEST(BwtInverseThreads, DamagedTransformsGiveTheSameBytesInEveryForm) {
  const form_set set = all_forms();
  std::mt19937_64 rng(77);
  const bool sanitized = inverse_cases::sanitized;
  const std::int32_t sizes[] = {2, 9, 4096, 65536, 262144, sanitized ? 300001 : 1000003};
  for (std::int32_t n : sizes) {
    for (int round = 0; round < 3; ++round) {
      const std::vector<std::uint8_t> bwt = naive::random_bytes(n, round == 0 ? 3 : 256, rng());
      const std::int32_t r = round == 2 ? n : 1 << (1 + rng() % 12);
      const std::int64_t streams = (std::int64_t{n} - 1) / r + 1;
      std::vector<std::int32_t> samples(streams);
      for (auto &s : samples) s = 1 + static_cast<std::int32_t>(rng() % n);
      std::vector<std::uint8_t> reference;
      for (const form &f : set.forms) {
        std::vector<std::uint8_t> output(n);
        std::vector<std::uint32_t> work(n + 1, static_cast<std::uint32_t>(rng()));
        ASSERT_EQ(f.run(bwt.data(), output.data(), work.data(), n, nullptr, r, samples.data()),
                  SORT_OK)
            << f.name;
        if (reference.empty())
          reference = output;
        else
          ASSERT_EQ(output, reference) << f.name << " n " << n << " round " << round;
      }
    }
  }
}
