// The program's one dialog: its procedure and the process entry that runs it.
#pragma once

#include <windows.h>

// Feeds dialog start, commands and the system Close to the application core; FALSE for all.
INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the dialog for the full process command line; returns the exit code: 0 when the dialog
// ends, -1 when it cannot be created.
int run_program(HINSTANCE instance, const char *command_line);
