// Naming of the sorted LMS suffixes and the map back after the recursion
// (internal), shared by the byte and the integer drivers.
//
// On entry work_array[0, m) holds the m LMS positions sorted by LMS
// substring; bit 31 of entry i is set when entry i + 1 gets the next name.
// LMS position p owns the name slot m + (p >> 1) of work_array[m, m + n/2):
// two LMS positions are at least two apart, so no slot has two owners.
#pragma once

#include <cstdint>

#include "parallel.h"

namespace suffix_sort {

// Names every LMS suffix with the rank of its group. Returns the number of
// names (marked entries). Fewer names than m: the reduced string (the names
// in increasing position order) lies in work_array[n + fs - m, n + fs) and
// [0, m) keeps its markers. As many names as m: [0, m) holds the sorted LMS
// positions with their markers cleared, and nothing is gathered.
std::int32_t lms_renumber_and_gather(std::int32_t *work_array, std::int32_t n, std::int32_t m,
                                     std::int32_t fs, std::int32_t thread_count,
                                     thread_slot *thread_slots);

// Writes the names of entries [start, start + size) of [0, m) into their
// slots, the first being `first_name`; returns the name after the last.
std::int32_t lms_renumber(std::int32_t *work_array, std::int32_t m, std::int32_t first_name,
                          std::int64_t start, std::int64_t size);

// Compacts the named slots among work_array[m + start, m + start + size),
// markers cleared, into the entries just below `top`, keeping their order.
// Returns their number, so they occupy [top - count, top). The entry below
// them may receive the value of an unnamed slot, which means nothing.
std::int64_t lms_names_gather(std::int32_t *work_array, std::int32_t m, std::int64_t top,
                              std::int64_t start, std::int64_t size);

// work_array[i] = work_array[n - m + work_array[i]] for i in [start, start +
// size): indexes into the LMS positions (held in increasing order in
// work_array[n - m, n)) become text positions.
void lms_map_back_worker(std::int32_t *work_array, std::int32_t n, std::int32_t m,
                         std::int64_t start, std::int64_t size);

// The map back of all m entries on a team of `team` threads (1: on the
// calling thread), each mapping its share of [0, m).
void lms_map_back(std::int32_t *work_array, std::int32_t n, std::int32_t m, std::int32_t team);

}  // namespace suffix_sort
