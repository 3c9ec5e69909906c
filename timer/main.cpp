// cmdtimer: shows its command line and the command, runs the command through
// the shell, and appends the elapsed seconds and the command to "log.txt".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmdtimer.h"
#include "platform.h"

int main(int argc, char **argv) {
  platform::open_standard_descriptors();
  if (argc < 2) {
    return 1;
  }
  const cmdtimer::clock_source clock = cmdtimer::choose_clock(platform::system_services());

  const std::string line = platform::get_command_line(argc, argv);
  // A suffix of `line`, so its data is terminated where the line is.
  const char *command = cmdtimer::find_command(line).data();

  std::printf("!%s!\n", line.c_str());
  std::printf("!%s!\n", command);
  // The two lines come before anything the command writes to the same place.
  std::fflush(stdout);

  const std::uint64_t first = cmdtimer::read_clock(clock);
  const int shell_status = std::system(command);  // the command's status is not used
  const std::uint64_t second = cmdtimer::read_clock(clock);
  static_cast<void>(shell_status);

  if (std::FILE *log = std::fopen("log.txt", "a+b")) {
    std::fprintf(log, "%.3lfs: %s\n", cmdtimer::elapsed_seconds(clock, first, second), command);
    std::fclose(log);
  }
  return 0;
}
