// The option parser on its own: every style, clusters, prefix matching,
// arguments, errors and what the result owns.
#include "cmdline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The option table of the command, in its order.
const cmdline_option command_table[] = {
    {'e', CMDLINE_NO_ARGUMENT, "encode"},  {'z', CMDLINE_NO_ARGUMENT, "encode"},
    {'d', CMDLINE_NO_ARGUMENT, "decode"},  {'t', CMDLINE_NO_ARGUMENT, "test"},
    {'c', CMDLINE_NO_ARGUMENT, "stdout"},  {'f', CMDLINE_NO_ARGUMENT, "force"},
    {'r', CMDLINE_NO_ARGUMENT, "recover"}, {'h', CMDLINE_NO_ARGUMENT, "help"},
    {128, CMDLINE_NO_ARGUMENT, "rm"},      {'k', CMDLINE_NO_ARGUMENT, "keep"},
    {'V', CMDLINE_NO_ARGUMENT, "version"}, {'v', CMDLINE_NO_ARGUMENT, "verbose"},
    {'b', CMDLINE_REQUIRED, "block"},      {'B', CMDLINE_NO_ARGUMENT, "batch"},
    {'j', CMDLINE_REQUIRED, "jobs"},       {0, 0, nullptr},
};

// A table with an optional argument and an option without a long name.
const cmdline_option optional_table[] = {
    {'o', CMDLINE_OPTIONAL, "output"},
    {'q', CMDLINE_NO_ARGUMENT, nullptr},
    {'n', CMDLINE_REQUIRED, "name"},
    {0, 0, nullptr},
};

const cmdline_option empty_table[] = {{0, 0, nullptr}};

struct given {
    int32_t value;
    std::string name;  // "" for an option without a long name
    std::optional<std::string> argument;
    bool operator==(const given&) const = default;
};

std::ostream& operator<<(std::ostream& os, const given& g) {
    os << "{" << g.value << ", " << g.name << ", ";
    if (g.argument) {
        os << '"' << *g.argument << '"';
    } else {
        os << "none";
    }
    return os << "}";
}

struct parsed {
    bool arrays = false;
    std::vector<given> options;
    std::vector<std::string> positionals;
    std::string error;  // "" when none
};

// Runs the parser on the arguments (the program name is added in front) and
// copies what it found, checking the array terminators on the way.
parsed parse(std::vector<std::string> args, const cmdline_option* table = command_table,
             cmdline_style style = cmdline_make_style(1, true)) {
    args.insert(args.begin(), "trelvo");
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& a : args) {
        storage.emplace_back(a.begin(), a.end());
        storage.back().push_back('\0');
    }
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    cmdline_result* result = cmdline_parse(static_cast<int32_t>(args.size()), argv.data(), table, style);
    EXPECT_NE(result, nullptr);
    parsed out;
    if (result == nullptr) {
        return out;
    }
    // The result owns copies: scribbling over the vector must not show.
    for (auto& s : storage) {
        std::fill(s.begin(), s.end() - 1, '#');
    }
    if (result->error != nullptr) {
        out.error = result->error;
    }
    EXPECT_EQ(result->options == nullptr, result->positionals == nullptr);
    if (result->options != nullptr) {
        out.arrays = true;
        for (int32_t i = 0; i < result->option_count; ++i) {
            const cmdline_given_option& o = result->options[i];
            given g{o.value, o.name ? o.name : "", std::nullopt};
            if (o.argument != nullptr) {
                g.argument = std::string(o.argument);
            }
            out.options.push_back(g);
        }
        const cmdline_given_option& end = result->options[result->option_count];
        EXPECT_EQ(end.value, 0);
        EXPECT_EQ(end.name, nullptr);
        EXPECT_EQ(end.argument, nullptr);
        for (int32_t i = 0; i < result->positional_count; ++i) {
            out.positionals.emplace_back(result->positionals[i]);
        }
        EXPECT_EQ(result->positionals[result->positional_count], nullptr);
    } else {
        EXPECT_EQ(result->option_count, 0);
        EXPECT_EQ(result->positional_count, 0);
    }
    cmdline_free(result);
    return out;
}

const std::optional<std::string> none = std::nullopt;

struct good_case {
    std::vector<std::string> args;
    std::vector<given> options;
    std::vector<std::string> positionals;
};

