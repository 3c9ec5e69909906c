// The earlier commit's coder behind a small interface of its own, so that
// its record and functions never meet the current coder's names.
#ifndef TRELVO_BENCH_CODER_BASE_ENTRY_H
#define TRELVO_BENCH_CODER_BASE_ENTRY_H

#include <cstdint>
#include <memory>

namespace bench_base {

class base_coder {
 public:
  base_coder();
  ~base_coder();
  std::int64_t encode(const std::uint8_t *input, std::int64_t n, std::uint8_t *output, std::int64_t capacity);
  void decode(const std::uint8_t *input, std::int32_t input_size, std::uint8_t *output, std::int64_t n);

 private:
  struct impl;
  std::unique_ptr<impl> p;
};

}  // namespace bench_base

#endif
