// Inverse transform, two bytes per step: the bigram tables, the successor
// array and the stream decoder.
//
// Rows 0 .. n are those of the forward transform (row 0 the end marker). A
// cell 256 * x + y is the range of rows whose suffixes begin with the bigram
// x y; cells lie in cell order. bigram_starts holds, once the tables are
// built, the end (one past the last row) of every cell. The successor array
// in work_array maps the row of the suffix at text position i to the row of
// the suffix at i + 2 (row 0 for i + 2 = n). bigram_lookup[k] is the first
// cell whose last row is at least k << lookup_shift, so a row's cell is found
// by a short forward search from there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace suffix_sort {

inline constexpr std::int32_t bigram_cells = 65536;
// bigram_lookup never has more than this many slots: (n >> shift) <= 131072.
inline constexpr std::int64_t bigram_lookup_limit = 131072;
inline constexpr std::size_t bigram_lookup_entries_max = bigram_lookup_limit + 1;
// Per-thread count area of the parallel table build: 256 byte counters, then
// one counter per cell.
inline constexpr std::size_t thread_area_words = 256 + bigram_cells;
inline constexpr std::size_t thread_area_bytes = thread_area_words * sizeof(std::uint32_t);
// The tables are built by a team from this many bytes on; the streams are
// decoded by a team from parallel_threshold bytes on.
inline constexpr std::int64_t parallel_build_threshold = 262144;

// Smallest s >= 0 with (n >> s) <= 131072.
inline int lookup_shift(std::int64_t n) {
  int s = 0;
  while ((n >> s) > bigram_lookup_limit) ++s;
  return s;
}

// Adds the count of every byte value of bytes[0 .. length) to counts[0 ..
// 256); counts are not cleared; a length of 0 or below adds nothing.
void byte_histogram(const std::uint8_t *bytes, std::int64_t length, std::uint32_t *counts);

// One-thread build of bigram_starts (cell ends), bigram_lookup and the
// successor array. histogram (may be null) holds the exact byte counts of
// bwt; primary is the row of the whole text.
void bigram_tables_build(const std::uint8_t *bwt, std::uint32_t *work_array, std::int32_t n,
                         const std::int32_t *histogram, std::int32_t primary,
                         std::uint32_t *bigram_starts, std::uint16_t *bigram_lookup);

#ifndef TRELVO_BASELINE
// The same tables built by a team of up to thread_count threads, each with a
// count area of thread_area_words in thread_areas. histogram is used only
// when the runtime grants a single thread.
void bigram_tables_build_parallel(const std::uint8_t *bwt, std::uint32_t *work_array,
                                  std::int32_t n, const std::int32_t *histogram,
                                  const std::int32_t *sampled_indexes,
                                  std::uint32_t *bigram_starts, std::uint16_t *bigram_lookup,
                                  std::uint32_t *thread_areas, std::int32_t thread_count);
#endif

// Decodes streams [0, stream_count) on the calling thread: stream j starts at
// row first_index[j] and writes output + j * r; every stream but the last
// writes r bytes, the last 2 * (last_length / 2).
void stream_decode_dispatch(std::uint8_t *output, const std::uint32_t *work_array, std::int32_t n,
                            std::int64_t r, const std::int32_t *first_index,
                            const std::uint32_t *bigram_starts,
                            const std::uint16_t *bigram_lookup, std::int64_t stream_count,
                            std::int64_t last_length);

// A single stream of at least this many bytes is decoded in segments
// (stream_decode_segmented) when one thread decodes it.
inline constexpr std::int64_t segmented_decode_threshold = std::int64_t{1} << 20;
// At most this many rows start segments.
inline constexpr std::int64_t segment_starts_max = 2304;

// Decodes `steps` steps of the stream starting at row first_row into output,
// as stream_decode_dispatch does for one stream, in two walks that each keep
// several independent walks in flight: rows spacing apart (and first_row)
// start segments, which end where the next one starts. The first walk
// measures every segment, the segments are chained in text order from
// first_row, and the second walk decodes them, each at its own offset.
// Segment starts are marked in bit 31 of their successor entries while it
// runs; the work array is left as it was. Returns false, with nothing
// written, when the segments do not chain up within their step budget (only
// a damaged transform does that): the caller then decodes plainly. Needs
// n / spacing + 2 <= segment_starts_max.
bool stream_decode_segmented(std::uint8_t *output, std::uint32_t *work_array, std::int32_t n,
                             std::uint32_t first_row, const std::uint32_t *bigram_starts,
                             const std::uint16_t *bigram_lookup, std::int64_t steps,
                             std::int64_t spacing);

// Builds the tables and decodes; the arguments were checked by the entries
// (n >= 2, r = n or a power of two >= 2, every sampled index in 1 .. n).
// thread_areas may be null unless thread_count >= 2. output may be bwt.
void bwt_inverse_with_tables(const std::uint8_t *bwt, std::uint8_t *output,
                             std::uint32_t *work_array, std::int32_t n,
                             const std::int32_t *histogram, std::int32_t sample_interval,
                             const std::int32_t *sampled_indexes, std::uint32_t *bigram_starts,
                             std::uint16_t *bigram_lookup, std::uint32_t *thread_areas,
                             std::int32_t thread_count);

// bwt_inverse_with_tables with tables obtained for this call; SORT_OK or
// SORT_ERR_MEMORY (nothing written).
std::int32_t bwt_inverse_standalone(const std::uint8_t *bwt, std::uint8_t *output,
                                    std::uint32_t *work_array, std::int32_t n,
                                    const std::int32_t *histogram, std::int32_t sample_interval,
                                    const std::int32_t *sampled_indexes,
                                    std::int32_t thread_count);

}  // namespace suffix_sort
