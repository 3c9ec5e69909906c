// Command-line parser of the trelvo command.
//
// Given the argument vector, a table of options and a style, the parser
// builds a result record holding the options found (in command-line order,
// each with its argument), the positional operands and, when the command line
// is wrong, an error text. It never prints and never ends the process.
#pragma once

#include <cstdint>

// One entry of an option table. A table is an array ended by an entry whose
// value is 0.
struct cmdline_option {
    int32_t value;          // the short option's character, or any other nonzero number
    int32_t argument_kind;  // CMDLINE_NO_ARGUMENT, CMDLINE_REQUIRED or CMDLINE_OPTIONAL
    const char* long_name;  // long name, or nullptr for an option without one
};

enum : int32_t {
    CMDLINE_NO_ARGUMENT = 0,
    CMDLINE_REQUIRED = 1,
    CMDLINE_OPTIONAL = 2,
};

// The style number sits in the upper 32 bits, a flag in the lowest byte.
//   style 0: '/' followed by a long name; no short options; the flag is ignored
//   style 1: "--" followed by a long name, '-' followed by one letter or a
//            cluster of letters; flag: "--" alone ends the options
//   style 2: '-' followed by a long name; no short options;
//            flag: "-" alone ends the options
using cmdline_style = uint64_t;

constexpr cmdline_style cmdline_make_style(uint32_t number, bool end_flag) {
    return (static_cast<uint64_t>(number) << 32) | (end_flag ? 1u : 0u);
}

// One option found on the command line.
struct cmdline_given_option {
    int32_t value;          // the table entry's value
    const char* name;       // the table entry's long name (points into the table)
    char* argument;         // copy of the argument owned by the result, or nullptr
};

// Result of a parse, owned by the caller until cmdline_free.
struct cmdline_result {
    cmdline_given_option* options;  // option_count entries, then one zeroed entry
    int32_t option_count;
    char** positionals;             // positional_count copies, then a null
    int32_t positional_count;
    const char* error;              // nullptr, a formatted message owned by the result,
                                    // or cmdline_out_of_memory
};

// The fixed error text stored when an allocation fails. It has no line end
// and is never released.
extern const char cmdline_out_of_memory[];

// Parses arguments 1 to argc - 1 (argument 0, the program name, is skipped)
// against the table. Returns a new result, or nullptr when the result record
// itself cannot be allocated. Any error is reported in the result's error
// field; a style number other than 0, 1 and 2 gives an empty result.
cmdline_result* cmdline_parse(int32_t argc, char** argv, const cmdline_option* table,
                              cmdline_style style);

// Styles 0 and 2: long options only, introduced by the prefix character.
// Fills the given result (which must be zeroed).
void cmdline_parse_prefixed(int32_t argc, char** argv, const cmdline_option* table,
                            cmdline_result* result, bool end_flag, char prefix);

// Stores a newly allocated formatted text in *error, or the fixed
// out-of-memory text when the format is that text, the length cannot be
// measured or the allocation fails. A previous owned text is released.
void cmdline_format_error(const char** error, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Releases a result and everything it owns. Accepts nullptr.
void cmdline_free(cmdline_result* result);
