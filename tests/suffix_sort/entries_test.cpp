// Argument checks of every entry in their fixed order, the short-text
// shortcuts, the contexts, and the forward output assembly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contexts.h"
#include "forward_output.h"
#include "naive.h"
#include "parallel.h"
#include "suffix_sort.h"

namespace {

// Arrays every call may touch, filled with a pattern that no entry writes.
struct arrays {
  std::vector<std::uint8_t> text = naive::bytes_of(std::string("banana\0", 7));
  std::vector<std::int32_t> itext = {3, 1, 2, 1, 0, 2};
  std::vector<std::int32_t> sa = std::vector<std::int32_t>(16, -7);
  std::vector<std::uint8_t> output = std::vector<std::uint8_t>(16, 0xEE);
  std::vector<std::int32_t> work = std::vector<std::int32_t>(16, -9);
  std::vector<std::uint32_t> uwork = std::vector<std::uint32_t>(16, 0xABABABABu);
  std::vector<std::int32_t> samples = std::vector<std::int32_t>(8, 4);
  std::vector<std::int32_t> histogram = std::vector<std::int32_t>(256, 5);
  bool operator==(const arrays &) const = default;
};

struct call_case {
  std::string name;
  sort_status expected;
  std::function<sort_status(arrays &)> call;
};

sort_context *const no_context = nullptr;
bwt_inverse_context *const no_inverse_context = nullptr;

// A context that lacks its table, and one of two threads without slots.
sort_context tableless{nullptr, nullptr, 1};
std::int32_t spare_table[2048];
sort_context slotless{spare_table, nullptr, 2};
std::uint32_t spare_starts[1];
std::uint16_t spare_lookup[1];
bwt_inverse_context startless{nullptr, spare_lookup, nullptr, 1};
bwt_inverse_context lookupless{spare_starts, nullptr, nullptr, 1};
bwt_inverse_context arealess{spare_starts, spare_lookup, nullptr, 2};

constexpr sort_status arg = SORT_ERR_ARGUMENT;
constexpr sort_status mem = SORT_ERR_MEMORY;

// Each case fails one check; where two checks could fire, the case shows the
// one that comes first (a negative count before the short-text shortcut, a
// missing forward context before it, a missing inverse context after it).
std::vector<call_case> rejections() {
  using a = arrays;
  return {
      // suffix_array_bytes
      {"sa text null", arg, [](a &x) { return suffix_array_bytes(nullptr, x.sa.data(), 6, 0, x.histogram.data()); }},
      {"sa array null", arg, [](a &x) { return suffix_array_bytes(x.text.data(), nullptr, 6, 0, x.histogram.data()); }},
      {"sa n negative", arg, [](a &x) { return suffix_array_bytes(x.text.data(), x.sa.data(), -1, 0, x.histogram.data()); }},
      {"sa extra negative", arg, [](a &x) { return suffix_array_bytes(x.text.data(), x.sa.data(), 1, -1, x.histogram.data()); }},
      {"sa ctx null before shortcut", arg, [](a &x) { return suffix_array_bytes_ctx(no_context, x.text.data(), x.sa.data(), 0, 0, x.histogram.data()); }},
      {"sa ctx text null", arg, [](a &x) { return suffix_array_bytes_ctx(&tableless, nullptr, x.sa.data(), 6, 0, nullptr); }},
      {"sa ctx extra negative", arg, [](a &x) { return suffix_array_bytes_ctx(&tableless, x.text.data(), x.sa.data(), 6, -2, nullptr); }},
      {"sa ctx array null", arg, [](a &x) { return suffix_array_bytes_ctx(&tableless, x.text.data(), nullptr, 6, 0, nullptr); }},
      {"sa ctx no table", mem, [](a &x) { return suffix_array_bytes_ctx(&tableless, x.text.data(), x.sa.data(), 6, 0, x.histogram.data()); }},
      {"sa ctx no slots", mem, [](a &x) { return suffix_array_bytes_ctx(&slotless, x.text.data(), x.sa.data(), 6, 0, x.histogram.data()); }},
      {"sa threads negative before shortcut", arg, [](a &x) { return suffix_array_bytes_threads(x.text.data(), x.sa.data(), 1, 0, x.histogram.data(), -1); }},
      {"sa threads array null", arg, [](a &x) { return suffix_array_bytes_threads(x.text.data(), nullptr, 6, 0, nullptr, 2); }},
      // suffix_array_multistring
      {"ms array null", arg, [](a &x) { return suffix_array_multistring(x.text.data(), nullptr, 7, 0, nullptr); }},
      {"ms n negative", arg, [](a &x) { return suffix_array_multistring(x.text.data(), x.sa.data(), -3, 0, nullptr); }},
      {"ms text null", arg, [](a &x) { return suffix_array_multistring(nullptr, x.sa.data(), 7, 0, nullptr); }},
      {"ms empty extra negative", arg, [](a &x) { return suffix_array_multistring(x.text.data(), x.sa.data(), 0, -1, x.histogram.data()); }},
      {"ms last byte not zero", arg, [](a &x) { return suffix_array_multistring(x.text.data(), x.sa.data(), 6, 0, x.histogram.data()); }},
      {"ms one byte not zero", arg, [](a &x) { return suffix_array_multistring(x.text.data(), x.sa.data(), 1, 0, x.histogram.data()); }},
      {"ms extra negative", arg, [](a &x) { return suffix_array_multistring(x.text.data(), x.sa.data(), 7, -1, x.histogram.data()); }},
      {"ms ctx null", arg, [](a &x) { return suffix_array_multistring_ctx(no_context, x.text.data(), x.sa.data(), 0, 0, x.histogram.data()); }},
      {"ms ctx last byte", arg, [](a &x) { return suffix_array_multistring_ctx(&tableless, x.text.data(), x.sa.data(), 6, 0, x.histogram.data()); }},
      {"ms ctx no table", mem, [](a &x) { return suffix_array_multistring_ctx(&tableless, x.text.data(), x.sa.data(), 7, 0, x.histogram.data()); }},
      {"ms ctx no slots", mem, [](a &x) { return suffix_array_multistring_ctx(&slotless, x.text.data(), x.sa.data(), 7, 0, x.histogram.data()); }},
      {"ms threads empty negative", arg, [](a &x) { return suffix_array_multistring_threads(x.text.data(), x.sa.data(), 0, 0, x.histogram.data(), -1); }},
      {"ms threads one byte negative", arg, [](a &x) { return suffix_array_multistring_threads(x.text.data() + 6, x.sa.data(), 1, 0, x.histogram.data(), -1); }},
      {"ms threads last byte", arg, [](a &x) { return suffix_array_multistring_threads(x.text.data(), x.sa.data(), 6, 0, x.histogram.data(), 2); }},
      // suffix_array_int32
      {"int text null", arg, [](a &x) { return suffix_array_int32(nullptr, x.sa.data(), 6, 4, 0); }},
      {"int array null", arg, [](a &x) { return suffix_array_int32(x.itext.data(), nullptr, 6, 4, 0); }},
      {"int n negative", arg, [](a &x) { return suffix_array_int32(x.itext.data(), x.sa.data(), -1, 4, 0); }},
      {"int extra negative", arg, [](a &x) { return suffix_array_int32(x.itext.data(), x.sa.data(), 1, 4, -1); }},
      {"int threads negative before shortcut", arg, [](a &x) { return suffix_array_int32_threads(x.itext.data(), x.sa.data(), 1, 4, 0, -1); }},
      // bwt_forward
      {"fw text null", arg, [](a &x) { return bwt_forward(nullptr, x.output.data(), x.work.data(), 6, 0, nullptr); }},
      {"fw output null", arg, [](a &x) { return bwt_forward(x.text.data(), nullptr, x.work.data(), 6, 0, nullptr); }},
      {"fw n negative", arg, [](a &x) { return bwt_forward(x.text.data(), x.output.data(), x.work.data(), -6, 0, nullptr); }},
      {"fw extra negative", arg, [](a &x) { return bwt_forward(x.text.data(), x.output.data(), x.work.data(), 6, -1, nullptr); }},
      {"fw work null before shortcut", arg, [](a &x) { return bwt_forward(x.text.data(), x.output.data(), nullptr, 1, 0, x.histogram.data()); }},
      {"fw ctx null", arg, [](a &x) { return bwt_forward_ctx(no_context, x.text.data(), x.output.data(), x.work.data(), 1, 0, x.histogram.data()); }},
      {"fw ctx work null", arg, [](a &x) { return bwt_forward_ctx(&tableless, x.text.data(), x.output.data(), nullptr, 6, 0, nullptr); }},
      {"fw ctx no table", mem, [](a &x) { return bwt_forward_ctx(&tableless, x.text.data(), x.output.data(), x.work.data(), 6, 0, x.histogram.data()); }},
      {"fw ctx no slots", mem, [](a &x) { return bwt_forward_ctx(&slotless, x.text.data(), x.output.data(), x.work.data(), 6, 0, x.histogram.data()); }},
      {"fw threads negative", arg, [](a &x) { return bwt_forward_threads(x.text.data(), x.output.data(), x.work.data(), 0, 0, x.histogram.data(), -1); }},
      {"fw threads work null", arg, [](a &x) { return bwt_forward_threads(x.text.data(), x.output.data(), nullptr, 6, 0, nullptr, 2); }},
      // bwt_forward_sampled
      {"fs interval 3", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), 6, 0, nullptr, 3, x.samples.data()); }},
      {"fs interval 1", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), 6, 0, nullptr, 1, x.samples.data()); }},
      {"fs interval 0 before shortcut", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), 1, 0, x.histogram.data(), 0, x.samples.data()); }},
      {"fs interval negative", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), 6, 0, nullptr, -2, x.samples.data()); }},
      {"fs samples null", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), 1, 0, x.histogram.data(), 2, nullptr); }},
      {"fs work null", arg, [](a &x) { return bwt_forward_sampled(x.text.data(), x.output.data(), nullptr, 6, 0, nullptr, 2, x.samples.data()); }},
      {"fs ctx null", arg, [](a &x) { return bwt_forward_sampled_ctx(no_context, x.text.data(), x.output.data(), x.work.data(), 1, 0, nullptr, 2, x.samples.data()); }},
      {"fs ctx interval", arg, [](a &x) { return bwt_forward_sampled_ctx(&tableless, x.text.data(), x.output.data(), x.work.data(), 6, 0, nullptr, 6, x.samples.data()); }},
      {"fs ctx no table", mem, [](a &x) { return bwt_forward_sampled_ctx(&tableless, x.text.data(), x.output.data(), x.work.data(), 6, 0, x.histogram.data(), 2, x.samples.data()); }},
      {"fs ctx no slots", mem, [](a &x) { return bwt_forward_sampled_ctx(&slotless, x.text.data(), x.output.data(), x.work.data(), 6, 0, x.histogram.data(), 2, x.samples.data()); }},
      {"fs threads negative", arg, [](a &x) { return bwt_forward_sampled_threads(x.text.data(), x.output.data(), x.work.data(), 1, 0, x.histogram.data(), 2, x.samples.data(), -5); }},
      {"fs threads interval", arg, [](a &x) { return bwt_forward_sampled_threads(x.text.data(), x.output.data(), x.work.data(), 6, 0, nullptr, 12, x.samples.data(), 2); }},
      // inverse entries
      {"inv bwt null", arg, [](a &x) { return bwt_inverse_sampled(nullptr, x.output.data(), x.uwork.data(), 6, nullptr, 6, x.samples.data()); }},
      {"inv output null", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), nullptr, x.uwork.data(), 6, nullptr, 6, x.samples.data()); }},
      {"inv work null", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), nullptr, 6, nullptr, 6, x.samples.data()); }},
      {"inv n negative", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), -1, nullptr, 2, x.samples.data()); }},
      {"inv interval 3", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 3, x.samples.data()); }},
      {"inv interval 1", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 1, x.samples.data()); }},
      {"inv interval 0", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 0, x.samples.data()); }},
      {"inv interval 3 for one byte", arg, [](a &x) { x.samples[0] = 1; return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 1, nullptr, 3, x.samples.data()); }},
      {"inv samples null", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 0, nullptr, 0, nullptr); }},
      {"inv empty index not 0", arg, [](a &x) { return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 0, nullptr, 0, x.samples.data()); }},
      {"inv one byte index 2", arg, [](a &x) { return bwt_inverse(x.text.data(), x.output.data(), x.uwork.data(), 1, nullptr, 2); }},
      {"inv one byte index 0", arg, [](a &x) { return bwt_inverse(x.text.data(), x.output.data(), x.uwork.data(), 1, nullptr, 0); }},
      {"inv index 0", arg, [](a &x) { return bwt_inverse(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 0); }},
      {"inv index n + 1", arg, [](a &x) { return bwt_inverse(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 7); }},
      {"inv later sample 0", arg, [](a &x) { x.samples = {4, 6, 0, 1, 1, 1, 1, 1}; return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 2, x.samples.data()); }},
      {"inv later sample n + 1", arg, [](a &x) { x.samples = {4, 6, 7, 1, 1, 1, 1, 1}; return bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 2, x.samples.data()); }},
      {"inv ctx index before context", arg, [](a &x) { return bwt_inverse_ctx(no_inverse_context, x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 9); }},
      {"inv ctx null", mem, [](a &x) { return bwt_inverse_ctx(no_inverse_context, x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 4); }},
      {"inv ctx no starts", mem, [](a &x) { return bwt_inverse_ctx(&startless, x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 4); }},
      {"inv ctx no lookup", mem, [](a &x) { return bwt_inverse_sampled_ctx(&lookupless, x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 6, x.samples.data()); }},
      {"inv ctx no areas", mem, [](a &x) { return bwt_inverse_sampled_ctx(&arealess, x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 6, x.samples.data()); }},
      {"inv threads negative", arg, [](a &x) { return bwt_inverse_threads(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 4, -1); }},
      {"inv threads negative before shortcut", arg, [](a &x) { return bwt_inverse_threads(x.text.data(), x.output.data(), x.uwork.data(), 0, nullptr, 0, -1); }},
      {"inv threads samples null", arg, [](a &x) { return bwt_inverse_sampled_threads(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 2, nullptr, 2); }},
      {"inv threads interval", arg, [](a &x) { return bwt_inverse_sampled_threads(x.text.data(), x.output.data(), x.uwork.data(), 6, nullptr, 5, x.samples.data(), 2); }},
  };
}

}  // namespace

