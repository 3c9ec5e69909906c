#include "memory.h"

#include <cstdlib>

namespace codec {

void *state_alloc(std::size_t size, bool zeroed) {
  // calloc hands out fresh zero pages for the large zeroed arrays without
  // touching them.
  return zeroed ? std::calloc(size, 1) : std::malloc(size);
}

void state_free(void *block) { std::free(block); }

}  // namespace codec
