// Command-line parser: two passes over the arguments. The first pass checks
// the whole command line and counts options and positionals; the second walks
// the same arguments by the same rules and fills arrays of exactly the
// counted sizes. Both passes run the one walker below, so they cannot
// disagree about what an argument is.
#include "cmdline.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char cmdline_out_of_memory[] = "Out of memory";

void cmdline_format_error(const char** error, const char* format, ...) {
    if (*error != nullptr && *error != cmdline_out_of_memory) {
        std::free(const_cast<char*>(*error));
    }
    *error = cmdline_out_of_memory;
    if (format == cmdline_out_of_memory) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        return;
    }
    va_start(args, format);
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    *error = text;
}

void cmdline_free(cmdline_result* result) {
    if (result == nullptr) {
        return;
    }
    if (result->options != nullptr) {
        for (int32_t i = 0; i < result->option_count; ++i) {
            std::free(result->options[i].argument);
        }
        std::free(result->options);
    }
    if (result->positionals != nullptr) {
        for (int32_t i = 0; i < result->positional_count; ++i) {
            std::free(result->positionals[i]);
        }
        std::free(result->positionals);
    }
    if (result->error != cmdline_out_of_memory) {
        std::free(const_cast<char*>(result->error));
    }
    std::free(result);
}

namespace {

// Receives what the walker finds. While counting it only counts; while
// filling it appends copies to the result's arrays. A false return stops the
// walk (an error has been stored in the result).
struct parse_sink {
    cmdline_result* result;
    bool filling;
    int32_t options = 0;
    int32_t positionals = 0;

    bool option(const cmdline_option* entry, const char* argument) {
        if (!filling) {
            ++options;
            return true;
        }
        char* copy = nullptr;
        if (argument != nullptr) {
            copy = strdup(argument);
            if (copy == nullptr) {
                cmdline_format_error(&result->error, cmdline_out_of_memory);
                return false;
            }
        }
        cmdline_given_option& slot = result->options[result->option_count++];
        slot.value = entry->value;
        slot.name = entry->long_name;
        slot.argument = copy;
        return true;
    }

