#include "failing_allocator.h"

#include <cstdlib>
#include <cstring>

namespace failing_allocator {
namespace {

struct allocator_state {
  int fail_at = -1;    // the one request refused, -1 none
  int fail_from = -1;  // the first of the requests refused from there on, -1 none
  int requests = 0;
  int outstanding = 0;
  std::vector<std::size_t> sizes;
};

allocator_state &state() {
  static allocator_state s;
  return s;
}

}  // namespace

void reset() { state() = allocator_state{}; }

void fail_request(int k) {
  reset();
  state().fail_at = k;
}

void fail_from(int k) {
  reset();
  state().fail_from = k;
}

int requests() { return state().requests; }
int outstanding() { return state().outstanding; }
const std::vector<std::size_t> &sizes() { return state().sizes; }

void *allocate(std::size_t size, std::size_t alignment, bool zeroed) {
  allocator_state &s = state();
  const int index = s.requests++;
  s.sizes.push_back(size);
  if (index == s.fail_at || (s.fail_from >= 0 && index >= s.fail_from)) return nullptr;
  void *block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    // calloc hands out large zeroed blocks as untouched pages.
    block = zeroed ? std::calloc(size == 0 ? 1 : size, 1) : std::malloc(size == 0 ? 1 : size);
  } else {
    if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0) block = nullptr;
    if (block != nullptr && zeroed) std::memset(block, 0, size);
  }
  if (block != nullptr) ++s.outstanding;
  return block;
}

void release(void *block) {
  if (block == nullptr) return;
  --state().outstanding;
  std::free(block);
}

}  // namespace failing_allocator