TEST(Entries, RejectedArgumentsLeaveEveryArrayUntouched) {
  for (const call_case &c : rejections()) {
    arrays x;
    const sort_status status = c.call(x);
    EXPECT_EQ(status, c.expected) << c.name;
    // The case may have set up its own samples; compare against that.
    arrays untouched;
    untouched.samples = x.samples;
    EXPECT_TRUE(x == untouched) << c.name;
  }
}

TEST(Entries, TextsShorterThanTwoBytesNeedNoDriver) {
  sort_context *context = sort_context_create();
  ASSERT_NE(context, nullptr);
  struct forward_case {
    std::string name;
    std::function<sort_status(arrays &, std::int32_t n)> call;
    sort_status result_for_one;  // result for n = 1 (n = 0 gives 0)
  };
  const std::vector<forward_case> forward = {
      {"bwt_forward", [](arrays &x, std::int32_t n) { return bwt_forward(x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data()); }, 1},
      {"bwt_forward_ctx", [&](arrays &x, std::int32_t n) { return bwt_forward_ctx(context, x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data()); }, 1},
      {"bwt_forward_threads", [](arrays &x, std::int32_t n) { return bwt_forward_threads(x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data(), 0); }, 1},
      {"bwt_forward_sampled", [](arrays &x, std::int32_t n) { return bwt_forward_sampled(x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data(), 2, x.samples.data()); }, 0},
      {"bwt_forward_sampled_ctx", [&](arrays &x, std::int32_t n) { return bwt_forward_sampled_ctx(context, x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data(), 4, x.samples.data()); }, 0},
      {"bwt_forward_sampled_threads", [](arrays &x, std::int32_t n) { return bwt_forward_sampled_threads(x.text.data(), x.output.data(), x.work.data(), n, 0, x.histogram.data(), 8, x.samples.data(), 3); }, 0},
      {"suffix_array_bytes", [](arrays &x, std::int32_t n) { return suffix_array_bytes(x.text.data(), x.sa.data(), n, 0, x.histogram.data()); }, 0},
      {"suffix_array_bytes_ctx", [&](arrays &x, std::int32_t n) { return suffix_array_bytes_ctx(context, x.text.data(), x.sa.data(), n, 0, x.histogram.data()); }, 0},
      {"suffix_array_bytes_threads", [](arrays &x, std::int32_t n) { return suffix_array_bytes_threads(x.text.data(), x.sa.data(), n, 0, x.histogram.data(), 2); }, 0},
  };
  for (const forward_case &c : forward) {
    for (std::int32_t n : {0, 1}) {
      arrays x;
      EXPECT_EQ(c.call(x, n), n == 1 ? c.result_for_one : 0) << c.name << " " << n;
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(x.histogram[b], n == 1 && b == 'b' ? 1 : 0) << c.name << " " << n;
      }
      const bool transform = c.name.rfind("bwt", 0) == 0;
      const bool sampled = c.name.find("sampled") != std::string::npos;
      if (n == 1 && transform) {
        EXPECT_EQ(x.output[0], 'b') << c.name;
      }
      if (n == 1 && !transform) {
        EXPECT_EQ(x.sa[0], 0) << c.name;
      }
      if (sampled) {
        EXPECT_EQ(x.samples[0], n) << c.name;
      }
      EXPECT_EQ(x.work, arrays().work) << c.name;
      if (n == 0 || !transform) {
        EXPECT_EQ(x.output, arrays().output) << c.name;
      }
    }
  }
  // A histogram may be absent.
  arrays x;
  EXPECT_EQ(bwt_forward(x.text.data(), x.output.data(), x.work.data(), 1, 0, nullptr), 1);
  sort_context_free(context);
}

