// Codec state, error texts and the small functions of the interface.
#include "state.h"

#include <cstdint>

#if defined(__linux__) && __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "lzp_stage.h"
#include "memory.h"

namespace {

// Asks the kernel to back the whole 2 MiB pages inside a large block with
// huge pages: the transforms walk their arrays in random order, and fewer
// translation misses shorten each access. Only a hint; where the system has
// no such pages, or refuses, nothing changes.
void advise_huge_pages([[maybe_unused]] void *block, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && __has_include(<sys/mman.h>) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = (begin + size) & ~(huge_page - 1);
  if (block != nullptr && last > first)
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
}

constexpr const char *unknown_error_text = "Unknown error";

// Texts of codes 0 to -8, by minus the code; -7 has none of its own.
constexpr const char *error_texts[] = {
    "No error",
    "Data index out of bounds",
    "Burrows-Wheeler transform failed",
    "CRC32 check failed",
    "Malformed header",
    "Truncated data",
    "Too much data",
    unknown_error_text,
    "Size of buffer `buffer_size` passed to the block decoder (tvo_decode_block) is too small. See "
    "function docs for details.",
};

}  // namespace

extern "C" {

uint64_t tvo_block_buffer_size(uint64_t n) { return codec::block_buffer_size(n); }

const char *tvo_version_string(void) { return "20250510"; }

uint64_t tvo_state_memory(int32_t block_size) {
  if (!codec::block_size_accepted(block_size)) return 0;
  return sizeof(tvo_state) + sizeof(codec::mix_coder_state) +
         codec::block_buffer_size(static_cast<std::uint64_t>(block_size)) +
         4 * codec::work_array_entries(block_size) + 4 * std::uint64_t{codec::lzp_table_size};
}

tvo_state *tvo_state_create(int32_t block_size) {
  if (!codec::block_size_accepted(block_size)) return nullptr;
  // Requested in order: record, coder, swap buffer, work array, LZP table;
  // whatever was obtained is released again when one request fails.
  auto *state = static_cast<tvo_state *>(codec::state_alloc(sizeof(tvo_state), false));
  if (state == nullptr) return nullptr;
  state->coder = static_cast<codec::mix_coder_state *>(codec::state_alloc(sizeof(codec::mix_coder_state), false));
  state->swap_buffer = nullptr;
  state->work_array = nullptr;
  state->lzp_table = nullptr;
  if (state->coder != nullptr) {
    state->swap_buffer = static_cast<std::uint8_t *>(
        codec::state_alloc(codec::block_buffer_size(static_cast<std::uint64_t>(block_size)), false));
  }
  if (state->swap_buffer != nullptr) {
    state->work_array = static_cast<std::int32_t *>(
        codec::state_alloc(4 * codec::work_array_entries(block_size), true));
  }
  if (state->work_array != nullptr) {
    state->lzp_table = static_cast<std::int32_t *>(
        codec::state_alloc(4 * std::size_t{codec::lzp_table_size}, true));
  }
  if (state->lzp_table == nullptr) {
    codec::state_free(state->work_array);
    codec::state_free(state->swap_buffer);
    codec::state_free(state->coder);
    codec::state_free(state);
    return nullptr;
  }
  advise_huge_pages(state->work_array, 4 * codec::work_array_entries(block_size));
  advise_huge_pages(state->swap_buffer, codec::block_buffer_size(static_cast<std::uint64_t>(block_size)));
  state->block_size = block_size;
  state->last_error = TVO_NO_ERROR;
  return state;
}

void tvo_state_destroy(tvo_state *state) {
  if (state == nullptr) return;
  codec::state_free(state->swap_buffer);
  codec::state_free(state->work_array);
  codec::state_free(state->coder);
  codec::state_free(state->lzp_table);
  codec::state_free(state);
}

tvo_error tvo_error_code(const tvo_state *state) { return state->last_error; }

const char *tvo_error_text(const tvo_state *state) {
  const int code = state->last_error;
  if (code > 0 || code < TVO_ERR_BUFFER_TOO_SMALL) return unknown_error_text;
  return error_texts[-code];
}

}  // extern "C"
