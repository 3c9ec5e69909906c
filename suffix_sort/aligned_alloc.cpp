#include "aligned_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace suffix_sort {

void *offset_aligned_alloc(std::size_t size, std::size_t alignment) {
  void *raw = std::malloc(size + alignment + 1);
  if (raw == nullptr) return nullptr;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (base + alignment + 1) & ~(std::uintptr_t{alignment} - 1);
  const std::int16_t distance = static_cast<std::int16_t>(aligned - base);
  std::memcpy(reinterpret_cast<unsigned char *>(aligned) - 2, &distance, sizeof distance);
  return reinterpret_cast<void *>(aligned);
}

void offset_aligned_free(void *block) {
  if (block == nullptr) return;
  std::int16_t distance;
  std::memcpy(&distance, static_cast<unsigned char *>(block) - 2, sizeof distance);
  std::free(static_cast<unsigned char *>(block) - distance);
}

}  // namespace suffix_sort
