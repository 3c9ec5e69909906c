// Byte texts whose reduced strings recurse deep into the integer-alphabet
// sorter: words of two letters with long repeats, and slices of real data
// from this machine. The suffix array is checked in linear time, the
// transform against the one read off that suffix array, and the inverse
// transform must restore the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "naive.h"
#include "suffix_sort.h"

namespace {

using bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t word_length = 1 << 17;
constexpr std::size_t slice_length = 1 << 19;
#else
constexpr std::size_t word_length = 1 << 20;
constexpr std::size_t slice_length = 4 << 20;
#endif

void check_transforms(const bytes &text, const std::string &label) {
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  ASSERT_GE(n, 2) << label;

  std::vector<std::int32_t> sa(text.size());
  ASSERT_EQ(suffix_array_bytes(text.data(), sa.data(), n, 0, nullptr), SORT_OK) << label;
  ASSERT_TRUE(naive::is_suffix_array(text, sa.data())) << label;

  bytes output(text.size());
  std::vector<std::int32_t> work(text.size());
  const std::int32_t primary = bwt_forward(text.data(), output.data(), work.data(), n, 0, nullptr);
  const naive::transform expected = naive::bwt_from_suffix_array(text, sa);
  ASSERT_EQ(primary, expected.primary_index) << label;
  ASSERT_TRUE(output == expected.bytes) << label;

  bytes restored(text.size());
  std::vector<std::uint32_t> successors(text.size() + 1, 0);
  ASSERT_EQ(bwt_inverse(output.data(), restored.data(), successors.data(), n, nullptr, primary),
            SORT_OK)
      << label;
  ASSERT_TRUE(restored == text) << label;
}

bytes repeated(const std::string &unit, std::size_t n) {
  bytes v;
  v.reserve(n);
  while (v.size() < n) v.insert(v.end(), unit.begin(), unit.end());
  v.resize(n);
  return v;
}

// Up to `limit` bytes of the regular files among `paths`, end to end.
bytes concatenated(const std::vector<std::filesystem::path> &paths, std::size_t limit) {
  bytes v;
  for (const auto &p : paths) {
    if (v.size() >= limit) break;
    const bytes part = naive::file_prefix(p.string(), limit - v.size());
    v.insert(v.end(), part.begin(), part.end());
  }
  return v;
}

std::vector<std::filesystem::path> files_under(const std::filesystem::path &root,
                                               bool (*keep)(const std::filesystem::path &)) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && keep(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A tar archive of the system headers, made at test time.
bytes header_tarball(std::size_t limit) {
  bytes v;
  FILE *pipe = popen("tar cf - -C /usr include 2>/dev/null", "r");
  if (pipe == nullptr) return v;
  v.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const std::size_t r = std::fread(v.data() + got, 1, limit - got, pipe);
    if (r == 0) break;
    got += r;
  }
  pclose(pipe);
  v.resize(got);
  return v;
}

// A dictionary: /usr/share/dict when the machine has one, else the distinct
// words of the documentation and headers, sorted, one per line.
bytes dictionary_text(std::size_t limit) {
  const auto dicts = files_under("/usr/share/dict", [](const std::filesystem::path &) {
    return true;
  });
  bytes v = concatenated(dicts, limit);
  if (v.size() >= limit / 2) return v;
  std::set<std::string> words;
  const bytes source = concatenated(
      files_under("/usr/include",
                  [](const std::filesystem::path &p) { return p.extension() == ".h"; }),
      32u << 20);
  std::string word;
  for (std::uint8_t b : source) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      word.push_back(static_cast<char>(b));
    } else {
      if (word.size() >= 3) words.insert(word);
      word.clear();
    }
  }
  v.clear();
  for (const std::string &w : words) {
    if (v.size() + w.size() + 1 > limit) break;
    v.insert(v.end(), w.begin(), w.end());
    v.push_back('\n');
  }
  return v;
}

}  // namespace

TEST(IntDeepRecursion, WordsWithLongRepeats) {
  const std::pair<const char *, bytes> words[] = {
      {"fibonacci", naive::fibonacci_word(word_length)},
      {"period-doubling", naive::period_doubling_word(word_length)},
      {"thue-morse", naive::thue_morse_word(word_length)},
      {"ab repeated", repeated("ab", word_length)},
      {"abc repeated", repeated("abcab", word_length + 3)},
      {"one byte", bytes(word_length, 'z')},
      {"random binary", naive::random_bytes(word_length, 2, 42)},
      {"random binary, one change", [] {
         bytes b = repeated("0110100110010110", word_length);
         b[b.size() / 3] = '1';
         return b;
       }()},
  };
  for (const auto &[name, text] : words) {
    check_transforms(text, name);
    if (HasFatalFailure()) return;
  }
}

TEST(IntDeepRecursion, SlicesOfRealData) {
  struct slice {
    const char *name;
    bytes text;
  };
  std::vector<slice> slices;
  slices.push_back({"header tarball", header_tarball(slice_length)});
  slices.push_back({"dictionary", dictionary_text(slice_length)});
  slices.push_back(
      {"binaries", concatenated(files_under("/usr/bin",
                                            [](const std::filesystem::path &p) {
                                              return std::filesystem::file_size(p) > (1u << 20);
                                            }),
                                slice_length)});
  slices.push_back(
      {"documentation",
       concatenated(files_under("/usr/share/doc",
                                [](const std::filesystem::path &p) {
                                  return p.extension() != ".gz";
                                }),
                    slice_length)});
  int checked = 0;
  for (const slice &s : slices) {
    if (s.text.size() < 1024) continue;  // not on this machine
    check_transforms(s.text, s.name);
    if (HasFatalFailure()) return;
    ++checked;
  }
  EXPECT_GE(checked, 2);
}
