// Decoding of the inverse transform: streams of two bytes per step, several
// streams in lockstep on one thread, streams dealt to a team; and the two
// drivers that build the tables and decode.
#include <algorithm>
#include <cstring>

#include "aligned_alloc.h"
#include "bwt_inverse.h"
#include "parallel.h"
#include "suffix_sort.h"

namespace suffix_sort {

namespace {

// The bigram (cell) of row p: from the lookup slot, the first cell ending
// after p. Every row lies below the last cell's end (n + 1), so the search
// stops inside the table.
inline std::uint32_t cell_of(std::uint32_t p, const std::uint32_t *starts,
                             const std::uint16_t *lookup, int s) {
  std::uint32_t c = lookup[p >> s];
  while (p >= starts[c]) {
    if (p < starts[c + 1]) return c + 1;
    c += 2;
  }
  return c;
}

// Two bytes of cell c in text order: the first byte is c >> 8.
inline void store_bigram(std::uint8_t *at, std::uint32_t c) {
  const std::uint16_t pair = static_cast<std::uint16_t>((c >> 8) | (c << 8));
  std::memcpy(at, &pair, 2);
}

// G streams in lockstep for `steps` steps: stream g writes from
// output + g * stride and starts at rows[g]; rows receive where each stream
// stopped. Each step of a stream depends on its previous successor read, so
// interleaving the streams overlaps their memory latencies.
template <int G>
void interleaved_decode(std::uint8_t *output, const std::uint32_t *work_array,
                        const std::uint32_t *starts, const std::uint16_t *lookup, int s,
                        std::int64_t stride, std::uint32_t *rows, std::int64_t steps) {
  std::uint32_t p[G];
  for (int g = 0; g < G; ++g) p[g] = rows[g];
  for (std::int64_t step = 0; step < steps; ++step) {
    for (int g = 0; g < G; ++g) {
      const std::uint32_t row = p[g];
      p[g] = work_array[row];
      store_bigram(output + g * stride + 2 * step, cell_of(row, starts, lookup, s));
    }
  }
  for (int g = 0; g < G; ++g) rows[g] = p[g];
}

using group_decoder = void (*)(std::uint8_t *, const std::uint32_t *, const std::uint32_t *,
                               const std::uint16_t *, int, std::int64_t, std::uint32_t *,
                               std::int64_t);

constexpr int max_group = 8;
constexpr group_decoder group_decoders[max_group + 1] = {
    nullptr,
    interleaved_decode<1>,
    interleaved_decode<2>,
    interleaved_decode<3>,
    interleaved_decode<4>,
    interleaved_decode<5>,
    interleaved_decode<6>,
    interleaved_decode<7>,
    interleaved_decode<8>,
};

constexpr std::uint32_t segment_mark = 0x80000000u;
constexpr int segment_lanes = 16;
// A consistent transform chains every segment at most once; a longer chain
// (a damaged transform walking the same segments again and again) is
// decoded plainly. The tables of the walk stay small enough for any
// thread's stack.
constexpr std::int64_t chain_links_max = segment_starts_max;

}  // namespace

bool stream_decode_segmented(std::uint8_t *output, std::uint32_t *work_array, std::int32_t n,
                             std::uint32_t first_row, const std::uint32_t *bigram_starts,
                             const std::uint16_t *bigram_lookup, std::int64_t steps,
                             std::int64_t spacing) {
  if (steps <= 0 || spacing < 1) return false;
  const std::int64_t grid = std::int64_t{n} / spacing + 1;  // rows 0, spacing, ... up to n
  const std::int64_t count = grid + 1;                       // and first_row
  if (count > segment_starts_max) return false;
  const auto grid_spacing = static_cast<std::uint32_t>(spacing);
  const bool first_on_grid = first_row % grid_spacing == 0;
  auto id_of = [&](std::uint32_t row) -> std::int64_t {
    return row % grid_spacing == 0 ? row / grid_spacing : grid;
  };
  std::uint32_t start_row[segment_starts_max];
  for (std::int64_t g = 0; g < grid; ++g) start_row[g] = static_cast<std::uint32_t>(g * spacing);
  start_row[grid] = first_row;
  for (std::int64_t id = 0; id < count; ++id) work_array[start_row[id]] |= segment_mark;
  auto unmark = [&] {
    for (std::int64_t id = 0; id < count; ++id) work_array[start_row[id]] &= ~segment_mark;
  };

  // First walk: the length of every segment (capped at the whole stream)
  // and the segment that follows it, -1 when the cap was reached first.
  std::uint32_t length[segment_starts_max];
  std::int32_t following[segment_starts_max];
  {
    struct lane {
      std::uint32_t row;
      std::uint32_t id;
      std::int64_t length;
    };
    lane lanes[segment_lanes];
    int active = 0;
    std::int64_t next_id = 0;
    auto take = [&](lane &l) {
      while (next_id < count) {
        const std::int64_t id = next_id++;
        if (id == grid && first_on_grid) continue;
        l = {start_row[id], static_cast<std::uint32_t>(id), 0};
        return true;
      }
      return false;
    };
    while (active < segment_lanes && take(lanes[active])) ++active;
    // Every step of a consistent transform belongs to one segment; walks
    // that wander longer than that are given up.
    std::int64_t budget = 2 * steps + count;
    while (active > 0) {
      for (int g = 0; g < active;) {
        lane &l = lanes[g];
        const std::uint32_t w = work_array[l.row];
        bool done = false;
        if (l.length > 0 && (w & segment_mark) != 0) {
          length[l.id] = static_cast<std::uint32_t>(l.length);
          following[l.id] = static_cast<std::int32_t>(id_of(l.row));
          done = true;
        } else {
          l.row = w & ~segment_mark;
          if (++l.length >= steps) {
            length[l.id] = static_cast<std::uint32_t>(l.length);
            following[l.id] = -1;
            done = true;
          }
          if (--budget < 0) {
            unmark();
            return false;
          }
        }
        if (done && !take(l)) {
          lanes[g] = lanes[--active];
          continue;
        }
        ++g;
      }
    }
  }

  // The chain from first_row: which segment covers which steps.
  std::uint32_t link_id[chain_links_max];
  std::uint32_t link_offset[chain_links_max];
  std::int64_t links = 0;
  {
    std::int64_t id = id_of(first_row);
    std::int64_t offset = 0;
    while (offset < steps) {
      if (links == chain_links_max) {
        unmark();
        return false;
      }
      link_id[links] = static_cast<std::uint32_t>(id);
      link_offset[links] = static_cast<std::uint32_t>(offset);
      ++links;
      if (following[id] < 0) break;
      offset += length[id];
      id = following[id];
    }
  }

  // Second walk: every link decoded at its offset, as the plain decoder
  // would write it.
  {
    const int s = lookup_shift(n);
    struct lane {
      std::uint32_t row;
      std::int64_t left;
      std::uint8_t *at;
    };
    lane lanes[segment_lanes];
    int active = 0;
    std::int64_t next_link = 0;
    auto take = [&](lane &l) {
      if (next_link == links) return false;
      const std::uint32_t id = link_id[next_link];
      const std::int64_t offset = link_offset[next_link];
      ++next_link;
      const std::int64_t left = steps - offset;
      l = {start_row[id], following[id] < 0 ? left : std::min<std::int64_t>(length[id], left),
           output + 2 * offset};
      return true;
    };
    while (active < segment_lanes && take(lanes[active])) ++active;
    while (active > 0) {
      for (int g = 0; g < active;) {
        lane &l = lanes[g];
        const std::uint32_t row = l.row;
        l.row = work_array[row] & ~segment_mark;
        store_bigram(l.at, cell_of(row, bigram_starts, bigram_lookup, s));
        l.at += 2;
        if (--l.left == 0 && !take(l)) {
          lanes[g] = lanes[--active];
          continue;
        }
        ++g;
      }
    }
  }
  unmark();
  return true;
}

void stream_decode_dispatch(std::uint8_t *output, const std::uint32_t *work_array, std::int32_t n,
                            std::int64_t r, const std::int32_t *first_index,
                            const std::uint32_t *bigram_starts,
                            const std::uint16_t *bigram_lookup, std::int64_t stream_count,
                            std::int64_t last_length) {
  if (stream_count <= 0) return;
  const int s = lookup_shift(n);
  std::uint32_t rows[max_group];
  while (stream_count > max_group) {
    for (int g = 0; g < max_group; ++g) rows[g] = static_cast<std::uint32_t>(first_index[g]);
    group_decoders[max_group](output, work_array, bigram_starts, bigram_lookup, s, r, rows, r / 2);
    output += max_group * r;
    first_index += max_group;
    stream_count -= max_group;
  }
  // The final group: all streams for the last stream's steps, then all but
  // the last for the rest of a full stream.
  const int group = static_cast<int>(stream_count);
  for (int g = 0; g < group; ++g) rows[g] = static_cast<std::uint32_t>(first_index[g]);
  const std::int64_t last_steps = last_length / 2;
  group_decoders[group](output, work_array, bigram_starts, bigram_lookup, s, r, rows, last_steps);
  if (group > 1 && r / 2 > last_steps)
    group_decoders[group - 1](output + 2 * last_steps, work_array, bigram_starts, bigram_lookup,
                              s, r, rows, r / 2 - last_steps);
}

void bwt_inverse_with_tables(const std::uint8_t *bwt, std::uint8_t *output,
                             std::uint32_t *work_array, std::int32_t n,
                             const std::int32_t *histogram, std::int32_t sample_interval,
                             const std::int32_t *sampled_indexes, std::uint32_t *bigram_starts,
                             std::uint16_t *bigram_lookup,
                             [[maybe_unused]] std::uint32_t *thread_areas,
                             std::int32_t thread_count) {
#ifdef TRELVO_BASELINE
  thread_count = 1;  // no teams without the runtime
#endif
  if (thread_count >= 2 && n >= parallel_build_threshold) {
#ifndef TRELVO_BASELINE
    bigram_tables_build_parallel(bwt, work_array, n, histogram, sampled_indexes, bigram_starts,
                                 bigram_lookup, thread_areas, thread_count);
#endif
  } else {
    bigram_tables_build(bwt, work_array, n, histogram, sampled_indexes[0], bigram_starts,
                        bigram_lookup);
  }

  const std::uint8_t first_byte = bwt[0];
  // Row 0 and the row of the one-byte suffix (the first row of the block of
  // bwt[0], just past the cells that begin with a smaller byte) belong to no
  // cell and receive no successor. A consistent transform never reaches them;
  // a damaged one may, so they are pointed at row 0 to keep the decoding
  // deterministic and inside the tables whatever the caller's array held.
  work_array[0] = 0;
  work_array[first_byte == 0 ? 1 : bigram_starts[256 * first_byte - 1]] = 0;

  const std::int64_t r = sample_interval;
  const std::int64_t streams = (n - 1) / r + 1;
  const std::int64_t last_length = n - r * (streams - 1);
  std::int32_t team = thread_count < streams ? thread_count : static_cast<std::int32_t>(streams);
  if (team < 2 || n < parallel_threshold) team = 1;

  auto decode_share = [&](int t, int team_granted) {
    const stream_share share = stream_share_of(streams, t, team_granted);
    if (share.count == 0) return;
    const bool holds_last = share.first + share.count == streams;
    stream_decode_dispatch(output + share.first * r, work_array, n, r,
                           sampled_indexes + share.first, bigram_starts, bigram_lookup,
                           share.count, holds_last ? last_length : r);
  };
  if (team > 1) {
#ifndef TRELVO_BASELINE
#pragma omp parallel num_threads(team)
    decode_share(omp_get_thread_num(), omp_get_num_threads());
#endif
  } else if (streams == 1 && n >= segmented_decode_threshold &&
             stream_decode_segmented(output, work_array, n,
                                     static_cast<std::uint32_t>(sampled_indexes[0]),
                                     bigram_starts, bigram_lookup, last_length / 2,
                                     std::int64_t{n} / (segment_starts_max - 256) + 1)) {
    // decoded in segments
  } else {
    decode_share(0, 1);
  }

  output[n - 1] = first_byte;
}

std::int32_t bwt_inverse_standalone(const std::uint8_t *bwt, std::uint8_t *output,
                                    std::uint32_t *work_array, std::int32_t n,
                                    const std::int32_t *histogram, std::int32_t sample_interval,
                                    const std::int32_t *sampled_indexes,
                                    std::int32_t thread_count) {
  const int s = lookup_shift(n);
  const std::size_t lookup_entries = static_cast<std::size_t>(n >> s) + 1;
  auto *starts = static_cast<std::uint32_t *>(
      offset_aligned_alloc(bigram_cells * sizeof(std::uint32_t), table_alignment));
  auto *lookup = static_cast<std::uint16_t *>(
      offset_aligned_alloc(lookup_entries * sizeof(std::uint16_t), table_alignment));
  std::uint32_t *areas = nullptr;
  const bool wants_areas = thread_count >= 2 && n >= parallel_build_threshold;
  if (wants_areas)
    areas = static_cast<std::uint32_t *>(
        offset_aligned_alloc(std::size_t(thread_count) * thread_area_bytes, table_alignment));
  std::int32_t status = SORT_ERR_MEMORY;
  if (starts != nullptr && lookup != nullptr && (areas != nullptr || !wants_areas)) {
    bwt_inverse_with_tables(bwt, output, work_array, n, histogram, sample_interval,
                            sampled_indexes, starts, lookup, areas, thread_count);
    status = SORT_OK;
  }
  offset_aligned_free(areas);
  offset_aligned_free(lookup);
  offset_aligned_free(starts);
  return status;
}

}  // namespace suffix_sort
