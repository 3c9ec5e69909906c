// Placeholder until the byte-alphabet driver lands: every call is refused.
#include "byte_driver.h"

#include "suffix_sort.h"

namespace suffix_sort {

std::int32_t induced_sort_bytes(const std::uint8_t *, std::int32_t *, std::int32_t, std::int32_t *,
                                std::int32_t, std::int32_t, std::int32_t *, std::int32_t,
                                std::int32_t *, std::int32_t, thread_slot *) {
  return SORT_ERR_ARGUMENT;
}

}  // namespace suffix_sort
