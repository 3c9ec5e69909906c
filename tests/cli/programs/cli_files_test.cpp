// Output files a user can trust: they end with the input's permission bits,
// they are created only where no name stands (never through a link), a
// forced run replaces the name rather than writing through it, and two runs
// never both take one output name.
#include "run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

bool names_a_link(const fs::path& path) {
    return fs::is_symlink(fs::symlink_status(path));
}

std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "0%o", static_cast<unsigned>(mode));
    return text;
}

// Sets the process's umask, which the programs it starts inherit, for one
// scope.
class scoped_umask {
public:
    explicit scoped_umask(mode_t mask) : previous_(umask(mask)) {}
    ~scoped_umask() { umask(previous_); }
    scoped_umask(const scoped_umask&) = delete;
    scoped_umask& operator=(const scoped_umask&) = delete;

private:
    mode_t previous_;
};

TEST(CliFiles, OutputsEndWithTheInputsPermissionBits) {
    const std::string data = text_data(3000, 3);
    const struct {
        mode_t input;
        mode_t output;
    } modes[] = {
        {0600, 0600}, {0640, 0640}, {0700, 0700}, {0444, 0444}, {0755, 0755},
        {06755, 0755},  // set-id bits are never passed on
    };
    for (const program& p : all_builds) {
        for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
            const scoped_umask under(mask);
            for (const auto& m : modes) {
                for (const bool forced : {false, true}) {
                    SCOPED_TRACE(std::string(p.name) + " input " + octal(m.input) + " umask " + octal(mask) +
                                 (forced ? " -f over an existing output" : ""));
                    scratch_dir dir;
                    const run_options here = in(dir.path());
                    write_file(dir / "a", data);
                    fs::permissions(dir / "a", static_cast<fs::perms>(m.input));
                    ASSERT_EQ(mode_of(dir / "a"), m.input);
                    const auto existing = [&](const char* name) {
                        if (forced) {
                            write_file(dir / name, "old");
                            fs::permissions(dir / name, fs::perms::all);
                        }
                    };
                    const std::vector<std::string> force = forced ? std::vector<std::string>{"-f"}
                                                                  : std::vector<std::string>{};
                    const auto with = [&](std::vector<std::string> args) {
                        args.insert(args.begin(), force.begin(), force.end());
                        return args;
                    };

                    existing("a.tvo");
                    run_result r = run(p, with({"a"}), here);
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(octal(mode_of(dir / "a.tvo")), octal(m.output)) << "compress";
                    const mode_t packed_mode = mode_of(dir / "a.tvo");

                    existing("b");
                    r = run(p, with({"-d", "a.tvo", "b"}), here);
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(octal(mode_of(dir / "b")), octal(packed_mode & 0777)) << "decompress";
                    EXPECT_EQ(read_file(dir / "b"), data);

                    existing("c");
                    r = run(p, with({"-r", "a.tvo", "c"}), here);
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_EQ(octal(mode_of(dir / "c")), octal(packed_mode & 0777)) << "recover";
                    EXPECT_EQ(read_file(dir / "c"), data);

                    // --rm leaves only the output, with the same bits.
                    existing("b.tvo");
                    r = run(p, with({"--rm", "b"}), here);
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_FALSE(fs::exists(dir / "b"));
                    EXPECT_EQ(octal(mode_of(dir / "b.tvo")), octal(packed_mode & 0777)) << "compress --rm";
                    existing("b");
                    r = run(p, with({"--rm", "-d", "b.tvo"}), here);
                    ASSERT_EQ(r.status, 0) << r.err;
                    EXPECT_FALSE(fs::exists(dir / "b.tvo"));
                    EXPECT_EQ(octal(mode_of(dir / "b")), octal(packed_mode & 0777)) << "decompress --rm";
                    EXPECT_EQ(read_file(dir / "b"), data);
                }
            }
        }
    }
}

// What stands at the output name before the run.
enum class name_kind { file, symlink, dangling_symlink, hard_link };

struct name_case {
    const char* label;
    name_kind kind;
};

constexpr name_case name_cases[] = {
    {"an existing file", name_kind::file},
    {"a symbolic link", name_kind::symlink},
    {"a dangling symbolic link", name_kind::dangling_symlink},
    {"a hard link", name_kind::hard_link},
};

// Puts the given kind of name at dir/out: a file, a link to dir/target, a
// link to the missing dir/nowhere, or a second name of dir/target.
void place_name(const scratch_dir& dir, name_kind kind) {
    write_file(dir / "target", "target contents");
    switch (kind) {
    case name_kind::file:
        write_file(dir / "out", "old contents");
        break;
    case name_kind::symlink:
        fs::create_symlink("target", dir / "out");
        break;
    case name_kind::dangling_symlink:
        fs::create_symlink("nowhere", dir / "out");
        break;
    case name_kind::hard_link:
        fs::create_hard_link(dir / "target", dir / "out");
        break;
    }
}