TEST(CmdlineStyleOne, AcceptedCommandLines) {
    const good_case cases[] = {
        {{}, {}, {}},
        {{"-vb", "8"}, {{'v', "verbose", none}, {'b', "block", "8"}}, {}},
        {{"-vb8"}, {{'v', "verbose", none}, {'b', "block", "8"}}, {}},
        {{"-vbd"}, {{'v', "verbose", none}, {'b', "block", "d"}}, {}},
        {{"-b16", "x"}, {{'b', "block", "16"}}, {"x"}},
        {{"-b", ""}, {{'b', "block", ""}}, {}},
        {{"--bl="}, {{'b', "block", ""}}, {}},
        {{"--block", "7", "f"}, {{'b', "block", "7"}}, {"f"}},
        {{"--block=-1"}, {{'b', "block", "-1"}}, {}},
        {{"--block=a=b"}, {{'b', "block", "a=b"}}, {}},
        {{"--force=1"}, {{'f', "force", none}}, {}},
        {{"--enc"}, {{'e', "encode", none}}, {}},
        {{"--re"}, {{'r', "recover", none}}, {}},
        {{"--r"}, {{'r', "recover", none}}, {}},
        {{"--rm"}, {{128, "rm", none}}, {}},
        {{"--v"}, {{'V', "version", none}}, {}},
        {{"--verb"}, {{'v', "verbose", none}}, {}},
        {{"--=x"}, {{'e', "encode", none}}, {}},
        {{"-z"}, {{'z', "encode", none}}, {}},
        {{"--", "-d", "--", "x"}, {}, {"-d", "--", "x"}},
        {{"-d", "--"}, {{'d', "decode", none}}, {}},
        {{"-", "", "a"}, {}, {"", "a"}},
        {{"a", "-t", "b", "-cf"}, {{'t', "test", none}, {'c', "stdout", none}, {'f', "force", none}}, {"a", "b"}},
        {{"-j", "4", "--jobs=64"}, {{'j', "jobs", "4"}, {'j', "jobs", "64"}}, {}},
        {{"-h", "-b", "x"}, {{'h', "help", none}, {'b', "block", "x"}}, {}},
    };
    for (const good_case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) {
            shown += "[" + a + "]";
        }
        SCOPED_TRACE(shown);
        const parsed p = parse(c.args);
        EXPECT_EQ(p.error, "");
        EXPECT_TRUE(p.arrays);
        EXPECT_EQ(p.options, c.options);
        EXPECT_EQ(p.positionals, c.positionals);
    }
}

struct bad_case {
    std::vector<std::string> args;
    std::string error;
};

TEST(CmdlineStyleOne, Errors) {
    const bad_case cases[] = {
        {{"-b"}, "-b -- missing argument\n"},
        {{"-b", "-1"}, "-b -- missing argument\n"},
        {{"-vb"}, "-b -- missing argument\n"},
        {{"--bl"}, "--block -- missing argument\n"},
        {{"--jobs", "-2"}, "--jobs -- missing argument\n"},
        {{"--nosuch=1"}, "--nosuch -- unknown option\n"},
        {{"--encodex"}, "--encodex -- unknown option\n"},
        {{"-x"}, "-x -- unknown option\n"},
        {{"-vx"}, "-x -- unknown option\n"},
        {{"-x", "--nosuch"}, "-x -- unknown option\n"},
        {{"--nosuch", "-x"}, "--nosuch -- unknown option\n"},
        {{"a", "-h", "--what"}, "--what -- unknown option\n"},
        {{"-\x80"}, "-\x80 -- unknown option\n"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const parsed p = parse(c.args);
        EXPECT_EQ(p.error, c.error);
        EXPECT_FALSE(p.arrays);
    }
}

TEST(CmdlineStyleOne, WithoutTheEndFlag) {
    // "--" alone is then a long option with an empty name: the first entry.
    const parsed p = parse({"--", "-d"}, command_table, cmdline_make_style(1, false));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options, (std::vector<given>{{'e', "encode", none}, {'d', "decode", none}}));
    EXPECT_TRUE(p.positionals.empty());
}

