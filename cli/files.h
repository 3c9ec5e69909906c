// File routines of the trelvo command: opening inputs and outputs, the
// failures that end the process, closing outputs and removing inputs.
// Every routine that reports a failure prints its message on standard error
// and ends the process with status 1.
#pragma once

#include <cstdio>

// The named file opened for binary reading, or standard input for nullptr.
// A directory or a file that cannot be opened ends the process.
FILE* open_input(const char* name);

// The named file created or truncated for binary writing, or standard output
// for nullptr. A directory, an existing file while force is off, a file that
// is the input itself (however named) and a file that cannot be created end
// the process. input is the stream the output will be made from, or nullptr.
FILE* open_output(const char* name, bool force, FILE* input);

// "Read error: ..." with the current error number's text; does not return.
[[noreturn]] void read_failure();

// "Write error: ..." with the current error number's text; does not return.
[[noreturn]] void write_failure();

// "Error: Corrupt file"; does not return.
[[noreturn]] void corrupt_input();

// Closes an input stream, standard input included; its result is of no use.
void close_input(FILE* stream);

// Flushes an output stream and closes it unless it is standard output.
// Nothing for nullptr. A failing flush or close ends the process.
void close_output(FILE* stream);

// Deletes the named input unless the name is nullptr or the output went to
// standard output. A failing removal ends the process.
void remove_input(const char* name, bool output_is_stdout);

// True when the stream is a terminal.
bool is_terminal(FILE* stream);

// Switches a standard stream to untranslated binary mode. POSIX streams never
// translate line ends, so there is nothing to do here; the call marks the
// place where a platform that translates them would switch.
void set_binary_mode(FILE* stream);
