// Drives a running vorpelk.exe from outside, through window messages and real keystrokes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One started vorpelk.exe and its dialog window.
struct Program {
    PROCESS_INFORMATION process = {};
    HWND dialog = nullptr;
    DWORD dialog_thread = 0;
};

// The full path of the vorpelk.exe under test: the one the build names (VORPELK_EXE), or the
// one set last.
const char *program_path();
void set_program_path(const std::string &path);

// Starts vorpelk.exe with the complete command line given (program name included) and waits
// for its dialog; false when the dialog does not appear.
bool start_program(Program &program, const std::string &command_line);
// Starts vorpelk.exe with the arguments after a quoted program name.
bool start_program_with(Program &program, const std::string &arguments);
// Waits for the process to end; returns its exit code, or -2 when it does not end in time.
long wait_for_exit(Program &program, DWORD milliseconds = 20000);
// Ends the process if it still runs and releases its handles.
void stop_program(Program &program);

// Field texts, through WM_SETTEXT and WM_GETTEXT (bytes in the ANSI code page).
void set_field(const Program &program, int id, const std::string &text);
std::string field(const Program &program, int id);
// Presses a button and returns once its command has run (for commands that open no window).
void press(const Program &program, int id);
// Presses a button without waiting, for commands that open a modal window.
void press_async(const Program &program, int id);
// Returns once the dialog's thread has handled everything sent to it so far.
void settle(const Program &program);

// A top-level window of the program other than the dialog, of class #32770, with the caption;
// waits up to the given time. nullptr when none appears.
HWND wait_for_box(const Program &program, const char *caption, DWORD milliseconds = 20000);
// Waits until window disappears; false when it stays.
bool wait_gone(HWND window, DWORD milliseconds = 20000);
// The caption of a top-level window and the text of one of its items.
std::string window_caption(HWND window);
std::string item_text(HWND window, int id);

// A message box shown by the program: its caption and text; dismissed with OK when read.
struct MessageBoxSeen {
    bool shown = false;
    std::string caption;
    std::string text;
};
MessageBoxSeen read_and_dismiss_message(const Program &program);
// True when no message box of the program is open.
bool no_message_box(const Program &program);

// Keyboard: brings the dialog to the front, focuses a control, types keys through SendInput.
void focus_control(const Program &program, int id);
int focused_id(const Program &program);
void press_key(WORD virtual_key, bool with_shift = false);
void press_key_combination(WORD modifier, WORD virtual_key);

// Waits until condition holds, polling; false when it never does in the time given.
template <typename Condition> bool eventually(Condition condition, DWORD milliseconds = 20000) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(20);
    }
}

// A file's bytes; false when it cannot be read.
bool read_file(const std::string &path, std::string &bytes);
bool file_exists(const std::string &path);
// A fresh, empty folder for one test's files, below the temporary folder.
std::string fresh_folder(const char *name);
