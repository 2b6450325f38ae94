// The command line front end: the same core commands as the dialog, run on an in-memory form.
#pragma once

#include <iosfwd>

// Runs vorpelk-cli with its arguments (argv[0] the program name), reading standard input from in
// when the verb needs it; returns the exit status: 0 done, 1 the core showed a message or a
// search found nothing, 2 a usage error, unusable input, not enough memory or output that could
// not be written (out flushed and failed, whatever the verb did), 130 a search interrupted by
// Ctrl-C.
int run_cli(int argc, const char *const *argv, std::istream &in, std::ostream &out,
            std::ostream &err);

// Whether standard error is a terminal: the long verbs show their progress bar only there. main
// sets it before run_cli; false by default.
extern bool error_is_terminal;

// The errno of standard output's first failed write, for the message that run_cli gives when out
// failed; main's stream sets it; 0 when no write failed or the stream cannot tell why.
extern int output_error;
