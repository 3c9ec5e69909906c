// The codec state's allocation pair, served by the failing allocator.
// Linked as an object into a test program, it takes the place of the
// library's own pair, which then is never pulled from the archive.
#include "failing_allocator.h"
#include "memory.h"

namespace codec {

void *state_alloc(std::size_t size, bool zeroed) {
  return failing_allocator::allocate(size, 0, zeroed);
}

void state_free(void *block) { failing_allocator::release(block); }

}  // namespace codec
