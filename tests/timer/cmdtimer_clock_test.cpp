// The clock chain forced onto each of its three clocks through the platform
// layer, the library loader, and the elapsed time with a wrapping tick count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "cmdtimer.h"
#include "platform.h"

namespace {

// Loaders that refuse one or both libraries and otherwise ask the layer.
platform::library_handle load_without_ntdll(const char *name) {
  return std::strcmp(name, "ntdll.dll") == 0 ? nullptr : platform::load_library(name);
}
platform::library_handle load_nothing(const char *) { return nullptr; }
platform::proc_address find_nothing(platform::library_handle, const char *) { return nullptr; }

// A tick count that has just wrapped: 2^32 - 100 ms, then 400 ms later.
std::uint32_t wrapping_ticks() {
  static thread_local std::uint32_t next = 0xFFFFFF9Cu;
  const std::uint32_t now = next;
  next += 500;
  return now;
}

enum class expected_clock { precise, unbiased, ticks };

struct chain_case {
  const char *label;
  platform::services calls;
  expected_clock clock;
};

void expect_clock(const cmdtimer::clock_source &clock, expected_clock which, const char *label) {
  EXPECT_EQ(clock.precise_clock_fn != nullptr, which == expected_clock::precise) << label;
  EXPECT_EQ(clock.unbiased_clock_fn != nullptr, which == expected_clock::unbiased) << label;
  EXPECT_NE(clock.tick_count, nullptr) << label;
}

TEST(ChooseClock, EachLinkOfTheChain) {
  const platform::services system = platform::system_services();
  const chain_case cases[] = {
      {"both libraries", system, expected_clock::precise},
      {"ntdll refused", {&load_without_ntdll, system.get_proc_address, system.get_tick_count},
       expected_clock::unbiased},
      {"no library loads", {&load_nothing, system.get_proc_address, system.get_tick_count},
       expected_clock::ticks},
      {"libraries load, functions missing",
       {system.load_library, &find_nothing, system.get_tick_count}, expected_clock::ticks},
  };
  for (const chain_case &c : cases) {
    expect_clock(cmdtimer::choose_clock(c.calls), c.clock, c.label);
  }
}

TEST(ReadClock, EveryClockCountsIn100NanosecondUnits) {
  const platform::services system = platform::system_services();
  const chain_case cases[] = {
      {"precise", system, expected_clock::precise},
      {"unbiased", {&load_without_ntdll, system.get_proc_address, system.get_tick_count},
       expected_clock::unbiased},
      {"ticks", {&load_nothing, system.get_proc_address, system.get_tick_count},
       expected_clock::ticks},
  };
  for (const chain_case &c : cases) {
    const cmdtimer::clock_source clock = cmdtimer::choose_clock(c.calls);
    expect_clock(clock, c.clock, c.label);
    const std::uint64_t first = cmdtimer::read_clock(clock);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint64_t second = cmdtimer::read_clock(clock);
    EXPECT_GT(first, 0u) << c.label;
    // At least 30 ms passed: 300000 units of 100 ns.
    EXPECT_GE(second - first, 300000u) << c.label;
    EXPECT_GE(cmdtimer::elapsed_seconds(clock, first, second), 0.030 - 1e-9) << c.label;
    if (c.clock == expected_clock::ticks) {
      EXPECT_EQ(first % 10000, 0u) << "tick readings are whole milliseconds";
    }
  }
}

TEST(ElapsedSeconds, TickCountWrapsModulo2To32) {
  const cmdtimer::clock_source clock =
      cmdtimer::choose_clock({&load_nothing, &find_nothing, &wrapping_ticks});
  ASSERT_EQ(clock.precise_clock_fn, nullptr);
  ASSERT_EQ(clock.unbiased_clock_fn, nullptr);
  const std::uint64_t first = cmdtimer::read_clock(clock);   // 2^32 - 100 ms
  const std::uint64_t second = cmdtimer::read_clock(clock);  // 400 ms after the wrap
  EXPECT_EQ(first, std::uint64_t{0xFFFFFF9Cu} * 10000);
  EXPECT_EQ(second, std::uint64_t{400} * 10000);
  EXPECT_DOUBLE_EQ(cmdtimer::elapsed_seconds(clock, first, second), 0.5);
  // Without a wrap the difference is the plain one.
  EXPECT_DOUBLE_EQ(cmdtimer::elapsed_seconds(clock, 12340000, 12340000 + 1234 * 10000), 1.234);
}

TEST(ElapsedSeconds, InterruptTimeIsTheDifferenceIn100NanosecondUnits) {
  const cmdtimer::clock_source clock = cmdtimer::choose_clock(platform::system_services());
  ASSERT_NE(clock.precise_clock_fn, nullptr);
  EXPECT_DOUBLE_EQ(cmdtimer::elapsed_seconds(clock, 5'000'000, 17'340'000), 1.234);
  EXPECT_DOUBLE_EQ(cmdtimer::elapsed_seconds(clock, 7, 7), 0.0);
}

TEST(PlatformLayer, LoaderAnswersOnlyForTheTwoClockFunctions) {
  const platform::library_handle ntdll = platform::load_library("ntdll.dll");
  const platform::library_handle kernel32 = platform::load_library("KERNEL32.DLL");
  ASSERT_NE(ntdll, nullptr);
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(platform::load_library("user32.dll"), nullptr);
  EXPECT_EQ(platform::load_library("ntdll"), nullptr);
  EXPECT_EQ(platform::load_library(""), nullptr);

  EXPECT_NE(platform::get_proc_address(ntdll, "RtlGetInterruptTimePrecise"), nullptr);
  EXPECT_NE(platform::get_proc_address(kernel32, "QueryUnbiasedInterruptTime"), nullptr);
  EXPECT_EQ(platform::get_proc_address(ntdll, "QueryUnbiasedInterruptTime"), nullptr);
  EXPECT_EQ(platform::get_proc_address(kernel32, "RtlGetInterruptTimePrecise"), nullptr);
  EXPECT_EQ(platform::get_proc_address(kernel32, "GetTickCount"), nullptr);
  EXPECT_EQ(platform::get_proc_address(ntdll, "rtlgetinterrupttimeprecise"), nullptr);
  EXPECT_EQ(platform::get_proc_address(nullptr, "RtlGetInterruptTimePrecise"), nullptr);
}

TEST(PlatformLayer, ClockFunctionsStoreTheirReadings) {
  const auto precise = reinterpret_cast<platform::interrupt_time_precise_fn>(platform::get_proc_address(
      platform::load_library("ntdll.dll"), "RtlGetInterruptTimePrecise"));
  const auto unbiased = reinterpret_cast<platform::unbiased_interrupt_time_fn>(
      platform::get_proc_address(platform::load_library("kernel32.dll"), "QueryUnbiasedInterruptTime"));
  std::uint64_t counter = 0;
  const std::uint64_t a = precise(&counter);
  EXPECT_GT(a, 0u);
  EXPECT_GT(counter, 0u);
  EXPECT_GE(precise(&counter), a);
  std::uint64_t u = 0;
  EXPECT_NE(unbiased(&u), 0);
  EXPECT_GT(u, 0u);
  std::uint64_t v = 0;
  unbiased(&v);
  EXPECT_GE(v, u);
}

}  // namespace
