// Slow, obviously correct oracles for the tests: suffix arrays by direct
// comparison of suffixes and the transform built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace naive {

// Suffixes of a byte text; a suffix that is a prefix of another is smaller.
std::vector<std::int32_t> suffix_array(const std::vector<std::uint8_t> &text);

// Suffixes of a 32-bit text, compared symbol by symbol.
std::vector<std::int32_t> suffix_array_int32(const std::vector<std::int32_t> &text);

// Multistring order: every zero byte is a symbol of its own below all other
// bytes, zeros ranked among themselves by their position.
std::vector<std::int32_t> suffix_array_multistring(const std::vector<std::uint8_t> &text);

struct transform {
  std::vector<std::uint8_t> bytes;  // n bytes: every row but the whole text's
  std::int32_t primary_index = 0;   // row of the whole text, 1 .. n (0 for n = 0)
  std::vector<std::int32_t> rows;   // rows[p]: row of the suffix at text position p
};

// Transform of text + end marker (smaller than every byte).
transform bwt(const std::vector<std::uint8_t> &text);

// Sampled indexes of interval r from a transform's rows.
std::vector<std::int32_t> sampled_indexes(const transform &t, std::int32_t r);

// Test texts.
std::vector<std::uint8_t> bytes_of(const std::string &s);
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned alphabet, std::uint64_t seed);
std::vector<std::uint8_t> fibonacci_word(std::size_t n);       // over 'a','b'
std::vector<std::uint8_t> thue_morse_word(std::size_t n);      // over 'a','b'
std::vector<std::uint8_t> period_doubling_word(std::size_t n); // over 'a','b'
// Up to `limit` bytes of a file of the machine (empty when it is missing).
std::vector<std::uint8_t> file_prefix(const std::string &path, std::size_t limit);

}  // namespace naive

namespace naive {

// Suffix array by prefix doubling, O(n log^2 n): the same order as
// suffix_array, fast enough for large periodic texts.
std::vector<std::int32_t> suffix_array_doubling(const std::vector<std::uint8_t> &text);

// Transform of text + end marker from its suffix array.
transform bwt_from_suffix_array(const std::vector<std::uint8_t> &text,
                                const std::vector<std::int32_t> &sa);

}  // namespace naive

namespace naive {

// True when sa[0 .. text.size()) is the suffix array of text, checked in
// linear time: sa is a permutation, and each neighbouring pair is ordered by
// its first byte, or on a tie by the ranks of the suffixes one position
// further on (the empty suffix ranking lowest).
bool is_suffix_array(const std::vector<std::uint8_t> &text, const std::int32_t *sa);

}  // namespace naive
