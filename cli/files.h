// File routines of the trelvo command: opening inputs and outputs, the
// failures that end the process, closing outputs and removing inputs.
// Every routine that reports a failure prints its message on standard error
// and ends the process with status 1.
#pragma once

#include <cstdio>

// Makes sure descriptors 0, 1 and 2 are open, before the program opens
// anything: a closed one is opened on /dev/null (or, without it, on one end
// of a pipe) in the access mode its stream does not use, standard input for
// writing, standard output and error for reading. No file the program opens
// can then take one of those numbers and receive messages or statistics,
// while a run that does read or write the closed stream still fails as if
// it were closed. A descriptor that cannot be opened either way stays closed.
void open_standard_descriptors();

// The named file opened for binary reading, or standard input for nullptr.
// A directory or a file that cannot be opened ends the process.
FILE* open_input(const char* name);

// The named file created for binary writing, or standard output for nullptr.
// The file is created exclusively, never through a link, and owner-only
// until close_output gives it the input's permission bits. With force an
// existing file or link of that name is removed first (a link's target is
// never written); an existing device or pipe is written as it stands. A
// directory, an existing name while force is off, a file that is the input
// itself (however named) and a file that cannot be created end the process.
// Until close_output, SIGINT, SIGTERM and SIGHUP remove the file and end the
// process with status 1. input is the stream the output will be made from,
// or nullptr.
FILE* open_output(const char* name, bool force, FILE* input);

// "Read error: ..." with the current error number's text; does not return.
[[noreturn]] void read_failure();

// "Write error: ..." with the current error number's text; does not return.
[[noreturn]] void write_failure();

// "Error: Corrupt file"; does not return.
[[noreturn]] void corrupt_input();

// Closes an input stream, standard input included; its result is of no use.
void close_input(FILE* stream);

// Flushes an output stream, gives a file made by open_output its final
// permission bits and closes it unless it is standard output. Nothing for
// nullptr. A failing flush or close ends the process.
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