TEST(CmdlineStyleOne, OptionalArguments) {
    const good_case cases[] = {
        {{"-ofile"}, {{'o', "output", "file"}}, {}},
        {{"-o", "file"}, {{'o', "output", "file"}}, {}},
        {{"-o", "-q"}, {{'o', "output", none}, {'q', "", none}}, {}},
        {{"-qo"}, {{'q', "", none}, {'o', "output", none}}, {}},
        {{"--out"}, {{'o', "output", none}}, {}},
        {{"--out=", "x"}, {{'o', "output", ""}}, {"x"}},
        {{"--out", "x"}, {{'o', "output", "x"}}, {}},
        {{"--n", "x", "--"}, {{'n', "name", "x"}}, {}},
    };
    for (const good_case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const parsed p = parse(c.args, optional_table);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.options, c.options);
        EXPECT_EQ(p.positionals, c.positionals);
    }
}

TEST(CmdlineStyleOne, EmptyTableKnowsNothing) {
    EXPECT_EQ(parse({"--x"}, empty_table).error, "--x -- unknown option\n");
    EXPECT_EQ(parse({"--"}, empty_table, cmdline_make_style(1, false)).error,
              "-- -- unknown option\n");
    EXPECT_EQ(parse({"-a"}, empty_table).error, "-a -- unknown option\n");
    const parsed p = parse({"a", "b"}, empty_table);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.positionals, (std::vector<std::string>{"a", "b"}));
}

TEST(CmdlinePrefixed, StyleZeroSlashes) {
    const cmdline_style style = cmdline_make_style(0, true);  // the flag is ignored
    parsed p = parse({"/blo", "3", "-x", "/f", "/", "/block=", "/block", "-9"}, command_table, style);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options, (std::vector<given>{{'b', "block", "3"},
                                             {'f', "force", none},
                                             {'e', "encode", none},
                                             {'b', "block", ""},
                                             {'b', "block", "-9"}}));
    EXPECT_EQ(p.positionals, (std::vector<std::string>{"-x"}));

    EXPECT_EQ(parse({"/nosuch=2"}, command_table, style).error, "/nosuch -- unknown option\n");
    EXPECT_EQ(parse({"/block", "/x"}, command_table, style).error, "/block -- missing argument\n");
    EXPECT_EQ(parse({"/b"}, command_table, style).error, "/block -- missing argument\n");
}

TEST(CmdlinePrefixed, StyleTwoSingleDash) {
    parsed p = parse({"-verb", "-block", "5", "x", "-", "-d"}, command_table, cmdline_make_style(2, true));
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.options, (std::vector<given>{{'v', "verbose", none}, {'b', "block", "5"}}));
    EXPECT_EQ(p.positionals, (std::vector<std::string>{"x", "-d"}));

    // Without the flag a lone "-" is a long option with an empty name.
    p = parse({"-", "-d"}, command_table, cmdline_make_style(2, false));
    EXPECT_EQ(p.options, (std::vector<given>{{'e', "encode", none}, {'d', "decode", none}}));

    EXPECT_EQ(parse({"-vd"}, command_table, cmdline_make_style(2, true)).error,
              "-vd -- unknown option\n");
    EXPECT_EQ(parse({"-jobs", "-1"}, command_table, cmdline_make_style(2, true)).error,
              "-jobs -- missing argument\n");
}

TEST(CmdlineStyles, UnknownStyleGivesAnEmptyResult) {
    const parsed p = parse({"-v", "x"}, command_table, cmdline_make_style(3, true));
    EXPECT_FALSE(p.arrays);
    EXPECT_EQ(p.error, "");
}

TEST(CmdlineFormatError, FormatsAndFallsBack) {
    const char* error = nullptr;
    cmdline_format_error(&error, "-%c -- unknown option\n", 'q');
    EXPECT_STREQ(error, "-q -- unknown option\n");
    EXPECT_NE(error, cmdline_out_of_memory);
    // A second error replaces (and releases) the first.
    cmdline_format_error(&error, "%s", "other");
    EXPECT_STREQ(error, "other");
    cmdline_format_error(&error, cmdline_out_of_memory);
    EXPECT_EQ(error, cmdline_out_of_memory);
    EXPECT_STREQ(error, "Out of memory");
    cmdline_result* result = static_cast<cmdline_result*>(calloc(1, sizeof(cmdline_result)));
    result->error = error;  // the fixed text is never released
    cmdline_free(result);
    cmdline_free(nullptr);
}

}  // namespace
