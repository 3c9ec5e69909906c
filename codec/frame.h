// The whole-buffer frame's choice of block size, shared with its tests.
#ifndef CODEC_FRAME_H
#define CODEC_FRAME_H

#include <cstdint>

namespace codec {

// The block size a frame of input_size bytes is coded with when block_size
// is requested. An input shorter than the request becomes one block of its
// block buffer size, or of TVO_MAX_BLOCK_SIZE when only the buffer size
// passes that; the result is at least TVO_MIN_BLOCK_SIZE. It may lie above
// TVO_MAX_BLOCK_SIZE, which no state accepts.
std::uint64_t frame_block_size(std::uint32_t block_size, std::uint64_t input_size);

}  // namespace codec

#endif
