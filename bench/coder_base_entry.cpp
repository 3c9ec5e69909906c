// The coder as it stood at an earlier commit, compiled into the coder
// benchmark beside the current one. CMake extracts that commit's coder
// sources from git into the build folder and compiles this file with the
// coder's namespace renamed (codec=coder_base), so the two coders link side
// by side under the same compiler flags.
#include TRELVO_CODER_BASE_SOURCE

#include <memory>

#include "coder_base_entry.h"

namespace bench_base {

struct base_coder::impl {
  codec::mix_coder_state state;
};

base_coder::base_coder() : p(std::make_unique<impl>()) {}
base_coder::~base_coder() = default;

std::int64_t base_coder::encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output,
                                std::int64_t capacity) {
  return codec::mix_coder_encode(p->state, input, n, output, capacity);
}

void base_coder::decode(const std::uint8_t *input, std::int32_t input_size, std::uint8_t *output,
                        std::int64_t n) {
  codec::mix_coder_decode(p->state, input, input_size, output, n);
}

}  // namespace bench_base
