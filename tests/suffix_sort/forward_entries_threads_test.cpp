// The forward families through every form (plain, context of one and of
// several threads, thread counts 0, 1, 2, 3, 7) against the naive oracle, and
// the round trip through the inverse.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inverse_cases.h"
#include "naive.h"
#include "suffix_sort.h"

using inverse_cases::data_of;

namespace {

using sort_context_ptr = std::unique_ptr<sort_context, void (*)(sort_context *)>;

struct forward_text {
  std::string name;
  std::vector<std::uint8_t> text;
};

std::vector<forward_text> texts() {
  std::vector<forward_text> v = {
      {"ab", naive::bytes_of("ab")},
      {"banana", naive::bytes_of("banana")},
      {"aa", naive::bytes_of("aa")},
      {"repeated byte", std::vector<std::uint8_t>(5000, 'z')},
      {"binary", naive::random_bytes(3000, 2, 1)},
      {"alphabet 4", naive::random_bytes(70000, 4, 2)},
      {"alphabet 256", naive::random_bytes(65536, 256, 3)},
      {"fibonacci", naive::fibonacci_word(100000)},
      {"thue-morse", naive::thue_morse_word(65537)},
      {"period doubling", naive::period_doubling_word(20000)},
  };
  if (!inverse_cases::sanitized) {
    v.push_back({"alphabet 3, 300000", naive::random_bytes(300000, 3, 4)});
    v.push_back({"periodic 262144", inverse_cases::periodic(262144, "abcab")});
  }
  return v;
}

struct forms {
  std::vector<sort_context_ptr> contexts;
  std::vector<std::pair<std::string, const sort_context *>> context_list;
  std::vector<std::int32_t> counts = {0, 1, 2, 3, 7};
};

forms make_forms() {
  forms f;
  for (std::int32_t threads : {-1, 1, 3}) {
    f.contexts.emplace_back(threads < 0 ? sort_context_create() : sort_context_create_threads(threads),
                            sort_context_free);
    EXPECT_NE(f.contexts.back(), nullptr);
    f.context_list.push_back({"context " + std::to_string(threads), f.contexts.back().get()});
  }
  return f;
}

}  // namespace

TEST(ForwardEntries, WorkedExamples) {
  const std::vector<std::uint8_t> banana = naive::bytes_of("banana");
  std::vector<std::int32_t> sa(6), work(6), samples(3);
  std::vector<std::uint8_t> output(6);
  ASSERT_EQ(suffix_array_bytes(banana.data(), sa.data(), 6, 0, nullptr), SORT_OK);
  EXPECT_EQ(sa, (std::vector<std::int32_t>{5, 3, 1, 0, 4, 2}));
  ASSERT_EQ(bwt_forward(banana.data(), output.data(), work.data(), 6, 0, nullptr), 4);
  EXPECT_EQ(output, naive::bytes_of("annbaa"));
  output.assign(6, 0);
  ASSERT_EQ(bwt_forward_sampled(banana.data(), output.data(), work.data(), 6, 0, nullptr, 2,
                                samples.data()),
            SORT_OK);
  EXPECT_EQ(output, naive::bytes_of("annbaa"));
  EXPECT_EQ(samples, (std::vector<std::int32_t>{4, 6, 5}));
  const std::vector<std::uint8_t> ab = naive::bytes_of("ab");
  ASSERT_EQ(bwt_forward(ab.data(), output.data(), work.data(), 2, 0, nullptr), 1);
  EXPECT_EQ(output[0], 'b');
  EXPECT_EQ(output[1], 'a');
}