TEST(Entries, MultistringAndIntegerShortcuts) {
  const std::uint8_t zero = 0;
  for (int form = 0; form < 3; ++form) {
    sort_context *context = sort_context_create_threads(2);
    ASSERT_NE(context, nullptr);
    std::int32_t sa[1] = {-1};
    std::vector<std::int32_t> histogram(256, 9);
    const sort_status status =
        form == 0   ? suffix_array_multistring(&zero, sa, 1, 0, histogram.data())
        : form == 1 ? suffix_array_multistring_ctx(context, &zero, sa, 1, 0, histogram.data())
                    : suffix_array_multistring_threads(&zero, sa, 1, 0, histogram.data(), 0);
    EXPECT_EQ(status, SORT_OK);
    EXPECT_EQ(sa[0], 0);
    EXPECT_EQ(histogram[0], 1);
    for (int b = 1; b < 256; ++b) EXPECT_EQ(histogram[b], 0);
    histogram.assign(256, 9);
    EXPECT_EQ(suffix_array_multistring(&zero, sa, 0, 0, histogram.data()), SORT_OK);
    EXPECT_EQ(histogram, std::vector<std::int32_t>(256, 0));
    sort_context_free(context);
  }
  std::int32_t symbols[1] = {5}, sa[1] = {-1};
  EXPECT_EQ(suffix_array_int32(symbols, sa, 1, 6, 0), SORT_OK);
  EXPECT_EQ(sa[0], 0);
  sa[0] = -1;
  EXPECT_EQ(suffix_array_int32_threads(symbols, sa, 1, 6, 0, 0), SORT_OK);
  EXPECT_EQ(sa[0], 0);
  EXPECT_EQ(suffix_array_int32_threads(symbols, sa, 0, 6, 0, 3), SORT_OK);
}

