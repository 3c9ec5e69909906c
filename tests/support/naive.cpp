#include "naive.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>

namespace naive {

std::vector<std::int32_t> suffix_array(const std::vector<std::uint8_t> &text) {
  const std::size_t n = text.size();
  std::vector<std::int32_t> sa(n);
  std::iota(sa.begin(), sa.end(), 0);
  const std::uint8_t *t = text.data();
  std::sort(sa.begin(), sa.end(), [&](std::int32_t a, std::int32_t b) {
    const std::size_t la = n - a, lb = n - b;
    const int c = std::memcmp(t + a, t + b, std::min(la, lb));
    return c != 0 ? c < 0 : la < lb;
  });
  return sa;
}

std::vector<std::int32_t> suffix_array_int32(const std::vector<std::int32_t> &text) {
  const std::size_t n = text.size();
  std::vector<std::int32_t> sa(n);
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
  });
  return sa;
}

std::vector<std::int32_t> suffix_array_multistring(const std::vector<std::uint8_t> &text) {
  // Map each zero to a distinct symbol below 1, ranked by position, and every
  // other byte b to zeros + b.
  std::vector<std::int32_t> mapped(text.size());
  std::int32_t zeros = 0;
  for (std::uint8_t b : text) zeros += b == 0;
  std::int32_t next_zero = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    mapped[i] = text[i] == 0 ? next_zero++ : zeros + text[i];
  return suffix_array_int32(mapped);
}

transform bwt(const std::vector<std::uint8_t> &text) {
  return bwt_from_suffix_array(text, suffix_array(text));
}

std::vector<std::int32_t> sampled_indexes(const transform &t, std::int32_t r) {
  std::vector<std::int32_t> s;
  for (std::size_t p = 0; p < t.rows.size(); p += r) s.push_back(t.rows[p]);
  return s;
}

std::vector<std::uint8_t> bytes_of(const std::string &s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned alphabet, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto &b : v) b = static_cast<std::uint8_t>(rng() % alphabet);
  return v;
}

std::vector<std::uint8_t> fibonacci_word(std::size_t n) {
  std::string a = "a", b = "ab";
  while (b.size() < n) {
    std::string c = b + a;
    a = std::move(b);
    b = std::move(c);
  }
  return bytes_of(b.substr(0, n));
}

std::vector<std::uint8_t> thue_morse_word(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (__builtin_popcountll(i) & 1) ? 'b' : 'a';
  return v;
}

std::vector<std::uint8_t> period_doubling_word(std::size_t n) {
  // a -> ab, b -> aa
  std::vector<std::uint8_t> v{'a'};
  while (v.size() < n) {
    std::vector<std::uint8_t> w;
    w.reserve(v.size() * 2);
    for (std::uint8_t c : v) {
      w.push_back('a');
      w.push_back(c == 'a' ? 'b' : 'a');
    }
    v = std::move(w);
  }
  v.resize(n);
  return v;
}

std::vector<std::uint8_t> file_prefix(const std::string &path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> v;
  if (!in) return v;
  v.resize(limit);
  in.read(reinterpret_cast<char *>(v.data()), static_cast<std::streamsize>(limit));
  v.resize(static_cast<std::size_t>(in.gcount()));
  return v;
}

}  // namespace naive

namespace naive {

std::vector<std::int32_t> suffix_array_doubling(const std::vector<std::uint8_t> &text) {
  const std::size_t n = text.size();
  std::vector<std::int32_t> sa(n), rank(n), next(n);
  std::iota(sa.begin(), sa.end(), 0);
  for (std::size_t i = 0; i < n; ++i) rank[i] = text[i];
  for (std::size_t h = 1;; h <<= 1) {
    // Rank of the suffix at i + h, -1 past the end (a shorter suffix is
    // smaller).
    auto key = [&](std::int32_t i) {
      const std::int64_t second = i + h < n ? rank[i + h] : -1;
      return std::pair<std::int64_t, std::int64_t>(rank[i], second);
    };
    std::sort(sa.begin(), sa.end(), [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
    if (n == 0) break;
    next[sa[0]] = 0;
    for (std::size_t j = 1; j < n; ++j)
      next[sa[j]] = next[sa[j - 1]] + (key(sa[j - 1]) < key(sa[j]) ? 1 : 0);
    rank.swap(next);
    if (static_cast<std::size_t>(rank[sa[n - 1]]) == n - 1) break;
  }
  return sa;
}

transform bwt_from_suffix_array(const std::vector<std::uint8_t> &text,
                                const std::vector<std::int32_t> &sa) {
  transform t;
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  if (n == 0) return t;
  t.rows.assign(n, 0);
  t.bytes.push_back(text[n - 1]);  // row 0: the end marker alone
  for (std::int32_t j = 0; j < n; ++j) {
    t.rows[sa[j]] = j + 1;
    if (sa[j] == 0)
      t.primary_index = j + 1;
    else
      t.bytes.push_back(text[sa[j] - 1]);
  }
  return t;
}

}  // namespace naive

namespace naive {

bool is_suffix_array(const std::vector<std::uint8_t> &text, const std::int32_t *sa) {
  const std::size_t n = text.size();
  std::vector<std::int64_t> rank(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    if (sa[i] < 0 || static_cast<std::size_t>(sa[i]) >= n || rank[sa[i]] != -1) return false;
    rank[sa[i]] = static_cast<std::int64_t>(i);
  }
  auto next_rank = [&](std::size_t p) { return p + 1 < n ? rank[p + 1] : -1; };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t a = static_cast<std::size_t>(sa[i]), b = static_cast<std::size_t>(sa[i + 1]);
    if (text[a] != text[b]) {
      if (text[a] > text[b]) return false;
    } else if (next_rank(a) >= next_rank(b)) {
      return false;
    }
  }
  return true;
}

}  // namespace naive
