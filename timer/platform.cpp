#include "platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

// A known library: its name and the one function it answers for.
struct system_library {
  const char *name;
  const char *function_name;
  proc_address function;
};

namespace {

constexpr std::uint64_t units_per_second = 10'000'000;  // 100 ns units
constexpr std::uint64_t nanoseconds_per_unit = 100;

bool is_blank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x20;
}

bool read_units(clockid_t clock, std::uint64_t &units) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) {
    return false;
  }
  units = static_cast<std::uint64_t>(now.tv_sec) * units_per_second +
          static_cast<std::uint64_t>(now.tv_nsec) / nanoseconds_per_unit;
  return true;
}

// The boot-time clock counts suspended time too, as interrupt time does.
std::uint64_t interrupt_time_precise(std::uint64_t *performance_counter) {
  std::uint64_t units = 0;
  if (!read_units(CLOCK_BOOTTIME, units)) {
    return 0;
  }
  if (performance_counter != nullptr) {
    *performance_counter = units;
  }
  return units;
}

// The monotonic clock stops while the system is suspended, as unbiased
// interrupt time does.
int query_unbiased_interrupt_time(std::uint64_t *unbiased_time) {
  std::uint64_t units = 0;
  if (unbiased_time == nullptr || !read_units(CLOCK_MONOTONIC, units)) {
    return 0;
  }
  *unbiased_time = units;
  return 1;
}

const system_library ntdll{"ntdll.dll", "RtlGetInterruptTimePrecise",
                           reinterpret_cast<proc_address>(&interrupt_time_precise)};
const system_library kernel32{"kernel32.dll", "QueryUnbiasedInterruptTime",
                              reinterpret_cast<proc_address>(&query_unbiased_interrupt_time)};

bool same_name_ignoring_case(const char *a, const char *b) {
  for (;; ++a, ++b) {
    char x = *a;
    char y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Puts the open descriptor `from` at the number `fd`, unless it is there
// already.
void move_descriptor(int from, int fd) {
  if (from != fd) {
    dup2(from, fd);
    close(from);
  }
}

}  // namespace

void open_standard_descriptors(const char *device) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The descriptors below fd are open by now, so fd is normally the
    // lowest free number, the one open and pipe hand out first; the new
    // descriptor is moved to fd should an earlier one have stayed closed.
    const bool input = fd == STDIN_FILENO;
    const int opened = open(device, input ? O_WRONLY : O_RDONLY);
    if (opened >= 0) {
      move_descriptor(opened, fd);
      continue;
    }
    // The write end of a pipe cannot be read, the read end cannot be written.
    int ends[2];
    if (pipe(ends) == 0) {
      close(input ? ends[0] : ends[1]);
      move_descriptor(input ? ends[1] : ends[0], fd);
    }
  }
}

std::string get_command_line(int argc, const char *const *argv) {
  std::string line;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
    return line;
  }
  const char *name = argv[0];
  bool quote = false;
  for (const char *p = name; *p != '\0'; ++p) {
    quote = quote || is_blank(*p);
  }
  if (quote) {
    line += '"';
    line += name;
    line += '"';
  } else {
    line += name;
  }
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    line += ' ';
    line += argv[i];
  }
  return line;
}

library_handle load_library(const char *name) {
  if (name == nullptr) {
    return nullptr;
  }
  for (const system_library *library : {&ntdll, &kernel32}) {
    if (same_name_ignoring_case(name, library->name)) {
      return library;
    }
  }
  return nullptr;
}

proc_address get_proc_address(library_handle library, const char *name) {
  if (library == nullptr || name == nullptr || std::strcmp(name, library->function_name) != 0) {
    return nullptr;
  }
  return library->function;
}

std::uint32_t get_tick_count() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
    return 0;
  }
  const std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                     static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
  return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace platform
