// The command-line tail: the text of the process's command line after the program name.
#pragma once

// Returns the part of command_line after the program name, as a pointer into command_line:
// blanks and tabs before the name are skipped; a name opened by a double quote runs to the next
// double quote, which is dropped (or to the end); any other name runs to the first blank or tab;
// blanks and tabs after the name are skipped too.
const char *command_line_tail(const char *command_line);