TEST(Entries, InverseShortcutsIgnoreHistogramWorkArrayAndContext) {
  for (std::int32_t n : {0, 1}) {
    for (int form = 0; form < 4; ++form) {
      arrays x;
      x.text[0] = 'z';
      const sort_status status =
          form == 0   ? bwt_inverse(x.text.data(), x.output.data(), x.uwork.data(), n,
                                    x.histogram.data(), n)
          : form == 1 ? bwt_inverse_ctx(nullptr, x.text.data(), x.output.data(), x.uwork.data(),
                                        n, x.histogram.data(), n)
          : form == 2 ? bwt_inverse_threads(x.text.data(), x.output.data(), x.uwork.data(), n,
                                            x.histogram.data(), n, 0)
                      : bwt_inverse_sampled(x.text.data(), x.output.data(), x.uwork.data(), n,
                                            x.histogram.data(), 2, &n);
      EXPECT_EQ(status, SORT_OK) << n << " " << form;
      EXPECT_EQ(x.output[0], n == 1 ? 'z' : 0xEE);
      EXPECT_EQ(x.uwork, arrays().uwork);
      EXPECT_EQ(x.histogram, arrays().histogram);
    }
  }
}

TEST(Contexts, ThreadCountsAndTables) {
  using suffix_sort::max_thread_count;
  using suffix_sort::resolve_thread_count;
  EXPECT_EQ(sort_context_create_threads(-1), nullptr);
  EXPECT_EQ(bwt_inverse_context_create_threads(-1), nullptr);
  sort_context_free(nullptr);
  bwt_inverse_context_free(nullptr);

  struct count_case {
    std::int32_t requested, resolved;
  };
  const count_case counts[] = {{1, 1}, {2, 2}, {7, 7}, {0, resolve_thread_count(0)},
                               {100000, max_thread_count}};
  for (const count_case &c : counts) {
    sort_context *sorter = sort_context_create_threads(c.requested);
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sorter) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sorter->table) % 4096, 0u);
    EXPECT_EQ(sorter->thread_count, c.resolved);
    EXPECT_EQ(sorter->thread_slots != nullptr, c.resolved > 1);
    sort_context_free(sorter);

    bwt_inverse_context *inverse = bwt_inverse_context_create_threads(c.requested);
    ASSERT_NE(inverse, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(inverse) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(inverse->bigram_starts) % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(inverse->bigram_lookup) % 4096, 0u);
    EXPECT_EQ(inverse->thread_count, c.resolved);
    EXPECT_EQ(inverse->thread_areas != nullptr, c.resolved > 1);
    bwt_inverse_context_free(inverse);
  }
  sort_context *plain = sort_context_create();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->thread_count, 1);
  EXPECT_EQ(plain->thread_slots, nullptr);
  sort_context_free(plain);
  bwt_inverse_context *inverse = bwt_inverse_context_create();
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse->thread_count, 1);
  EXPECT_EQ(inverse->thread_areas, nullptr);
  bwt_inverse_context_free(inverse);
}

