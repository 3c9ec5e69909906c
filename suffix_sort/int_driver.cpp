// Placeholder until the integer-alphabet driver lands: every call fails.
#include "int_driver.h"

#include "suffix_sort.h"

namespace suffix_sort {

std::int32_t induced_sort_int32(std::int32_t *, std::int32_t *, std::int32_t, std::int32_t,
                                std::int32_t, std::int32_t, thread_slot *) {
  return SORT_ERR_MEMORY;
}

}  // namespace suffix_sort
