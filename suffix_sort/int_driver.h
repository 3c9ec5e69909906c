// Induced sorting of texts of 32-bit symbols; the recursion of the byte
// driver and the 32-bit suffix-array entries.
#pragma once

#include <cstdint>

#include "parallel.h"

namespace suffix_sort {

// Suffix array of text[0 .. n) (symbols in 0 .. alphabet_size - 1) into
// work_array[0 .. n); work_array has n + extra_space entries. The text is
// marked while naming and restored before return. Returns SORT_OK,
// SORT_ERR_MEMORY, or SORT_ERR_ARGUMENT (text untouched) when alphabet_size is
// below 1 or a symbol lies outside 0 .. alphabet_size - 1.
std::int32_t induced_sort_int32(std::int32_t *text, std::int32_t *work_array, std::int32_t n,
                                std::int32_t alphabet_size, std::int32_t extra_space,
                                std::int32_t thread_count, thread_slot *thread_slots);

}  // namespace suffix_sort
