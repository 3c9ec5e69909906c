// LCP arrays against LCP values found by comparing neighbouring suffixes
// directly, on suffix arrays from the naive sorter or, for long repeats, from
// their known closed forms; every entry in its plain form and on teams of
// several sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "naive.h"
#include "suffix_sort.h"

namespace {

using bytes = std::vector<std::uint8_t>;
using ints = std::vector<std::int32_t>;

// Thread counts a case runs with; plain_form stands for the entry without
// thread_count.
constexpr std::int32_t plain_form = -100;
const std::int32_t all_counts[] = {plain_form, 1, 2, 3, 4, 7, 0};

enum class kind { bytes, multistring, int32 };

const char *kind_name(kind k) {
  return k == kind::bytes ? "bytes" : k == kind::multistring ? "multistring" : "int32";
}

sort_status permuted_lcp(kind k, const void *text, const std::int32_t *sa, std::int32_t *plcp,
                         std::int32_t n, std::int32_t threads) {
  const auto *t8 = static_cast<const std::uint8_t *>(text);
  const auto *t32 = static_cast<const std::int32_t *>(text);
  switch (k) {
    case kind::bytes:
      return threads == plain_form ? permuted_lcp_bytes(t8, sa, plcp, n)
                                   : permuted_lcp_bytes_threads(t8, sa, plcp, n, threads);
    case kind::multistring:
      return threads == plain_form ? permuted_lcp_multistring(t8, sa, plcp, n)
                                   : permuted_lcp_multistring_threads(t8, sa, plcp, n, threads);
    case kind::int32:
      return threads == plain_form ? permuted_lcp_int32(t32, sa, plcp, n)
                                   : permuted_lcp_int32_threads(t32, sa, plcp, n, threads);
  }
  return SORT_ERR_ARGUMENT;
}

sort_status gather(const std::int32_t *plcp, const std::int32_t *sa, std::int32_t *lcp,
                   std::int32_t n, std::int32_t threads) {
  return threads == plain_form ? lcp_from_permuted(plcp, sa, lcp, n)
                               : lcp_from_permuted_threads(plcp, sa, lcp, n, threads);
}

// LCP in suffix-array order by direct comparison; in multistring texts a
// common prefix stops before a zero byte.
template <class Symbol>
ints naive_lcp(const std::vector<Symbol> &text, const ints &sa, bool multistring) {
  ints lcp(sa.size(), 0);
  for (std::size_t r = 1; r < sa.size(); ++r) {
    std::size_t a = sa[r], b = sa[r - 1], l = 0;
    while (a + l < text.size() && b + l < text.size() && text[a + l] == text[b + l] &&
           !(multistring && text[a + l] == 0)) {
      ++l;
    }
    lcp[r] = static_cast<std::int32_t>(l);
  }
  return lcp;
}

ints permute_to_text_order(const ints &lcp, const ints &sa) {
  ints plcp(sa.size());
  for (std::size_t r = 0; r < sa.size(); ++r) plcp[sa[r]] = lcp[r];
  return plcp;
}

// Runs one permuted-LCP entry and the gather for every thread count and
// compares with the expected arrays.
template <class Symbol>
void expect_lcp(kind k, const std::vector<Symbol> &text, const ints &sa, const ints &expected_lcp,
                const std::string &label) {
  const auto n = static_cast<std::int32_t>(text.size());
  const ints expected_plcp = permute_to_text_order(expected_lcp, sa);
  for (std::int32_t threads : all_counts) {
    ints plcp(n, -7), lcp(n, -7);
    ASSERT_EQ(permuted_lcp(k, text.data(), sa.data(), plcp.data(), n, threads), SORT_OK)
        << label << " " << kind_name(k) << " threads " << threads;
    EXPECT_EQ(plcp, expected_plcp) << label << " " << kind_name(k) << " threads " << threads;
    ASSERT_EQ(gather(plcp.data(), sa.data(), lcp.data(), n, threads), SORT_OK);
    EXPECT_EQ(lcp, expected_lcp) << label << " " << kind_name(k) << " threads " << threads;
  }
}

template <class Symbol>
void expect_naive_lcp(kind k, const std::vector<Symbol> &text, const ints &sa,
                      const std::string &label) {
  expect_lcp(k, text, sa, naive_lcp(text, sa, k == kind::multistring), label);
}

// ------------------------------------------------------------- fixtures

TEST(Lcp, WorkedFixtures) {
  struct fixture {
    const char *label;
    kind k;
    bytes text;
    ints sa;
    ints plcp;
    ints lcp;
  };
  const fixture fixtures[] = {
      {"aaaa", kind::bytes, {97, 97, 97, 97}, {3, 2, 1, 0}, {3, 2, 1, 0}, {0, 1, 2, 3}},
      {"a0a0 bytes", kind::bytes, {97, 0, 97, 0}, {3, 1, 2, 0}, {2, 1, 0, 0}, {0, 1, 0, 2}},
      {"a0a0 multistring", kind::multistring, {97, 0, 97, 0}, {1, 3, 0, 2}, {0, 0, 1, 0},
       {0, 0, 0, 1}},
      {"a0a0 multistring, byte order", kind::multistring, {97, 0, 97, 0}, {3, 1, 2, 0},
       {1, 0, 0, 0}, {0, 0, 0, 1}},
      {"banana", kind::bytes, naive::bytes_of("banana"), {5, 3, 1, 0, 4, 2}, {0, 3, 2, 1, 0, 0},
       {0, 1, 3, 0, 0, 2}},
  };
  for (const fixture &f : fixtures) {
    const auto n = static_cast<std::int32_t>(f.text.size());
    for (std::int32_t threads : all_counts) {
      ints plcp(n, -7), lcp(n, -7);
      ASSERT_EQ(permuted_lcp(f.k, f.text.data(), f.sa.data(), plcp.data(), n, threads), SORT_OK)
          << f.label;
      EXPECT_EQ(plcp, f.plcp) << f.label << " threads " << threads;
      ASSERT_EQ(gather(plcp.data(), f.sa.data(), lcp.data(), n, threads), SORT_OK) << f.label;
      EXPECT_EQ(lcp, f.lcp) << f.label << " threads " << threads;
    }
  }
  // The same four symbols as a 32-bit text.
  const ints aaaa{97, 97, 97, 97};
  expect_lcp(kind::int32, aaaa, {3, 2, 1, 0}, {0, 1, 2, 3}, "aaaa int32");
}

TEST(Lcp, ShortTexts) {
  for (std::int32_t threads : all_counts) {
    // n = 0: success, nothing written.
    const std::uint8_t byte = 0;
    const std::int32_t symbol = 5;
    std::int32_t sa = 0, out = -7;
    for (kind k : {kind::bytes, kind::multistring, kind::int32}) {
      const void *text = k == kind::int32 ? static_cast<const void *>(&symbol) : &byte;
      EXPECT_EQ(permuted_lcp(k, text, &sa, &out, 0, threads), SORT_OK) << kind_name(k);
      EXPECT_EQ(out, -7);
      out = -7;
      EXPECT_EQ(permuted_lcp(k, text, &sa, &out, 1, threads), SORT_OK) << kind_name(k);
      EXPECT_EQ(out, 0) << kind_name(k);
      out = -7;
    }
    const std::int32_t plcp = 42;
    EXPECT_EQ(gather(&plcp, &sa, &out, 0, threads), SORT_OK);
    EXPECT_EQ(out, -7);
    EXPECT_EQ(gather(&plcp, &sa, &out, 1, threads), SORT_OK);
    EXPECT_EQ(out, 42);
    // A one-byte multistring text must be its terminator.
    const std::uint8_t letter = 'a';
    out = -7;
    EXPECT_EQ(permuted_lcp(kind::multistring, &letter, &sa, &out, 1, threads), SORT_ERR_ARGUMENT);
    EXPECT_EQ(out, -7);
  }
}

// ------------------------------------------------------------- arguments

TEST(Lcp, RejectedArgumentsWriteNothing) {
  const bytes text{'b', 'a', 0};
  const ints sa{2, 1, 0};
  const ints itext{3, 1, 2};
  ints out(3, -7);
  const ints untouched(3, -7);
  for (std::int32_t threads : all_counts) {
    for (kind k : {kind::bytes, kind::multistring, kind::int32}) {
      const void *t = k == kind::int32 ? static_cast<const void *>(itext.data()) : text.data();
      EXPECT_EQ(permuted_lcp(k, nullptr, sa.data(), out.data(), 3, threads), SORT_ERR_ARGUMENT);
      EXPECT_EQ(permuted_lcp(k, t, nullptr, out.data(), 3, threads), SORT_ERR_ARGUMENT);
      EXPECT_EQ(permuted_lcp(k, t, sa.data(), nullptr, 3, threads), SORT_ERR_ARGUMENT);
      EXPECT_EQ(permuted_lcp(k, t, sa.data(), out.data(), -1, threads), SORT_ERR_ARGUMENT);
      // Positions outside 0 .. n - 1 in the suffix array.
      for (const ints &bad : {ints{2, 3, 0}, ints{-1, 1, 0}, ints{2, 1, INT32_MIN}}) {
        EXPECT_EQ(permuted_lcp(k, t, bad.data(), out.data(), 3, threads), SORT_ERR_ARGUMENT)
            << kind_name(k);
      }
      EXPECT_EQ(out, untouched) << kind_name(k) << " threads " << threads;
    }
    EXPECT_EQ(gather(nullptr, sa.data(), out.data(), 3, threads), SORT_ERR_ARGUMENT);
    EXPECT_EQ(gather(sa.data(), nullptr, out.data(), 3, threads), SORT_ERR_ARGUMENT);
    EXPECT_EQ(gather(sa.data(), sa.data(), nullptr, 3, threads), SORT_ERR_ARGUMENT);
    EXPECT_EQ(gather(sa.data(), sa.data(), out.data(), -1, threads), SORT_ERR_ARGUMENT);
    const ints bad{0, 1, 3};
    EXPECT_EQ(gather(sa.data(), bad.data(), out.data(), 3, threads), SORT_ERR_ARGUMENT);
    EXPECT_EQ(out, untouched);
  }
  // A multistring text must end with a zero byte.
  const bytes open_text{'a', 0, 'a'};
  const ints open_sa{1, 2, 0};
  for (std::int32_t threads : all_counts) {
    EXPECT_EQ(permuted_lcp(kind::multistring, open_text.data(), open_sa.data(), out.data(), 3,
                           threads),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(out, untouched);
  }
}

TEST(Lcp, NegativeThreadCount) {
  const bytes text{'b', 'a', 0};
  const ints itext{3, 1, 2};
  const ints sa{2, 1, 0};
  ints out(3, -7);
  const ints untouched(3, -7);
  for (std::int32_t n : {1, 3}) {
    EXPECT_EQ(permuted_lcp_bytes_threads(text.data(), sa.data() + 3 - n, out.data(), n, -1),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(permuted_lcp_multistring_threads(text.data() + 3 - n, sa.data() + 3 - n, out.data(),
                                               n, -1),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(permuted_lcp_int32_threads(itext.data(), sa.data() + 3 - n, out.data(), n, -1),
              SORT_ERR_ARGUMENT);
    EXPECT_EQ(lcp_from_permuted_threads(sa.data(), sa.data() + 3 - n, out.data(), n, -1),
              SORT_ERR_ARGUMENT);
  }
  // With nothing to do only the multistring entry looks at the count.
  EXPECT_EQ(permuted_lcp_bytes_threads(text.data(), sa.data(), out.data(), 0, -1), SORT_OK);
  EXPECT_EQ(permuted_lcp_int32_threads(itext.data(), sa.data(), out.data(), 0, -1), SORT_OK);
  EXPECT_EQ(lcp_from_permuted_threads(sa.data(), sa.data(), out.data(), 0, -1), SORT_OK);
  EXPECT_EQ(permuted_lcp_multistring_threads(text.data(), sa.data(), out.data(), 0, -1),
            SORT_ERR_ARGUMENT);
  EXPECT_EQ(out, untouched);
}

TEST(Lcp, OverlappingArraysAreRejected) {
  // One buffer: [0, 4) suffix array, [4, 8) output, [8, 12) a 32-bit text.
  ints buffer{3, 2, 1, 0, -7, -7, -7, -7, 5, 5, 5, 5};
  const ints before = buffer;
  const std::int32_t *sa = buffer.data();
  EXPECT_EQ(permuted_lcp_int32(buffer.data() + 8, sa, buffer.data() + 2, 4), SORT_ERR_ARGUMENT);
  EXPECT_EQ(permuted_lcp_int32(buffer.data() + 8, sa, buffer.data() + 6, 4), SORT_ERR_ARGUMENT);
  EXPECT_EQ(permuted_lcp_int32_threads(buffer.data() + 8, sa, buffer.data() + 8, 4, 2),
            SORT_ERR_ARGUMENT);
  const auto *text = reinterpret_cast<const std::uint8_t *>(buffer.data() + 5);
  EXPECT_EQ(permuted_lcp_bytes(text, sa, buffer.data() + 4, 4), SORT_ERR_ARGUMENT);
  EXPECT_EQ(lcp_from_permuted(buffer.data() + 4, sa, buffer.data() + 1, 4), SORT_ERR_ARGUMENT);
  EXPECT_EQ(lcp_from_permuted(buffer.data() + 4, sa, buffer.data() + 5, 4), SORT_ERR_ARGUMENT);
  EXPECT_EQ(buffer, before);
  // Adjacent arrays are fine.
  EXPECT_EQ(permuted_lcp_int32(buffer.data() + 8, sa, buffer.data() + 4, 4), SORT_OK);
  EXPECT_EQ(ints(buffer.begin() + 4, buffer.begin() + 8), (ints{3, 2, 1, 0}));
}

// ------------------------------------------------------------- oracles

TEST(Lcp, ByteTextsAgainstNaive) {
  std::uint64_t seed = 1;
  for (unsigned alphabet : {1u, 2u, 4u, 256u}) {
    for (std::size_t n : {2u, 3u, 17u, 100u, 1000u, 4099u}) {
      const bytes text = naive::random_bytes(n, alphabet, seed++);
      expect_naive_lcp(kind::bytes, text, naive::suffix_array(text),
                       "random n " + std::to_string(n) + " alphabet " + std::to_string(alphabet));
    }
  }
  for (const bytes &text : {naive::fibonacci_word(3000), naive::thue_morse_word(3000),
                            naive::period_doubling_word(3000), naive::bytes_of("mississippi")}) {
    expect_naive_lcp(kind::bytes, text, naive::suffix_array(text), "word");
  }
}

TEST(Lcp, LargeByteTextOnTeams) {
  // Random text with a few repeated pieces, long enough for every team.
  bytes text = naive::random_bytes(90000, 3, 77);
  const bytes piece(text.begin() + 1000, text.begin() + 3500);
  for (int copy = 0; copy < 3; ++copy) text.insert(text.end(), piece.begin(), piece.end());
  expect_naive_lcp(kind::bytes, text, naive::suffix_array(text), "random with repeats");
}

bytes random_multistring(std::size_t strings, unsigned alphabet, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  bytes text;
  for (std::size_t s = 0; s < strings; ++s) {
    const std::size_t length = 1 + rng() % 12;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<std::uint8_t>(1 + rng() % alphabet));
    text.push_back(0);
  }
  return text;
}

TEST(Lcp, MultistringTextsAgainstNaive) {
  std::uint64_t seed = 100;
  for (unsigned alphabet : {1u, 2u, 255u}) {
    for (std::size_t strings : {1u, 2u, 10u, 300u}) {
      const bytes text = random_multistring(strings, alphabet, seed++);
      expect_naive_lcp(kind::multistring, text, naive::suffix_array_multistring(text),
                       "strings " + std::to_string(strings));
    }
  }
  // A text whose strings repeat whole, on teams.
  bytes text = random_multistring(9000, 2, 7);
  // Whole strings only, so the text still ends with a terminator.
  const auto head_end = std::find(text.begin() + 5000, text.end(), 0) + 1;
  const bytes head(text.begin(), head_end);
  text.insert(text.end(), head.begin(), head.end());
  expect_naive_lcp(kind::multistring, text, naive::suffix_array_multistring(text), "repeating");
}

TEST(Lcp, Int32TextsAgainstNaive) {
  std::mt19937_64 rng(5);
  // Any values are allowed: negative ones and values with bit 31 set included.
  const std::int32_t symbols[] = {INT32_MIN, -1, 0, 7, INT32_MAX};
  for (std::size_t n : {2u, 50u, 1000u, 70000u}) {
    ints text(n);
    for (auto &s : text) s = symbols[rng() % 5];
    expect_naive_lcp(kind::int32, text, naive::suffix_array_int32(text), "n " + std::to_string(n));
  }
  ints wide(3000);
  for (auto &s : wide) s = static_cast<std::int32_t>(rng());
  expect_naive_lcp(kind::int32, wide, naive::suffix_array_int32(wide), "wide");
}

// ------------------------------------------------------------- long repeats

// Suffix arrays and LCP arrays known in closed form, so that texts with
// matches far longer than a thread's share stay cheap to check.
struct closed_form {
  ints sa;
  ints lcp;
};

// n copies of one symbol: shorter suffixes first, lcp[r] = r.
closed_form one_symbol(std::int32_t n) {
  closed_form f;
  for (std::int32_t r = 0; r < n; ++r) {
    f.sa.push_back(n - 1 - r);
    f.lcp.push_back(r);
  }
  return f;
}

// (xy)^k, x < y: the suffixes from x by length, then those from y by length;
// each shares all of the shorter one before it but the first of each group.
closed_form alternating(std::int32_t k) {
  closed_form f;
  const std::int32_t n = 2 * k;
  for (std::int32_t r = 0; r < k; ++r) {
    f.sa.push_back(n - 2 - 2 * r);
    f.lcp.push_back(r == 0 ? 0 : 2 * r);
  }
  for (std::int32_t r = 0; r < k; ++r) {
    f.sa.push_back(n - 1 - 2 * r);
    f.lcp.push_back(r == 0 ? 0 : 2 * r - 1);
  }
  return f;
}

// Multistring of `copies` strings of `run` bytes 'a': the terminators by
// position, then per run length t the copies in order; equal runs share t
// bytes, the first of a length t - 1.
closed_form multistring_runs(std::int32_t run, std::int32_t copies) {
  closed_form f;
  const std::int32_t stride = run + 1;
  for (std::int32_t c = 0; c < copies; ++c) {
    f.sa.push_back(c * stride + run);
    f.lcp.push_back(0);
  }
  for (std::int32_t t = 1; t <= run; ++t) {
    for (std::int32_t c = 0; c < copies; ++c) {
      f.sa.push_back(c * stride + run - t);
      f.lcp.push_back(c == 0 ? t - 1 : t);
    }
  }
  return f;
}

bytes multistring_runs_text(std::int32_t run, std::int32_t copies) {
  bytes text;
  for (std::int32_t c = 0; c < copies; ++c) {
    text.insert(text.end(), run, 'a');
    text.push_back(0);
  }
  return text;
}

bytes alternating_text(std::int32_t k) {
  bytes text;
  for (std::int32_t i = 0; i < k; ++i) {
    text.push_back('x');
    text.push_back('y');
  }
  return text;
}

TEST(Lcp, ClosedFormsAgreeWithNaive) {
  const bytes run(300, 'z');
  EXPECT_EQ(naive::suffix_array(run), one_symbol(300).sa);
  EXPECT_EQ(naive_lcp(run, one_symbol(300).sa, false), one_symbol(300).lcp);
  const bytes xy = alternating_text(150);
  EXPECT_EQ(naive::suffix_array(xy), alternating(150).sa);
  EXPECT_EQ(naive_lcp(xy, alternating(150).sa, false), alternating(150).lcp);
  const bytes ms = multistring_runs_text(20, 7);
  EXPECT_EQ(naive::suffix_array_multistring(ms), multistring_runs(20, 7).sa);
  EXPECT_EQ(naive_lcp(ms, multistring_runs(20, 7).sa, true), multistring_runs(20, 7).lcp);
}

TEST(Lcp, LongRepeatsAcrossThreadShares) {
  const std::int32_t n = 200000;
  const closed_form run = one_symbol(n);
  expect_lcp(kind::bytes, bytes(n, 'a'), run.sa, run.lcp, "one byte");
  expect_lcp(kind::bytes, bytes(n, 0), run.sa, run.lcp, "zero bytes");
  expect_lcp(kind::int32, ints(n, -3), run.sa, run.lcp, "one symbol");
  const closed_form xy = alternating(n / 2);
  expect_lcp(kind::bytes, alternating_text(n / 2), xy.sa, xy.lcp, "alternating");
  // Two strings of 100000 bytes, and many short equal strings.
  const closed_form two = multistring_runs(100000, 2);
  expect_lcp(kind::multistring, multistring_runs_text(100000, 2), two.sa, two.lcp, "two runs");
  const closed_form many = multistring_runs(40, 3000);
  expect_lcp(kind::multistring, multistring_runs_text(40, 3000), many.sa, many.lcp, "many runs");
}

// ------------------------------------------------------------- not suffix arrays

// Arrays of positions that are not the text's suffix array give meaningless
// values, but every access stays inside the arrays (the vectors are sized
// exactly, so the address sanitizer sees any stray read).
TEST(Lcp, OtherPermutationsStayInsideTheArrays) {
  // Without a bound the multistring scan would compare past the end here:
  // the first suffix of this order starts with a letter, its Phi is n.
  const bytes aa0{'a', 'a', 0};
  const ints identity{0, 1, 2};
  ints out(3, -7);
  ASSERT_EQ(permuted_lcp_multistring(aa0.data(), identity.data(), out.data(), 3), SORT_OK);
  EXPECT_EQ(out, (ints{0, 1, 0}));

  std::mt19937_64 rng(9);
  for (std::int32_t n : {2, 5, 64, 1000, 70000}) {
    ints perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), rng);
    const bytes text = naive::random_bytes(n, 2, n);
    bytes ms = text;
    ms[ms.size() - 1] = 0;
    const ints itext(text.begin(), text.end());
    for (std::int32_t threads : {1, 4}) {
      ints plcp(n), lcp(n);
      for (kind k : {kind::bytes, kind::multistring, kind::int32}) {
        const void *t = k == kind::int32   ? static_cast<const void *>(itext.data())
                        : k == kind::bytes ? text.data()
                                           : ms.data();
        ASSERT_EQ(permuted_lcp(k, t, perm.data(), plcp.data(), n, threads), SORT_OK);
        for (std::int32_t i = 0; i < n; ++i) {
          ASSERT_GE(plcp[i], 0);
          ASSERT_LE(plcp[i], n - i);
        }
        ASSERT_EQ(gather(plcp.data(), perm.data(), lcp.data(), n, threads), SORT_OK);
      }
    }
    // Repeated positions: some output entries keep what was there before.
    ints repeated(n, n / 2);
    ints plcp(n, 123456789);
    ASSERT_EQ(permuted_lcp_bytes(text.data(), repeated.data(), plcp.data(), n), SORT_OK);
    ASSERT_EQ(permuted_lcp_multistring(ms.data(), repeated.data(), plcp.data(), n), SORT_OK);
    for (std::int32_t v : plcp) ASSERT_GE(v, 0);
  }
}

}  // namespace