    bool positional(const char* text) {
        if (!filling) {
            ++positionals;
            return true;
        }
        char* copy = strdup(text);
        if (copy == nullptr) {
            cmdline_format_error(&result->error, cmdline_out_of_memory);
            return false;
        }
        result->positionals[result->positional_count++] = copy;
        return true;
    }
};

// What the walker needs to know about the command line and its style.
struct parse_input {
    int32_t argc;
    char** argv;
    const cmdline_option* table;
    bool end_flag;
    char prefix;              // '-' for style 1 and 2, '/' for style 0
    const char* long_prefix;  // "--" for style 1; the prefix alone otherwise
};

// The first entry, in table order, whose long name begins with the given
// name. An empty name matches the first entry that has a long name.
const cmdline_option* find_long(const cmdline_option* table, const char* name, size_t length) {
    for (const cmdline_option* entry = table; entry->value != 0; ++entry) {
        if (entry->long_name != nullptr && std::strncmp(entry->long_name, name, length) == 0) {
            return entry;
        }
    }
    return nullptr;
}

// The entry whose value equals the letter taken as a signed character, so a
// value outside the signed-character range is never selected by a letter.
const cmdline_option* find_short(const cmdline_option* table, char letter) {
    const int32_t wanted = static_cast<signed char>(letter);
    for (const cmdline_option* entry = table; entry->value != 0; ++entry) {
        if (entry->value == wanted) {
            return entry;
        }
    }
    return nullptr;
}

// The argument after argument i may serve as an option's argument when it
// exists and does not begin with the prefix character.
bool next_is_argument(const parse_input& in, int32_t i) {
    return i + 1 < in.argc && in.argv[i + 1][0] != in.prefix;
}

// A long option: text is what follows the prefix. The given name runs to the
// first '=' that is not the first character, or to the end; it is empty when
// the text is empty or begins with '='.
bool walk_long(const parse_input& in, const char* text, int32_t& i, parse_sink& out) {
    size_t length = 0;
    if (text[0] != '\0' && text[0] != '=') {
        const char* equals = std::strchr(text, '=');
        length = equals != nullptr ? static_cast<size_t>(equals - text) : std::strlen(text);
    }
    const cmdline_option* entry = find_long(in.table, text, length);
    if (entry == nullptr) {
        const int shown = length > INT_MAX ? INT_MAX : static_cast<int>(length);
        cmdline_format_error(&out.result->error, "%s%.*s -- unknown option\n", in.long_prefix,
                             shown, text);
        return false;
    }
    const bool has_equals = text[length] == '=';
    const char* argument = nullptr;
    if (entry->argument_kind == CMDLINE_REQUIRED) {
        if (has_equals) {
            argument = text + length + 1;
        } else if (next_is_argument(in, i)) {
            argument = in.argv[++i];
        } else {
            cmdline_format_error(&out.result->error, "%s%s -- missing argument\n", in.long_prefix,
                                 entry->long_name);
            return false;
        }
    } else if (entry->argument_kind == CMDLINE_OPTIONAL) {
        if (has_equals) {
            argument = text + length + 1;
        } else if (next_is_argument(in, i)) {
            argument = in.argv[++i];
        }
    }
    return out.option(entry, argument);
}

// A cluster of short options: the letters after a single '-'. An option that
// takes an argument ends the cluster; the letters after it are its argument.
bool walk_cluster(const parse_input& in, const char* letters, int32_t& i, parse_sink& out) {
    for (const char* letter = letters; *letter != '\0'; ++letter) {
        const cmdline_option* entry = find_short(in.table, *letter);
        if (entry == nullptr) {
            cmdline_format_error(&out.result->error, "-%c -- unknown option\n", *letter);
            return false;
        }
        if (entry->argument_kind != CMDLINE_REQUIRED && entry->argument_kind != CMDLINE_OPTIONAL) {
            if (!out.option(entry, nullptr)) {
                return false;
            }
            continue;
        }
        const char* argument = nullptr;
        if (letter[1] != '\0') {
            argument = letter + 1;
        } else if (next_is_argument(in, i)) {
            argument = in.argv[++i];
        } else if (entry->argument_kind == CMDLINE_REQUIRED) {
            cmdline_format_error(&out.result->error, "-%c -- missing argument\n", *letter);
            return false;
        }
        return out.option(entry, argument);
    }
    return true;
}

// Every argument after position i is a positional.
bool walk_rest(const parse_input& in, int32_t i, parse_sink& out) {
    for (++i; i < in.argc; ++i) {
        if (!out.positional(in.argv[i])) {
            return false;
        }
    }
    return true;
}

// Style 1: "--name", "-letters", "--" alone ends the options when the flag
// is set, "-" alone is dropped.
bool walk_dashes(const parse_input& in, parse_sink& out) {
    for (int32_t i = 1; i < in.argc; ++i) {
        const char* arg = in.argv[i];
        bool ok;
        if (arg[0] != '-') {
            ok = out.positional(arg);
        } else if (arg[1] == '-') {
            if (arg[2] == '\0' && in.end_flag) {
                return walk_rest(in, i, out);
            }
            ok = walk_long(in, arg + 2, i, out);
        } else if (arg[1] == '\0') {
            ok = true;
        } else {
            ok = walk_cluster(in, arg + 1, i, out);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Styles 0 and 2: the prefix followed by a long name; the prefix alone ends
// the options when the flag is set, else it is a long option with an empty
// name.
bool walk_prefixed(const parse_input& in, parse_sink& out) {
    for (int32_t i = 1; i < in.argc; ++i) {
        const char* arg = in.argv[i];
        bool ok;
        if (arg[0] != in.prefix) {
            ok = out.positional(arg);
        } else if (arg[1] == '\0' && in.end_flag) {
            return walk_rest(in, i, out);
        } else {
            ok = walk_long(in, arg + 1, i, out);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

using walker = bool (*)(const parse_input&, parse_sink&);

void run_two_passes(const parse_input& in, walker walk, cmdline_result* result) {
    parse_sink counter{result, false};
    if (!walk(in, counter)) {
        return;  // the error is stored; the result stays without arrays
    }
    result->options = static_cast<cmdline_given_option*>(
        std::calloc(static_cast<size_t>(counter.options) + 1, sizeof(cmdline_given_option)));
    result->positionals = static_cast<char**>(
        std::calloc(static_cast<size_t>(counter.positionals) + 1, sizeof(char*)));
    if (result->options == nullptr || result->positionals == nullptr) {
        cmdline_format_error(&result->error, cmdline_out_of_memory);
        return;
    }
    parse_sink filler{result, true};
    walk(in, filler);
}

}  // namespace

void cmdline_parse_prefixed(int32_t argc, char** argv, const cmdline_option* table,
                            cmdline_result* result, bool end_flag, char prefix) {
    const char long_prefix[2] = {prefix, '\0'};
    const parse_input in{argc, argv, table, end_flag, prefix, long_prefix};
    run_two_passes(in, walk_prefixed, result);
}

cmdline_result* cmdline_parse(int32_t argc, char** argv, const cmdline_option* table,
                              cmdline_style style) {
    auto* result = static_cast<cmdline_result*>(std::calloc(1, sizeof(cmdline_result)));
    if (result == nullptr) {
        return nullptr;
    }
    const uint32_t number = static_cast<uint32_t>(style >> 32);
    const bool flag = (style & 0xFF) != 0;
    switch (number) {
    case 0:
        cmdline_parse_prefixed(argc, argv, table, result, false, '/');
        break;
    case 1: {
        const parse_input in{argc, argv, table, flag, '-', "--"};
        run_two_passes(in, walk_dashes, result);
        break;
    }
    case 2:
        cmdline_parse_prefixed(argc, argv, table, result, flag, '-');
        break;
    default:
        break;  // unknown style: an empty result
    }
    return result;
}
