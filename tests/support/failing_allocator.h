// A counting allocator for test programs that replace a library's allocation
// pair at link time (sorter_alloc_hook.cpp, codec_alloc_hook.cpp): it hands
// out real blocks, records the size of every request, refuses the requests it
// is told to, and counts the blocks not yet released.
//
// Requests are numbered from 0 since the last reset. One program, one
// allocator: the state is global and not meant for concurrent requests.
#pragma once

#include <cstddef>
#include <vector>

namespace failing_allocator {

// Forgets every request and grants all that follow.
void reset();

// As reset, then refuses request k alone (a negative k refuses none).
void fail_request(int k);

// As reset, then grants the first k requests and refuses every later one
// (0 refuses all, a negative k none).
void fail_from(int k);

int requests();     // made since the last reset, refused ones included
int outstanding();  // granted and not yet released
const std::vector<std::size_t> &sizes();  // of every request, in order

// A block of size bytes aligned to alignment (0 for the default), zeroed
// when asked; null when the request is refused or memory is short.
void *allocate(std::size_t size, std::size_t alignment, bool zeroed);

// Releases a block of allocate; null is skipped.
void release(void *block);

}  // namespace failing_allocator
