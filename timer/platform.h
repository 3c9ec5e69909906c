// The few system services cmdtimer needs, in the shape the program expects
// them: the raw command line, a library loader that finds functions by name,
// the two interrupt-time clocks and the millisecond tick count. This layer is
// the only part of the program that knows which system it runs on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Opaque handle of a loaded system library; null when the library is unknown.
using library_handle = const struct system_library *;

// Address of a function found by name; cast to its real type before calling.
using proc_address = void (*)();

// Interrupt time in 100 ns units, counted from boot and including time spent
// suspended. Stores a second reading (a performance counter, also in 100 ns
// units) through `performance_counter`.
using interrupt_time_precise_fn = std::uint64_t (*)(std::uint64_t *performance_counter);

// Interrupt time in 100 ns units without the time spent suspended, stored
// through `unbiased_time`. Returns nonzero on success; on failure nothing is
// stored.
using unbiased_interrupt_time_fn = int (*)(std::uint64_t *unbiased_time);

// The raw command line rebuilt from the process arguments: the program name,
// in double quotes when it holds a blank (a byte from 0x01 to 0x20), then each
// further argument after one space, verbatim and not quoted again, so that
// the shell that runs the command splits the user's words anew.
std::string get_command_line(int argc, const char *const *argv);

// Loads a system library by name (letter case ignored). Only "ntdll.dll" and
// "kernel32.dll" are known; any other name gives null. A loaded library needs
// no release.
library_handle load_library(const char *name);

// Finds a function of a loaded library by its exact name: the library
// "ntdll.dll" answers "RtlGetInterruptTimePrecise" with an
// interrupt_time_precise_fn, "kernel32.dll" answers
// "QueryUnbiasedInterruptTime" with an unbiased_interrupt_time_fn; every other
// name, or a null library, gives null.
proc_address get_proc_address(library_handle library, const char *name);

// Milliseconds since boot, wrapping modulo 2^32.
std::uint32_t get_tick_count();

// The device that discards what is written and reads as empty.
inline constexpr const char *null_device = "/dev/null";

// Makes sure descriptors 0, 1 and 2 are open, so that neither log.txt nor
// anything the command opens takes one of those numbers. A closed one is
// opened on `device` in the access mode its stream does not use (standard
// input for writing, standard output and error for reading), or, when the
// device cannot be opened, on the pipe end of that mode; using the stream
// then fails as it would have while closed. The command inherits them. A
// descriptor that cannot be opened either way stays closed.
void open_standard_descriptors(const char *device = null_device);

// The layer as a table of calls, so that the clock chain can be given a
// loader that refuses some libraries or functions.
struct services {
  library_handle (*load_library)(const char *name);
  proc_address (*get_proc_address)(library_handle library, const char *name);
  std::uint32_t (*get_tick_count)();
};

// The calls of this system.
constexpr services system_services() {
  return services{&load_library, &get_proc_address, &get_tick_count};
}

}  // namespace platform