TEST(ForwardEntries, EveryFormMatchesTheOracle) {
  const forms f = make_forms();
  for (const forward_text &c : texts()) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    const std::vector<std::int32_t> expected_sa = naive::suffix_array_doubling(c.text);
    const naive::transform t = naive::bwt_from_suffix_array(c.text, expected_sa);
    std::vector<std::int32_t> expected_histogram(256, 0);
    for (std::uint8_t b : c.text) ++expected_histogram[b];

    // Each run: a name and a call filling sa/output/samples/histogram.
    struct result {
      std::vector<std::int32_t> sa, samples, histogram;
      std::vector<std::uint8_t> output;
      sort_status status;
    };
    auto fresh = [&] {
      return result{std::vector<std::int32_t>(n + 64, -1), std::vector<std::int32_t>(n / 2 + 2, -1),
                    std::vector<std::int32_t>(256, -1), std::vector<std::uint8_t>(n, 0), 0};
    };
    std::vector<std::pair<std::string, std::function<void(result &, std::int32_t extra)>>> sa_runs,
        bwt_runs, sampled_runs;
    sa_runs.push_back({"plain", [&](result &r, std::int32_t e) {
                         r.status = suffix_array_bytes(c.text.data(), r.sa.data(), n, e, r.histogram.data());
                       }});
    bwt_runs.push_back({"plain", [&](result &r, std::int32_t e) {
                          r.status = bwt_forward(c.text.data(), r.output.data(), r.sa.data(), n, e, r.histogram.data());
                        }});
    sampled_runs.push_back({"plain", [&](result &r, std::int32_t e) {
                              r.status = bwt_forward_sampled(c.text.data(), r.output.data(), r.sa.data(), n, e,
                                                             r.histogram.data(), 4, r.samples.data());
                            }});
    for (const auto &entry : f.context_list) {
      // Named apart: clang 14 cannot capture a structured binding.
      const std::string &name = entry.first;
      const sort_context *context = entry.second;
      sa_runs.push_back({name, [&, context](result &r, std::int32_t e) {
                           r.status = suffix_array_bytes_ctx(context, c.text.data(), r.sa.data(), n, e, r.histogram.data());
                         }});
      bwt_runs.push_back({name, [&, context](result &r, std::int32_t e) {
                            r.status = bwt_forward_ctx(context, c.text.data(), r.output.data(), r.sa.data(), n, e,
                                                       r.histogram.data());
                          }});
      sampled_runs.push_back({name, [&, context](result &r, std::int32_t e) {
                                r.status = bwt_forward_sampled_ctx(context, c.text.data(), r.output.data(),
                                                                   r.sa.data(), n, e, r.histogram.data(), 4,
                                                                   r.samples.data());
                              }});
    }
    for (std::int32_t threads : f.counts) {
      const std::string name = "threads " + std::to_string(threads);
      sa_runs.push_back({name, [&, threads](result &r, std::int32_t e) {
                           r.status = suffix_array_bytes_threads(c.text.data(), r.sa.data(), n, e,
                                                                 r.histogram.data(), threads);
                         }});
      bwt_runs.push_back({name, [&, threads](result &r, std::int32_t e) {
                            r.status = bwt_forward_threads(c.text.data(), r.output.data(), r.sa.data(), n, e,
                                                           r.histogram.data(), threads);
                          }});
      sampled_runs.push_back({name, [&, threads](result &r, std::int32_t e) {
                                r.status = bwt_forward_sampled_threads(c.text.data(), r.output.data(),
                                                                       r.sa.data(), n, e, r.histogram.data(), 4,
                                                                       r.samples.data(), threads);
                              }});
    }
    const std::vector<std::int32_t> expected_samples = naive::sampled_indexes(t, 4);
    // Free space behind the sort area changes the driver's choices; the
    // plain forms try it, the others run without.
    for (std::int32_t extra : {0, 64}) {
      for (const auto &[name, run] : sa_runs) {
        if (extra != 0 && name != "plain") continue;
        result r = fresh();
        run(r, extra);
        ASSERT_EQ(r.status, SORT_OK) << name;
        ASSERT_EQ(std::vector<std::int32_t>(r.sa.begin(), r.sa.begin() + n), expected_sa) << name;
        ASSERT_EQ(r.histogram, expected_histogram) << name;
      }
      for (const auto &[name, run] : bwt_runs) {
        if (extra != 0 && name != "plain") continue;
        result r = fresh();
        run(r, extra);
        ASSERT_EQ(r.status, t.primary_index) << name;
        ASSERT_EQ(r.output, t.bytes) << name;
        ASSERT_EQ(r.histogram, expected_histogram) << name;
      }
      for (const auto &[name, run] : sampled_runs) {
        if (extra != 0 && name != "plain") continue;
        result r = fresh();
        run(r, extra);
        ASSERT_EQ(r.status, SORT_OK) << name;
        ASSERT_EQ(r.output, t.bytes) << name;
        ASSERT_EQ(std::vector<std::int32_t>(r.samples.begin(), r.samples.begin() + expected_samples.size()),
                  expected_samples)
            << name;
      }
    }
  }
}

