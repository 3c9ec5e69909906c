// The byte driver in every mode, called directly with its own table on one
// thread, against naive suffix sorting and the exact suffix-array check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "byte_oracle.h"

namespace {

using namespace byte_oracle;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t large_text = 40000;
#else
constexpr std::size_t large_text = 200000;
#endif

// Suffix array, transform and sampled transforms with intervals 2, 4, 64.
void check_all_modes(const bytes &text, const std::string &label, std::int32_t extra_space = 0,
                     std::uint64_t seed = 1) {
  const reference ref = reference_of(text, false);
  for (std::int32_t sort_mode : {suffix_array, transform}) {
    const outcome o = run(text, sort_mode, extra_space, 0, seed);
    check(text, sort_mode, 0, o, ref, label + " mode " + std::to_string(sort_mode));
  }
  for (std::int32_t interval : {2, 4, 64}) {
    const outcome o = run(text, transform, extra_space, interval, seed);
    check(text, transform, interval, o, ref, label + " interval " + std::to_string(interval));
  }
}

void check_multistring(const bytes &text, const std::string &label, std::uint64_t seed = 1) {
  const reference ref = reference_of(text, true);
  for (std::int32_t sort_mode : {multistring, multistring_3}) {
    const outcome o = run(text, sort_mode, 0, 0, seed);
    check(text, sort_mode, 0, o, ref, label + " mode " + std::to_string(sort_mode));
  }
}

TEST(ByteOracle, ExactCheckRejectsWrongOrders) {
  const bytes t = naive::random_bytes(500, 3, 2);
  std::vector<std::int32_t> sa = naive::suffix_array(t);
  EXPECT_TRUE(is_suffix_array(t, sa.data(), false));
  for (std::size_t i : {0u, 100u, 498u}) {
    std::vector<std::int32_t> swapped = sa;
    std::swap(swapped[i], swapped[i + 1]);
    EXPECT_FALSE(is_suffix_array(t, swapped.data(), false));
  }
  std::vector<std::int32_t> repeated = sa;
  repeated[7] = repeated[8];
  EXPECT_FALSE(is_suffix_array(t, repeated.data(), false));
  const bytes strings{97, 0, 97, 0};
  const std::vector<std::int32_t> ms{1, 3, 0, 2}, plain{3, 1, 2, 0};
  EXPECT_TRUE(is_suffix_array(strings, ms.data(), true));
  EXPECT_FALSE(is_suffix_array(strings, plain.data(), true));
  EXPECT_TRUE(is_suffix_array(strings, plain.data(), false));
}

TEST(ByteDriver, WorkedExamples) {
  struct example {
    bytes text;
    std::int32_t sort_mode, interval, status;
    std::vector<std::int32_t> work;     // empty: not compared
    std::vector<std::int32_t> sampled;  // empty: not compared
  };
  const bytes banana = naive::bytes_of("banana");
  const example examples[] = {
      {banana, suffix_array, 0, 0, {5, 3, 1, 0, 4, 2}, {}},
      {banana, transform, 0, 3, {}, {}},  // primary index 4
      {banana, transform, 2, 0, {}, {4, 6, 5}},
      {{97, 98}, suffix_array, 0, 0, {0, 1}, {}},
      {{97, 98}, transform, 0, 0, {0, 97}, {}},
      {{97, 97, 97, 97}, suffix_array, 0, 0, {3, 2, 1, 0}, {}},
      {{97, 97, 97, 97}, transform, 0, 3, {97, 97, 97, 0}, {}},
      {{97, 97, 97, 97}, transform, 2, 0, {}, {4, 2}},
      {{97, 0, 97, 0}, multistring, 0, 0, {1, 3, 0, 2}, {}},
      {{97, 0, 97, 0}, multistring_3, 0, 0, {1, 3, 0, 2}, {}},
      {{98, 97, 0}, multistring, 0, 0, {2, 1, 0}, {}},  // no LMS position
      {naive::bytes_of("abababab"), suffix_array, 0, 0, {6, 4, 2, 0, 7, 5, 3, 1}, {}},
  };
  for (const example &e : examples) {
    const outcome o = run(e.text, e.sort_mode, 0, e.interval);
    EXPECT_EQ(o.status, e.status);
    if (!e.work.empty()) {
      EXPECT_EQ(o.work, e.work);
    }
    if (!e.sampled.empty()) {
      EXPECT_EQ(o.sampled, e.sampled);
    }
    const bool ms = (e.sort_mode & multistring) != 0;
    check(e.text, e.sort_mode, e.interval, o, reference_of(e.text, ms), "example");
  }
}

TEST(ByteDriver, EveryShortTextOverTwoAndThreeSymbols) {
  for (unsigned alphabet : {2u, 3u}) {
    const std::size_t longest = alphabet == 2 ? 12 : 7;
    for (std::size_t n = 2; n <= longest; ++n) {
      std::size_t total = 1;
      for (std::size_t i = 0; i < n; ++i) total *= alphabet;
      for (std::size_t code = 0; code < total; ++code) {
        bytes t(n);
        std::size_t x = code;
        for (std::size_t i = 0; i < n; ++i, x /= alphabet)
          t[i] = static_cast<std::uint8_t>((alphabet == 2 ? 'a' : 0) + x % alphabet);
        const std::string label = "alphabet " + std::to_string(alphabet) + " n " +
                                  std::to_string(n) + " code " + std::to_string(code);
        const reference ref = reference_of(t, false);
        for (std::int32_t sort_mode : {suffix_array, transform})
          check(t, sort_mode, 0, run(t, sort_mode, 0, 0, code), ref, label);
        check(t, transform, 2, run(t, transform, 0, 2, code), ref, label + " sampled");
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(ByteDriver, EveryLengthUpTo300) {
  std::uint64_t seed = 11;
  for (std::size_t n = 2; n <= 300; ++n) {
    for (unsigned alphabet : {2u, 3u, 4u, 16u, 256u}) {
      const bytes t = naive::random_bytes(n, alphabet, ++seed);
      check_all_modes(t, "random n " + std::to_string(n) + " alphabet " + std::to_string(alphabet));
    }
    check_all_modes(naive::fibonacci_word(n), "fibonacci " + std::to_string(n));
    check_all_modes(naive::thue_morse_word(n), "thue-morse " + std::to_string(n));
    check_all_modes(naive::period_doubling_word(n), "period doubling " + std::to_string(n));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ByteDriver, MonotoneTextsHaveNoLmsPosition) {
  for (std::size_t n : {2u, 3u, 17u, 1000u, 70000u}) {
    bytes up(n), down(n), flat(n, 255), zeros(n, 0), steps(n);
    for (std::size_t i = 0; i < n; ++i) {
      up[i] = static_cast<std::uint8_t>(i * 256 / n);
      down[i] = static_cast<std::uint8_t>(255 - i * 256 / n);
      steps[i] = static_cast<std::uint8_t>(i * 16 / n);  // long runs
    }
    for (const bytes *t : {&up, &down, &flat, &zeros, &steps})
      check_all_modes(*t, "monotone n " + std::to_string(n));
  }
}

TEST(ByteDriver, LargeTexts) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 6; ++round) {
    const std::size_t n = 1000 + rng() % large_text;
    const std::string size = std::to_string(n);
    check_all_modes(distinct_words_text(n, rng()), "distinct words " + size);
    check_all_modes(naive::random_bytes(n, 256, rng()), "random " + size);
    check_all_modes(naive::random_bytes(n, 2 + round, rng()), "small alphabet " + size);
    // Mostly bytes 0 and 255 with a few others.
    bytes edges = naive::random_bytes(n, 256, rng());
    for (auto &b : edges) b = b < 120 ? 0 : b < 240 ? 255 : b;
    check_all_modes(edges, "bytes 0 and 255, n " + size);
  }
}

TEST(ByteDriver, RepetitiveTextsRecurseDeeply) {
  const std::size_t n = large_text;
  check_all_modes(naive::fibonacci_word(n), "fibonacci");
  check_all_modes(naive::thue_morse_word(n), "thue-morse");
  check_all_modes(naive::period_doubling_word(n), "period doubling");
  bytes abab(n);
  for (std::size_t i = 0; i < n; ++i) abab[i] = "ab"[i % 2];
  check_all_modes(abab, "ab repeated");
  bytes blocks = naive::random_bytes(n, 256, 9);
  for (std::size_t i = 997; i < n; ++i) blocks[i] = blocks[i - 997];  // one block repeated
  check_all_modes(blocks, "repeated random block");
}

TEST(ByteDriver, FreeSpaceIsHonoured) {
  for (std::size_t n : {5u, 300u, 5000u, 100000u}) {
    for (unsigned alphabet : {3u, 256u}) {
      const bytes t = naive::random_bytes(n, alphabet, n + alphabet);
      const std::int32_t nn = static_cast<std::int32_t>(n);
      const std::string label = "n " + std::to_string(n) + " alphabet " + std::to_string(alphabet);
      for (std::int32_t extra : {0, 1, nn, 3 * nn + 7})
        check_all_modes(t, label + " extra " + std::to_string(extra), extra, extra + 3);
      // A free space reaching past 2^31 - 1 entries is cut to fit.
      const reference ref = reference_of(t, false);
      for (std::int32_t extra : {INT32_MAX - nn, INT32_MAX}) {
        for (std::int32_t sort_mode : {suffix_array, transform}) {
          const outcome o = run(t, sort_mode, extra);
          if (o.status == INT32_MIN) GTEST_SKIP() << "no address space for 2^31 entries";
          check(t, sort_mode, 0, o, ref, label + " extra " + std::to_string(extra));
        }
      }
    }
  }
}

TEST(ByteDriver, Multistring) {
  std::uint64_t seed = 3;
  for (std::size_t strings : {1u, 2u, 3u, 10u, 100u, 3000u}) {
    for (std::size_t longest : {1u, 2u, 5u, 40u}) {
      for (unsigned alphabet : {1u, 2u, 255u}) {
        const bytes t = multistring_text(strings, longest, alphabet, ++seed);
        check_multistring(t, "strings " + std::to_string(strings) + " longest " +
                                 std::to_string(longest) + " alphabet " +
                                 std::to_string(alphabet),
                          seed);
      }
    }
  }
  // Equal strings, long ones, and a text of one string.
  bytes same;
  for (int s = 0; s < 2000; ++s) same.insert(same.end(), {97, 98, 97, 0});
  check_multistring(same, "equal strings");
  bytes one = naive::random_bytes(large_text, 255, 4);
  for (auto &b : one) ++b;
  one.push_back(0);
  check_multistring(one, "one long string");
  check_multistring(multistring_text(large_text / 40, 60, 3, 8), "large");
}

TEST(ByteDriver, MultistringRejectsEmptyStrings) {
  const bytes rejected[] = {
      {0, 97, 0},  // begins with a zero byte
      {97, 0, 0},  // two zero bytes in a row
      {97, 0, 0, 98, 0},
      {97, 98},  // no terminating zero
      {98, 0, 97},
      {0, 0},
  };
  for (const bytes &t : rejected) {
    const outcome o = run(t, multistring, 0);
    EXPECT_EQ(o.status, SORT_ERR_ARGUMENT);
    std::array<std::int32_t, 256> counts{};
    for (std::uint8_t b : t) ++counts[b];
    EXPECT_EQ(o.histogram, counts);  // written before the check
  }
}

}  // namespace
