// Texts of the inverse transform tests and their transforms from the naive
// oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "naive.h"

namespace inverse_cases {

struct text_case {
  std::string name;
  std::vector<std::uint8_t> text;
  naive::transform t = {};  // filled by cases()
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif

inline std::vector<std::uint8_t> periodic(std::size_t n, const std::string &period) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(period[i % period.size()]);
  return v;
}

// The last byte is the only occurrence of the largest byte value: the row of
// the one-byte suffix is row n and no cell reaches it.
inline std::vector<std::uint8_t> unique_largest_last(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint8_t> v = naive::random_bytes(n, 200, seed);
  v.back() = 250;
  return v;
}

inline std::vector<text_case> texts() {
  std::vector<text_case> cases = {
      {"empty", {}},
      {"one byte", naive::bytes_of("x")},
      {"ab", naive::bytes_of("ab")},
      {"ba", naive::bytes_of("ba")},
      {"aa", naive::bytes_of("aa")},
      {"three bytes", naive::bytes_of("cab")},
      {"banana", naive::bytes_of("banana")},
      {"five bytes", naive::bytes_of("abrac")},
      {"zero bytes", std::vector<std::uint8_t>(1000, 0)},
      {"repeated byte", std::vector<std::uint8_t>(70001, 'q')},
      {"binary alphabet", naive::random_bytes(5000, 2, 1)},
      {"alphabet 4", naive::random_bytes(65535, 4, 2)},
      {"alphabet 256", naive::random_bytes(65536, 256, 3)},
      {"alphabet 256 odd", naive::random_bytes(65537, 256, 4)},
      {"periodic", periodic(100003, "abcab")},
      {"fibonacci", naive::fibonacci_word(40000)},
      {"unique largest last, small", unique_largest_last(4096, 5)},
      {"131072", naive::random_bytes(131072, 4, 6)},
      {"131073", naive::random_bytes(131073, 256, 7)},
      {"unique largest last, 131072", unique_largest_last(131072, 8)},
  };
  if (!sanitized) {
    cases.push_back({"262143", naive::random_bytes(262143, 3, 9)});
    cases.push_back({"262144", naive::random_bytes(262144, 256, 10)});
    cases.push_back({"periodic 262144", periodic(262144, "xyzzy")});
    cases.push_back({"unique largest last, 262144", unique_largest_last(262144, 11)});
    cases.push_back({"thue-morse 300000", naive::thue_morse_word(300000)});
  }
  return cases;
}

// data() of a vector, never null: an empty array is still an array.
template <class T>
inline T *data_of(std::vector<T> &v) {
  static T empty_array[1];
  return v.empty() ? empty_array : v.data();
}
template <class T>
inline const T *data_of(const std::vector<T> &v) {
  static const T empty_array[1] = {};
  return v.empty() ? empty_array : v.data();
}

inline naive::transform transform_of(const std::vector<std::uint8_t> &text) {
  return naive::bwt_from_suffix_array(text, naive::suffix_array_doubling(text));
}

// The texts with their transforms, computed once per program.
inline const std::vector<text_case> &cases() {
  static const std::vector<text_case> all = [] {
    std::vector<text_case> v = texts();
    for (text_case &c : v) c.t = transform_of(c.text);
    return v;
  }();
  return all;
}

// Sample intervals to try for a text of n bytes: 2, 4, a power of two above
// n, and n itself.
inline std::vector<std::int32_t> intervals(std::int32_t n) {
  std::vector<std::int32_t> r = {2, 4};
  std::int32_t above = 2;
  while (above <= n && above < (1 << 30)) above <<= 1;
  r.push_back(above);
  r.push_back(n);
  return r;
}

}  // namespace inverse_cases