TEST(ForwardEntries, MultistringAgainstTheOracle) {
  auto strings = [](std::size_t n, std::uint64_t seed) {
    std::vector<std::uint8_t> v = naive::random_bytes(n, 4, seed);
    for (std::size_t i = 0; i < n; ++i)
      if (v[i] == 0 && (i == 0 || v[i - 1] == 0)) v[i] = 1;
    v.back() = 0;
    if (n >= 2 && v[n - 2] == 0) v[n - 2] = 2;
    return v;
  };
  const forms f = make_forms();
  for (std::size_t size : {2u, 3u, 100u, 70000u}) {
    const std::vector<std::uint8_t> text = strings(size, size);
    const std::int32_t n = static_cast<std::int32_t>(size);
    const std::vector<std::int32_t> expected = naive::suffix_array_multistring(text);
    std::vector<std::function<sort_status(std::int32_t *)>> runs = {
        [&](std::int32_t *sa) { return suffix_array_multistring(text.data(), sa, n, 0, nullptr); }};
    for (const auto &entry : f.context_list) {
      const sort_context *context = entry.second;
      runs.push_back([&, context](std::int32_t *sa) {
        return suffix_array_multistring_ctx(context, text.data(), sa, n, 0, nullptr);
      });
    }
    for (std::int32_t threads : f.counts)
      runs.push_back([&, threads](std::int32_t *sa) {
        return suffix_array_multistring_threads(text.data(), sa, n, 0, nullptr, threads);
      });
    for (auto &run : runs) {
      std::vector<std::int32_t> sa(n, -1);
      ASSERT_EQ(run(sa.data()), SORT_OK) << size;
      ASSERT_EQ(sa, expected) << size;
    }
  }
  // The driver's own checks: a leading zero, two zeros in a row.
  std::vector<std::int32_t> sa(8);
  for (const char *bad : {"\0ab\0", "ab\0\0"}) {
    const std::vector<std::uint8_t> text(bad, bad + 4);
    EXPECT_EQ(suffix_array_multistring(text.data(), sa.data(), 4, 0, nullptr), SORT_ERR_ARGUMENT);
  }
}

TEST(ForwardEntries, RoundTripThroughTheInverse) {
  for (const forward_text &c : texts()) {
    const std::int32_t n = static_cast<std::int32_t>(c.text.size());
    std::vector<std::uint8_t> transformed(n), restored(n);
    std::vector<std::int32_t> work(n + 1);
    const sort_status primary = bwt_forward(c.text.data(), transformed.data(), work.data(), n, 0, nullptr);
    ASSERT_GE(primary, 1) << c.name;
    ASSERT_EQ(bwt_inverse_sampled(transformed.data(), restored.data(),
                                  reinterpret_cast<std::uint32_t *>(work.data()), n, nullptr, n, &primary),
              SORT_OK);
    ASSERT_EQ(restored, c.text) << c.name;
  }
}

TEST(IntegerEntries, EveryFormMatchesTheOracle) {
  for (std::int32_t n : {2, 3, 17, 1000, 70000}) {
    for (std::int32_t k : {2, 5, 300, 100000}) {
      std::vector<std::int32_t> text(n);
      const std::vector<std::uint8_t> noise = naive::random_bytes(4 * n, 256, n + k);
      for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t w;
        std::memcpy(&w, noise.data() + 4 * i, 4);
        text[i] = static_cast<std::int32_t>(w % k);
      }
      const std::vector<std::int32_t> expected = naive::suffix_array_int32(text);
      for (std::int32_t threads : {-1, 0, 1, 2, 3, 7}) {
        std::vector<std::int32_t> copy = text, sa(n + 16, -1);
        const sort_status status =
            threads < 0 ? suffix_array_int32(copy.data(), sa.data(), n, k, 16)
                        : suffix_array_int32_threads(copy.data(), sa.data(), n, k, 16, threads);
        ASSERT_EQ(status, SORT_OK) << n << " " << k << " " << threads;
        ASSERT_EQ(std::vector<std::int32_t>(sa.begin(), sa.begin() + n), expected) << n << " " << k;
        ASSERT_EQ(copy, text) << "the text is restored";
      }
    }
  }
}

// The runtime may grant fewer threads than asked: dynamic adjustment on, or
// a call from inside a region whose nested regions get one thread. Every
// form must still give the oracle's result.
TEST(ForwardEntries, SmallerTeamsThanRequested) {
  const std::vector<std::uint8_t> text = naive::random_bytes(200000, 5, 17);
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  const std::vector<std::int32_t> expected_sa = naive::suffix_array_doubling(text);
  const naive::transform t = naive::bwt_from_suffix_array(text, expected_sa);
  auto check = [&](const char *how) {
    std::vector<std::int32_t> sa(n), work(n);
    std::vector<std::uint8_t> output(n);
    EXPECT_EQ(suffix_array_bytes_threads(text.data(), sa.data(), n, 0, nullptr, 6), SORT_OK) << how;
    EXPECT_EQ(sa, expected_sa) << how;
    EXPECT_EQ(bwt_forward_threads(text.data(), output.data(), work.data(), n, 0, nullptr, 6),
              t.primary_index)
        << how;
    EXPECT_EQ(output, t.bytes) << how;
  };
  const int was_dynamic = omp_get_dynamic();
  omp_set_dynamic(1);
  check("dynamic adjustment");
  omp_set_dynamic(was_dynamic);
  const int was_levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
#pragma omp parallel num_threads(2)
  check("nested region");
  omp_set_max_active_levels(was_levels);
}
