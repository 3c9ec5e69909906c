// The platform layer opens the standard descriptors a process was started
// without: on the null device, or on a pipe end when the device is missing,
// in the access mode that fails every use of that stream, so that the next
// file opened takes a number above 2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform.h"

namespace {

// What a descriptor is now: "closed", or its access mode ("r", "w", "rw"),
// its kind ("chr", "fifo", "other") and whether its standard use (reading
// descriptor 0, writing 1 and 2) fails with EBADF as on a closed descriptor.
std::string describe(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) {
    return "closed";
  }
  const int access = flags & O_ACCMODE;
  std::string text = access == O_RDONLY ? "r" : access == O_WRONLY ? "w" : "rw";
  struct stat info;
  fstat(fd, &info);
  text += S_ISCHR(info.st_mode) ? " chr" : S_ISFIFO(info.st_mode) ? " fifo" : " other";
  char byte = 'x';
  const ssize_t used = fd == 0 ? read(fd, &byte, 1) : write(fd, &byte, 1);
  text += used == -1 && errno == EBADF ? " EBADF" : " usable";
  return text;
}

// In a child process: closes the descriptors of `closed` (bit n for
// descriptor n), calls the layer with `device`, and reports each of them and
// the number the next opened file takes.
std::string after_opening(unsigned closed, const char *device) {
  int report[2];
  if (pipe(report) != 0) {
    return "no pipe";
  }
  const pid_t child = fork();
  if (child == 0) {
    // The report goes out far above the standard numbers.
    const int out = fcntl(report[1], F_DUPFD, 100);
    close(report[0]);
    close(report[1]);
    for (int fd = 0; fd <= 2; ++fd) {
      if ((closed & (1u << fd)) != 0) {
        close(fd);
      }
    }
    platform::open_standard_descriptors(device);
    std::string text;
    for (int fd = 0; fd <= 2; ++fd) {
      if ((closed & (1u << fd)) != 0) {
        text += std::to_string(fd) + ": " + describe(fd) + "; ";
      }
    }
    const int next = open("/proc/self/exe", O_RDONLY);
    text += next > 2 ? "next above 2" : "next " + std::to_string(next);
    const ssize_t ignored = write(out, text.data(), text.size());
    static_cast<void>(ignored);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char chunk[256];
  for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

TEST(PlatformLayer, OpensClosedStandardDescriptorsInTheModeTheirStreamDoesNotUse) {
  const struct {
    unsigned closed;
    const char *device;
    const char *expected;
  } cases[] = {
      {0b010, platform::null_device, "1: r chr EBADF; next above 2"},
      {0b101, platform::null_device, "0: w chr EBADF; 2: r chr EBADF; next above 2"},
      {0b111, platform::null_device, "0: w chr EBADF; 1: r chr EBADF; 2: r chr EBADF; next above 2"},
      // Without the device each gets the pipe end of its mode; the other
      // end is closed, so the pipe holds no descriptor below 3.
      {0b010, "/nonexistent/null", "1: r fifo EBADF; next above 2"},
      {0b101, "/nonexistent/null", "0: w fifo EBADF; 2: r fifo EBADF; next above 2"},
      {0b111, "/nonexistent/null", "0: w fifo EBADF; 1: r fifo EBADF; 2: r fifo EBADF; next above 2"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(after_opening(c.closed, c.device), c.expected) << c.closed << " " << c.device;
  }
}

}  // namespace
