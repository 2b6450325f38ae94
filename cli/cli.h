// The command line front end: the same core commands as the dialog, run on an in-memory form.
#pragma once

#include <iosfwd>

// Runs vorpelk-cli with its arguments (argv[0] the program name), reading standard input from in
// when the verb needs it; returns the exit status: 0 done, 1 the core showed a message, 2 a usage
// error, unusable input or not enough memory.
int run_cli(int argc, const char *const *argv, std::istream &in, std::ostream &out,
            std::ostream &err);
