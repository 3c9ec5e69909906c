// The suffix sorter's allocation pair, served by the failing allocator.
// Linked as an object into a test program, it takes the place of the
// library's own pair, which then is never pulled from the archive.
#include "aligned_alloc.h"
#include "failing_allocator.h"

namespace suffix_sort {

void *offset_aligned_alloc(std::size_t size, std::size_t alignment) {
  return failing_allocator::allocate(size, alignment, false);
}

void offset_aligned_free(void *block) { failing_allocator::release(block); }

}  // namespace suffix_sort
