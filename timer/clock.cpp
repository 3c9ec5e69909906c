#include "cmdtimer.h"

namespace cmdtimer {

namespace {

constexpr std::uint64_t units_per_tick = 10000;  // 1 ms in 100 ns units
constexpr double seconds_per_unit = 1e-7;

}  // namespace

clock_source choose_clock(const platform::services &calls) {
  clock_source clock;
  clock.tick_count = calls.get_tick_count;
  // The libraries stay loaded for the life of the process.
  if (platform::library_handle ntdll = calls.load_library("ntdll.dll")) {
    if (platform::proc_address found = calls.get_proc_address(ntdll, "RtlGetInterruptTimePrecise")) {
      clock.precise_clock_fn = reinterpret_cast<platform::interrupt_time_precise_fn>(found);
      return clock;
    }
  }
  if (platform::library_handle kernel32 = calls.load_library("kernel32.dll")) {
    if (platform::proc_address found = calls.get_proc_address(kernel32, "QueryUnbiasedInterruptTime")) {
      clock.unbiased_clock_fn = reinterpret_cast<platform::unbiased_interrupt_time_fn>(found);
    }
  }
  return clock;
}

std::uint64_t read_clock(const clock_source &clock) {
  if (clock.precise_clock_fn != nullptr) {
    std::uint64_t performance_counter = 0;  // stored by the clock, not used
    return clock.precise_clock_fn(&performance_counter);
  }
  if (clock.unbiased_clock_fn != nullptr) {
    std::uint64_t unbiased_time = 0;
    clock.unbiased_clock_fn(&unbiased_time);
    return unbiased_time;
  }
  return static_cast<std::uint64_t>(clock.tick_count()) * units_per_tick;
}

double elapsed_seconds(const clock_source &clock, std::uint64_t first, std::uint64_t second) {
  if (clock.precise_clock_fn == nullptr && clock.unbiased_clock_fn == nullptr) {
    // Both readings are 32-bit tick counts scaled up; their difference in
    // whole milliseconds is taken modulo 2^32.
    const auto ticks = static_cast<std::uint32_t>(second / units_per_tick - first / units_per_tick);
    return static_cast<double>(ticks) * units_per_tick * seconds_per_unit;
  }
  return (static_cast<double>(second) - static_cast<double>(first)) * seconds_per_unit;
}

}  // namespace cmdtimer
