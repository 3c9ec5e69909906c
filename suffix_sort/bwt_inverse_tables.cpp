// The tables of the inverse transform: cell counts, cell starts and lookup,
// and the successor array, on one thread or on a team.
#include <algorithm>
#include <cstring>

#include "bwt_inverse.h"
#include "parallel.h"

namespace suffix_sort {

namespace {

// The byte before row p's suffix. Position i of bwt belongs to row i below
// the primary row and to row i + 1 from it on; the primary row has none.
inline std::uint8_t preceding_byte(const std::uint8_t *bwt, std::uint32_t p,
                                   std::uint32_t primary) {
  return bwt[p - (p > primary ? 1u : 0u)];
}

// Turns cell counts into cell starts and fills bigram_lookup. Rows run from 1;
// the row of the one-byte suffix (first row of the block of x0 = bwt[0])
// belongs to no cell. Slots after the last cell's last row (at most the
// final one) are given the last non-empty cell, so that a damaged transform
// leading a stream to such a row still reads a defined cell.
void cell_starts_and_lookup(std::uint32_t *cells, std::uint16_t *lookup, std::int32_t n, int s,
                            std::uint8_t x0) {
  std::uint32_t g = 1;
  std::int64_t k = 0;
  std::uint32_t last_cell = 0;
  for (std::uint32_t x = 0; x < 256; ++x) {
    if (x == x0) ++g;
    std::uint32_t *row = cells + 256 * x;
    for (std::uint32_t y = 0; y < 256; ++y) {
      const std::uint32_t m = row[y];
      row[y] = g;
      g += m;
      if (m > 0) {
        const std::int64_t l = static_cast<std::int64_t>(g - 1) >> s;
        const std::uint16_t cell = static_cast<std::uint16_t>(256 * x + y);
        for (; k <= l; ++k) lookup[k] = cell;
        last_cell = cell;
      }
    }
  }
  const std::int64_t slots = (static_cast<std::int64_t>(n) >> s) + 1;
  for (; k < slots; ++k) lookup[k] = static_cast<std::uint16_t>(last_cell);
}

// In-place transpose of the 256 x 256 cell table in 16 x 16 tiles.
void cells_transpose(std::uint32_t *cells) {
  constexpr int tile = 16;
  for (int bi = 0; bi < 256; bi += tile) {
    for (int bj = bi; bj < 256; bj += tile) {
      for (int i = bi; i < bi + tile; ++i) {
        for (int j = (bi == bj ? i + 1 : bj); j < bj + tile; ++j) {
          std::swap(cells[256 * i + j], cells[256 * j + i]);
        }
      }
    }
  }
}

// Successor entries for the positions [first, end) of bwt. byte_cursors[y]
// is the next row of y's block, cell_cursors[c] the next free row of cell c;
// both advance. The row of the suffix one position before row p's suffix is
// v; when it has a byte x before it, the row two positions before begins
// with x y and its successor is p.
void successor_array_fill(const std::uint8_t *bwt, std::uint32_t *work_array,
                          std::uint32_t *byte_cursors, std::uint32_t *cell_cursors,
                          std::uint32_t primary, std::int64_t first, std::int64_t end) {
  const std::int64_t split = std::clamp<std::int64_t>(primary, first, end);
  auto fill = [&](std::int64_t lo, std::int64_t hi, std::uint32_t row_offset) {
    for (std::int64_t i = lo; i < hi; ++i) {
      const std::uint32_t y = bwt[i];
      const std::uint32_t v = byte_cursors[y]++;
      if (v == primary) continue;
      const std::uint32_t x = preceding_byte(bwt, v, primary);
      work_array[cell_cursors[(x << 8) | y]++] = static_cast<std::uint32_t>(i) + row_offset;
    }
  };
  fill(first, split, 0);
  fill(split, end, 1);
}

}  // namespace

void bigram_tables_build(const std::uint8_t *bwt, std::uint32_t *work_array, std::int32_t n,
                         const std::int32_t *histogram, std::int32_t primary,
                         std::uint32_t *bigram_starts, std::uint16_t *bigram_lookup) {
  const int s = lookup_shift(n);
  std::uint32_t blocks[256];
  if (histogram != nullptr) {
    for (int c = 0; c < 256; ++c) blocks[c] = static_cast<std::uint32_t>(histogram[c]);
  } else {
    std::memset(blocks, 0, sizeof blocks);
    byte_histogram(bwt, n, blocks);
  }
  std::memset(bigram_starts, 0, bigram_cells * sizeof(std::uint32_t));
  // Row 256 * c of the cells counts, over the rows of c's block, the bytes
  // before them: cell 256 * c + y then counts the pair y c.
  const std::int64_t P = primary;
  std::int64_t b = 1;
  for (int c = 0; c < 256; ++c) {
    const std::int64_t k = blocks[c];
    blocks[c] = static_cast<std::uint32_t>(b);
    if (k > 0) {
      std::uint32_t *row = bigram_starts + 256 * c;
      const std::int64_t below_end = std::min(b + k, P);
      byte_histogram(bwt + b, below_end - b, row);
      const std::int64_t above_first = std::max(b, P + 1) - 1;
      byte_histogram(bwt + above_first, b + k - 1 - above_first, row);
    }
    b += k;
  }
  cells_transpose(bigram_starts);
  cell_starts_and_lookup(bigram_starts, bigram_lookup, n, s, bwt[0]);
  successor_array_fill(bwt, work_array, blocks, bigram_starts, static_cast<std::uint32_t>(primary),
                       0, n);
}

#ifndef TRELVO_BASELINE

void bigram_tables_build_parallel(const std::uint8_t *bwt, std::uint32_t *work_array,
                                  std::int32_t n, const std::int32_t *histogram,
                                  const std::int32_t *sampled_indexes,
                                  std::uint32_t *bigram_starts, std::uint16_t *bigram_lookup,
                                  std::uint32_t *thread_areas, std::int32_t thread_count) {
  const std::uint32_t primary = static_cast<std::uint32_t>(sampled_indexes[0]);
  const int s = lookup_shift(n);
  // Shared byte counters, then block starts; the cells are the shared cell
  // counters, then starts.
  std::uint32_t shared[256] = {};
  std::uint32_t *const cells = bigram_starts;
  std::memset(cells, 0, bigram_cells * sizeof(std::uint32_t));

#pragma omp parallel num_threads(thread_count)
  {
    const int team = omp_get_num_threads();
    const int t = omp_get_thread_num();
    if (team == 1) {
      bigram_tables_build(bwt, work_array, n, histogram, static_cast<std::int32_t>(primary),
                          bigram_starts, bigram_lookup);
    } else {
      auto bytes_of = [&](int u) { return thread_areas + std::size_t(u) * thread_area_words; };
      auto cells_of = [&](int u) { return bytes_of(u) + 256; };
      std::uint32_t *const D = bytes_of(t);
      std::uint32_t *const K = cells_of(t);
      const share_range range = range_share(0, n, t, team);
      const share_range cell_range = range_share(0, bigram_cells, t, team);

      std::memset(D, 0, 256 * sizeof(std::uint32_t));
      byte_histogram(bwt + range.begin, range.end - range.begin, D);
#pragma omp barrier
      if (t == 0) {
        // D_u becomes the count of each byte before thread u's range.
        for (int u = 0; u < team; ++u) {
          std::uint32_t *const Du = bytes_of(u);
          for (int c = 0; c < 256; ++c) {
            const std::uint32_t here = Du[c];
            Du[c] = shared[c];
            shared[c] += here;
          }
        }
        std::uint32_t run = 1;
        for (int c = 0; c < 256; ++c) {
          const std::uint32_t k = shared[c];
          shared[c] = run;
          run += k;
        }
      }
#pragma omp barrier
      for (int c = 0; c < 256; ++c) D[c] += shared[c];
      std::memset(K, 0, bigram_cells * sizeof(std::uint32_t));
      for (std::int64_t i = range.begin; i < range.end; ++i) {
        const std::uint32_t y = bwt[i];
        const std::uint32_t v = D[y]++;
        if (v != primary) ++K[(std::uint32_t{preceding_byte(bwt, v, primary)} << 8) | y];
      }
#pragma omp barrier
      // Cell i becomes its total, and each thread's count the number of the
      // cell's rows claimed by the threads before it.
      for (std::int64_t i = cell_range.begin; i < cell_range.end; ++i) {
        std::uint32_t sum = cells[i];
        for (int u = 0; u < team; ++u) {
          std::uint32_t *const Ku = cells_of(u);
          const std::uint32_t here = Ku[i];
          Ku[i] = sum;
          sum += here;
        }
        cells[i] = sum;
      }
#pragma omp barrier
      if (t == 0) {
        cell_starts_and_lookup(cells, bigram_lookup, n, s, bwt[0]);
        // The byte cursors of thread u stand where thread u + 1 begins.
        for (int u = team - 1; u >= 1; --u)
          std::memcpy(bytes_of(u), bytes_of(u - 1), 256 * sizeof(std::uint32_t));
        std::memcpy(bytes_of(0), shared, 256 * sizeof(std::uint32_t));
      }
#pragma omp barrier
      for (int i = 0; i < bigram_cells; ++i) K[i] += cells[i];
      successor_array_fill(bwt, work_array, D, K, primary, range.begin, range.end);
#pragma omp barrier
      if (t == 0) std::memcpy(bigram_starts, cells_of(team - 1), bigram_cells * sizeof(std::uint32_t));
    }
  }
}

#endif

}  // namespace suffix_sort
