// cmdtimer: runs a command through the shell and appends its elapsed time to
// "log.txt". The pieces below are the program's own logic, kept apart from
// main so that they can be checked one by one.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform.h"

namespace cmdtimer {

// Where the command begins in a raw command line: everything after the
// program's own name and the blanks (bytes 0x01 to 0x20) that follow it.
//   - A line that begins with a double quote has a quoted name: the name ends
//     one byte past the next double quote; blanks there are skipped, any
//     other byte begins the command.
//   - Otherwise the name ends at the first space (a tab does not end it),
//     which is skipped with every blank after it; a line that begins with a
//     space has only its leading blanks skipped.
//   - No closing quote, or no space after the name, leaves an empty command.
// The result is a suffix of `line`, so it ends where the line ends.
std::string_view find_command(std::string_view line);

// The clock chosen at start-up: the precise interrupt-time clock if it was
// found, else the unbiased one, else the tick count.
struct clock_source {
  platform::interrupt_time_precise_fn precise_clock_fn = nullptr;
  platform::unbiased_interrupt_time_fn unbiased_clock_fn = nullptr;
  std::uint32_t (*tick_count)() = nullptr;
};

// Looks up the clock functions through `calls`: "RtlGetInterruptTimePrecise"
// in "ntdll.dll", and only when that fails "QueryUnbiasedInterruptTime" in
// "kernel32.dll". The tick count is always kept as the last resort.
clock_source choose_clock(const platform::services &calls);

// One reading of the chosen clock in 100 ns units (the tick count times
// 10000 when neither interrupt-time clock was found).
std::uint64_t read_clock(const clock_source &clock);

// Seconds between two readings of `clock`, `first` taken before `second`.
// Tick-count readings are subtracted modulo 2^32 milliseconds, so a count
// that wraps between the readings still gives the time that passed.
double elapsed_seconds(const clock_source &clock, std::uint64_t first, std::uint64_t second);

}  // namespace cmdtimer