TEST(CliFiles, ExistingNamesAreRefusedOrReplacedNeverWrittenThrough) {
    const std::string data = text_data(5000, 4);
    for (const program& p : all_builds) {
        for (const name_case& c : name_cases) {
            // Compress into the name, decompress into it, and compress into
            // it as the name derived from the input.
            for (const char* mode : {"compress", "decompress", "derived"}) {
                SCOPED_TRACE(std::string(p.name) + " " + mode + " into " + c.label);
                scratch_dir dir;
                const run_options here = in(dir.path());
                write_file(dir / "in", data);
                ASSERT_EQ(run(p, {"in", "in.tvo"}, here).status, 0);
                std::vector<std::string> args;
                std::string expected = data;
                if (std::string(mode) == "compress") {
                    args = {"in", "out"};
                    expected = read_file(dir / "in.tvo");
                } else if (std::string(mode) == "decompress") {
                    args = {"-d", "in.tvo", "out"};
                } else {
                    fs::rename(dir / "in.tvo", dir / "out.tvo");
                    args = {"-d", "out.tvo"};
                }
                place_name(dir, c.kind);
                const bool was_link = names_a_link(dir / "out");
                const std::string before = was_link ? "" : read_file(dir / "out");

                run_result r = run(p, args, here);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "Error: output file `out' already exists. Use -f to force overwrite.\n");
                EXPECT_EQ(names_a_link(dir / "out"), was_link);
                if (!was_link) {
                    EXPECT_EQ(read_file(dir / "out"), before);
                }
                EXPECT_EQ(read_file(dir / "target"), "target contents");
                EXPECT_FALSE(fs::exists(dir / "nowhere"));

                args.insert(args.begin(), "-f");
                r = run(p, args, here);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_FALSE(names_a_link(dir / "out"));
                EXPECT_TRUE(read_file(dir / "out") == expected);
                EXPECT_EQ(read_file(dir / "target"), "target contents");
                EXPECT_FALSE(fs::exists(dir / "nowhere"));
                EXPECT_EQ(fs::hard_link_count(dir / "out"), 1u);
            }
        }
    }
}

// A pipe at the output name is written as it stands with -f, never
// replaced by a file (the same holds for a device).
TEST(CliFiles, ForcedOutputOntoAPipe) {
    scratch_dir dir;
    write_file(dir / "in", text_data(2000, 5));
    ASSERT_EQ(run(full_build, {"in"}, in(dir.path())).status, 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Held open for reading and writing, the pipe takes the program's small
    // output without a reader waiting on it.
    const int held = open((dir / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const run_result r = run(full_build, {"-f", "in", "pipe"}, in(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got(65536, '\0');
    const ssize_t n = read(held, got.data(), got.size());
    close(held);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_TRUE(got == read_file(dir / "in.tvo"));
    struct stat info;
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two decompressions into one name, each removing its input on success:
// the name is taken by one of them alone, and only its input goes.
TEST(CliFiles, TwoRunsRacingForOneOutputNeverBothSucceed) {
    scratch_dir dir;
    const run_options here = in(dir.path());
    const std::string one = text_data(20000, 1);
    const std::string two = text_data(20000, 2);
    write_file(dir / "one", one);
    write_file(dir / "two", two);
    ASSERT_EQ(run(full_build, {"one"}, here).status, 0);
    ASSERT_EQ(run(full_build, {"two"}, here).status, 0);
    const std::string one_packed = read_file(dir / "one.tvo");
    const std::string two_packed = read_file(dir / "two.tvo");
    for (int attempt = 0; attempt < 40; ++attempt) {
        SCOPED_TRACE(attempt);
        write_file(dir / "x1.tvo", one_packed);
        write_file(dir / "x2.tvo", two_packed);
        fs::remove(dir / "out");
        run_result first;
        run_result second;
        std::thread racer([&] { second = run(full_build, {"-d", "--rm", "x2.tvo", "out"}, here); });
        first = run(full_build, {"-d", "--rm", "x1.tvo", "out"}, here);
        racer.join();
        ASSERT_NE(first.status == 0, second.status == 0) << first.err << second.err;
        const bool first_won = first.status == 0;
        const run_result& lost = first_won ? second : first;
        EXPECT_EQ(lost.err, "Error: output file `out' already exists. Use -f to force overwrite.\n");
        EXPECT_TRUE(read_file(dir / "out") == (first_won ? one : two));
        EXPECT_EQ(fs::exists(dir / "x1.tvo"), !first_won);
        EXPECT_EQ(fs::exists(dir / "x2.tvo"), first_won);
    }
}

}  // namespace
