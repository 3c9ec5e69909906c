// Allocation of the codec state's areas. The pair lives alone in memory.cpp
// so that a test program can define its own (namespace codec) to count the
// requests or make one fail: the linker then never pulls memory.o from the
// static library.
#ifndef CODEC_MEMORY_H
#define CODEC_MEMORY_H

#include <cstddef>

namespace codec {

// Returns a block of size bytes (zero-filled when zeroed is set), or null.
void *state_alloc(std::size_t size, bool zeroed);

// Releases a block of state_alloc; null is skipped.
void state_free(void *block);

}  // namespace codec

#endif
