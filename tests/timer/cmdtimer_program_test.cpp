// Runs the built cmdtimer in a fresh temporary directory and checks what it
// prints, what the command does and what it appends to log.txt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct run_result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CmdtimerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cmdtimer-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs `program` with the given argument vector (argv[0] included) in the
  // work directory, standard output and error going to files outside it.
  // The descriptors of `closed` (bit n for descriptor n of 0, 1, 2) are
  // closed just before the program starts.
  run_result run(const std::string &program, const std::vector<std::string> &args,
                 unsigned closed = 0) {
    const fs::path out_path = root_ / "stdout";
    const fs::path err_path = root_ / "stderr";
    const pid_t child = fork();
    if (child == 0) {
      std::vector<char *> argv;
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work_.c_str()) != 0) {
        _exit(126);
      }
      for (int fd = 0; fd <= 2; ++fd) {
        if ((closed & (1u << fd)) != 0) close(fd);
      }
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    run_result result;
    int wait_status = 0;
    if (child < 0 || waitpid(child, &wait_status, 0) != child) {
      ADD_FAILURE() << "cannot run " << program;
      return result;
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
  }

  run_result run_timer(const std::vector<std::string> &command_args, unsigned closed = 0) {
    std::vector<std::string> args{CMDTIMER_PATH};
    args.insert(args.end(), command_args.begin(), command_args.end());
    return run(CMDTIMER_PATH, args, closed);
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(work_ / "log.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path root_;
  fs::path work_;
};

// One log line: seconds with three decimals, "s: ", the command.
bool is_log_line(const std::string &line, const std::string &command) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t at = 0;
  while (at < line.size() && is_digit(line[at])) ++at;
  if (at == 0 || at + 4 > line.size() || line[at] != '.') return false;
  for (std::size_t i = at + 1; i < at + 4; ++i) {
    if (!is_digit(line[i])) return false;
  }
  return line.compare(at + 4, std::string::npos, "s: " + command) == 0;
}

double logged_seconds(const std::string &line) { return std::strtod(line.c_str(), nullptr); }

TEST_F(CmdtimerProgram, ShowsRunsAndLogsTheCommand) {
  const run_result r = run_timer({"echo", "hi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("!") + CMDTIMER_PATH + " echo hi!\n!echo hi!\nhi\n");
  EXPECT_EQ(r.err, "");
  const std::string log = read_file(work_ / "log.txt");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(is_log_line(lines[0], "echo hi")) << lines[0];
}

TEST_F(CmdtimerProgram, EachRunAppendsOneLine) {
  {
    std::ofstream earlier(work_ / "log.txt", std::ios::binary);
    earlier << "earlier line\n";
  }
  ASSERT_EQ(run_timer({"true"}).status, 0);
  ASSERT_EQ(run_timer({"echo", "two"}).status, 0);
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_TRUE(is_log_line(lines[1], "true")) << lines[1];
  EXPECT_TRUE(is_log_line(lines[2], "echo two")) << lines[2];
}

TEST_F(CmdtimerProgram, NoCommandExitsWithOneAndDoesNothing) {
  const run_result r = run_timer({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(work_ / "log.txt"));
}

TEST_F(CmdtimerProgram, FailingCommandStillExitsWithZero) {
  for (const std::string &command : {std::string("false"), std::string("exit 3"),
                                     std::string("no-such-command-for-cmdtimer")}) {
    const run_result r = run_timer({command});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out, std::string("!") + CMDTIMER_PATH + " " + command + "!\n!" + command + "!\n");
  }
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(is_log_line(lines[2], "no-such-command-for-cmdtimer")) << lines[2];
}

TEST_F(CmdtimerProgram, ShellParsesTheWordsAgain) {
  // One argument holding a whole shell line, and words split by the caller.
  const run_result joined = run_timer({"echo a > made.txt && echo b"});
  EXPECT_EQ(joined.status, 0);
  EXPECT_EQ(joined.out, std::string("!") + CMDTIMER_PATH +
                            " echo a > made.txt && echo b!\n!echo a > made.txt && echo b!\nb\n");
  EXPECT_EQ(read_file(work_ / "made.txt"), "a\n");
  const run_result words = run_timer({"echo", "x", "|", "tr", "x", "y"});
  EXPECT_EQ(words.out, std::string("!") + CMDTIMER_PATH + " echo x | tr x y!\n!echo x | tr x y!\ny\n");
}

TEST_F(CmdtimerProgram, ProgramNameWithABlankIsSkippedWhole) {
  const fs::path link = root_ / "my timer";
  fs::create_symlink(CMDTIMER_PATH, link);
  const run_result r = run(link.string(), {link.string(), "echo", "hi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "!\"" + link.string() + "\" echo hi!\n!echo hi!\nhi\n");
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(is_log_line(lines[0], "echo hi")) << lines[0];
}

TEST_F(CmdtimerProgram, LogsTheElapsedTime) {
  ASSERT_EQ(run_timer({"sleep", "0.3"}).status, 0);
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_TRUE(is_log_line(lines[0], "sleep 0.3")) << lines[0];
  const double seconds = logged_seconds(lines[0]);
  EXPECT_GE(seconds, 0.25);
  EXPECT_LE(seconds, 5.0);
}

TEST_F(CmdtimerProgram, ClosedStandardDescriptorsReachNeitherTheLogNorTheCommand) {
  // The command writes which standard descriptors its shell started with,
  // testing each while no redirection of the shell's own is in force.
  const std::string command =
      "exec 3>fds.txt; for fd in 0 1 2; do test -e /proc/$$/fd/$fd && echo $fd >&3; done";
  // Every set of closed standard descriptors; bit n closes descriptor n.
  for (unsigned closed : {0b001u, 0b010u, 0b100u, 0b011u, 0b101u, 0b110u, 0b111u}) {
    SCOPED_TRACE("closed set " + std::to_string(closed));
    fs::remove(work_ / "log.txt");
    fs::remove(work_ / "fds.txt");
    const run_result r = run_timer({command}, closed);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_log_line(lines[0], command)) << lines[0];
    // The command ran, with every standard descriptor open, so that nothing
    // it opens takes one of their numbers either.
    EXPECT_EQ(read_file(work_ / "fds.txt"), "0\n1\n2\n");
    if ((closed & 0b010u) == 0) {
      EXPECT_EQ(r.out, std::string("!") + CMDTIMER_PATH + " " + command + "!\n!" + command + "!\n");
    }
    if ((closed & 0b100u) == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(CmdtimerProgram, UnwritableLogIsPassedOver) {
  // A directory in the log's place cannot be opened for appending, even by root.
  fs::create_directory(work_ / "log.txt");
  const run_result r = run_timer({"echo", "hi"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("!") + CMDTIMER_PATH + " echo hi!\n!echo hi!\nhi\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_directory(work_ / "log.txt"));
  EXPECT_TRUE(fs::is_empty(work_ / "log.txt"));
}

}  // namespace
