// The command scanner on raw lines, and the raw line rebuilt from arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdtimer.h"
#include "platform.h"

namespace {

struct scan_case {
  const char *label;
  std::string line;
  std::string command;
};

TEST(FindCommand, TableOfRawLines) {
  const std::vector<scan_case> cases = {
      {"plain name and command", "cmdtimer trelvo -d x.tvo", "trelvo -d x.tvo"},
      {"quoted name with blanks", "\"C:\\Program Files\\cmdtimer.exe\"   trelvo x", "trelvo x"},
      {"quoted name, tab after quote", "\"my timer\"\t\t echo hi", "echo hi"},
      {"quoted name glued to command", "\"my timer\"echo hi", "echo hi"},
      {"quoted name, nothing after", "\"my timer\"", ""},
      {"quoted name, only blanks after", "\"my timer\" \t ", ""},
      {"empty quoted name", "\"\" ls", "ls"},
      {"no closing quote", "\"my timer echo hi", ""},
      {"spaces and tabs after name", "cmdtimer  \t \t  ls -l", "ls -l"},
      {"control bytes count as blanks", "cmdtimer \x01\x1f\x20ls", "ls"},
      {"tab but no space after name", "cmdtimer\tls", ""},
      {"name alone", "cmdtimer", ""},
      {"name and one space", "cmdtimer ", ""},
      {"tab inside name, then space", "cmd\ttimer ls", "ls"},
      {"line begins with a space", "  cmdtimer ls", "cmdtimer ls"},
      {"line begins with a space then tab", " \tcmdtimer", "cmdtimer"},
      {"command begins with a high byte", "cmdtimer \x80\xff rest", "\x80\xff rest"},
      {"high byte after quoted name", "\"a b\"\xe9t\xe9", "\xe9t\xe9"},
      {"blanks inside command kept", "cmdtimer a  \t b ", "a  \t b "},
      {"quotes inside command kept", "cmdtimer echo \"a  b\"", "echo \"a  b\""},
      {"empty line", "", ""},
  };
  for (const scan_case &c : cases) {
    const std::string_view command = cmdtimer::find_command(c.line);
    EXPECT_EQ(std::string(command), c.command) << c.label;
    // Always a suffix of the line, so it ends with the line's terminator.
    EXPECT_EQ(command.data() + command.size(), c.line.data() + c.line.size()) << c.label;
  }
}

struct rebuild_case {
  const char *label;
  std::vector<const char *> args;
  std::string line;
  std::string command;
};

TEST(GetCommandLine, RebuildsTheRawLineAndScansBack) {
  const std::vector<rebuild_case> cases = {
      {"name and words", {"cmdtimer", "trelvo", "-d", "x.tvo"}, "cmdtimer trelvo -d x.tvo",
       "trelvo -d x.tvo"},
      {"one quoted shell line", {"cmdtimer", "trelvo -d x.tvo && ls"},
       "cmdtimer trelvo -d x.tvo && ls", "trelvo -d x.tvo && ls"},
      {"path with a blank is quoted", {"/opt/my tools/cmdtimer", "echo", "hi"},
       "\"/opt/my tools/cmdtimer\" echo hi", "echo hi"},
      {"path with a tab is quoted", {"a\tb", "ls"}, "\"a\tb\" ls", "ls"},
      {"argument words kept verbatim", {"cmdtimer", "echo", "'a  b'", "\"c\""},
       "cmdtimer echo 'a  b' \"c\"", "echo 'a  b' \"c\""},
      {"argument with leading blanks", {"cmdtimer", "  ls"}, "cmdtimer   ls", "ls"},
      {"empty argument", {"cmdtimer", ""}, "cmdtimer ", ""},
      {"name alone", {"cmdtimer"}, "cmdtimer", ""},
  };
  for (const rebuild_case &c : cases) {
    const std::string line =
        platform::get_command_line(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(line, c.line) << c.label;
    EXPECT_EQ(std::string(cmdtimer::find_command(line)), c.command) << c.label;
  }
}

TEST(GetCommandLine, NoArgumentsGivesAnEmptyLine) {
  EXPECT_EQ(platform::get_command_line(0, nullptr), "");
  const char *none[] = {nullptr};
  EXPECT_EQ(platform::get_command_line(1, none), "");
}

}  // namespace
