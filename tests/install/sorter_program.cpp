// A C++ program built against the installed suffix sorter: the forward
// transform of a text and the way back, plus its suffix array. Prints
// "banana" when all agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <trelvo/suffix_sort.h>

int main() {
  const std::uint8_t text[] = {'b', 'a', 'n', 'a', 'n', 'a'};
  const std::int32_t n = 6;
  std::vector<std::uint8_t> bwt(n), back(n);
  std::vector<std::int32_t> work(n);
  const sort_status primary = bwt_forward(text, bwt.data(), work.data(), n, 0, nullptr);
  if (primary != 4 || std::memcmp(bwt.data(), "annbaa", n) != 0) {
    std::fprintf(stderr, "bwt_forward gave %d\n", static_cast<int>(primary));
    return 1;
  }
  std::vector<std::uint32_t> successors(n + 1, 0);
  if (bwt_inverse(bwt.data(), back.data(), successors.data(), n, nullptr, primary) != SORT_OK ||
      std::memcmp(back.data(), text, n) != 0) {
    std::fprintf(stderr, "bwt_inverse did not restore the text\n");
    return 1;
  }
  std::vector<std::int32_t> suffixes(n);
  const std::vector<std::int32_t> expected = {5, 3, 1, 0, 4, 2};
  if (suffix_array_bytes(text, suffixes.data(), n, 0, nullptr) != SORT_OK || suffixes != expected) {
    std::fprintf(stderr, "suffix_array_bytes gave another order\n");
    return 1;
  }
  std::puts("banana");
  return 0;
}