// The driver leaves, for every row but the whole text's, the byte before the
// row's suffix in the low byte of its entry; the assembly must give the
// naive transform for every split point and team.
TEST(ForwardOutput, AssemblesTheTransformFromTheWorkArray) {
  const std::vector<std::vector<std::uint8_t>> texts = {
      naive::bytes_of("ab"), naive::bytes_of("banana"), naive::bytes_of("aaaaaaaaa"),
      naive::random_bytes(1000, 3, 1), naive::random_bytes(70000, 256, 2),
      naive::random_bytes(200003, 2, 3)};
  for (const auto &text : texts) {
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    const std::vector<std::int32_t> sa = naive::suffix_array_doubling(text);
    const naive::transform t = naive::bwt_from_suffix_array(text, sa);
    std::vector<std::int32_t> work(n);
    std::int32_t skipped = -1;
    for (std::int32_t j = 0; j < n; ++j) {
      // High bits hold whatever the driver left there.
      work[j] = sa[j] == 0 ? -1 : static_cast<std::int32_t>((j << 8) | text[sa[j] - 1]);
      if (sa[j] == 0) skipped = j;
    }
    for (std::int32_t threads : {1, 2, 3, 8}) {
      std::vector<std::uint8_t> output(n, 0);
      suffix_sort::bwt_output_assemble(text.data(), output.data(), work.data(), n, skipped,
                                       threads);
      ASSERT_EQ(output, t.bytes) << n << " " << threads;
      ASSERT_EQ(skipped + 1, t.primary_index);
    }
  }
}

TEST(ForwardOutput, ExtractTakesTheLowByteOfEveryEntry) {
  for (std::int64_t count : {0, 1, 7, 8, 9, 65536, 100001}) {
    std::vector<std::int32_t> work(count);
    for (std::int64_t k = 0; k < count; ++k) work[k] = static_cast<std::int32_t>(k * 2654435761u);
    for (std::int32_t team : {1, 3, 4}) {
      std::vector<std::uint8_t> output(count + 1, 0x5A);
      suffix_sort::bwt_bytes_extract(output.data(), work.data(), count, team);
      for (std::int64_t k = 0; k < count; ++k)
        ASSERT_EQ(output[k], static_cast<std::uint8_t>(work[k])) << count << " " << k;
      ASSERT_EQ(output[count], 0x5A);
    }
  }
}
