#include "cmdtimer.h"

namespace cmdtimer {

namespace {

constexpr char double_quote = '"';
constexpr char space = ' ';

bool is_blank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x20;
}

}  // namespace

std::string_view find_command(std::string_view line) {
  const std::size_t end = line.size();
  std::size_t at = 0;
  if (end == 0) {
    return line.substr(end);
  }
  if (line[0] == double_quote) {
    const std::size_t closing = line.find(double_quote, 1);
    if (closing == std::string_view::npos) {
      return line.substr(end);
    }
    at = closing + 1;
    if (at == end || !is_blank(line[at])) {
      return line.substr(at);
    }
  } else if (line[0] != space) {
    at = line.find(space);
    if (at == std::string_view::npos) {
      return line.substr(end);
    }
  }
  // `at` is on the blank that ends the name (or the leading space).
  while (at < end && is_blank(line[at])) {
    ++at;
  }
  return line.substr(at);
}

}  // namespace cmdtimer
