// Aligned blocks of the suffix sorter. Every table, thread-slot block and
// context record is obtained here: s + a + 1 bytes from malloc, the aligned
// address found by rounding (raw + a + 1) down to a multiple of a, and the
// distance to the raw block (2 .. a + 1) stored as a signed 16-bit value in
// the two bytes just below the aligned address.
//
// The two functions live alone in aligned_alloc.cpp so that a test program
// may supply its own pair (a failing or counting allocator) at link time.
#pragma once

#include <cstddef>

namespace suffix_sort {

// Returns `size` usable bytes aligned to `alignment` (a power of two, at most
// 16384), or null when malloc fails. Nothing is zeroed.
void *offset_aligned_alloc(std::size_t size, std::size_t alignment);

// Releases a block of offset_aligned_alloc; null is skipped.
void offset_aligned_free(void *block);

inline constexpr std::size_t table_alignment = 4096;
inline constexpr std::size_t record_alignment = 64;

}  // namespace suffix_sort
