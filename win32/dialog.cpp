// The dialog procedure and the state it keeps for the process: instance, core state and form.
#include "win32/dialog.h"

#include "app/form.h"
#include "app/messages.h"
#include "win32/command_line.h"
#include "win32/win32_form.h"

namespace {

HINSTANCE program_instance;
AppState app;
Win32Form form;

} // namespace

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        form.dialog = dialog;
        form.ended = false;
        HICON icon = LoadIconA(program_instance, PROGRAM_NAME);
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        // An edit control takes only some 30,000 typed or pasted characters unless told
        // otherwise, and a longer ciphertext pasted back would be cut without a word.
        SendDlgItemMessageA(dialog, IDC_PLAINTEXT, EM_SETLIMITTEXT, 0, 0);
        SendDlgItemMessageA(dialog, IDC_CIPHERTEXT, EM_SETLIMITTEXT, 0, 0);
        app_init(app);
        break;
    }
    case WM_COMMAND:
        // Once the numbers are released no command may run, not even a late Cancel.
        if (!form.ended)
            on_command(app, form, LOWORD(wparam));
        break;
    case WM_SYSCOMMAND:
        // The whole low word: only the plain Close request, as the window menu sends it. The
        // default handling still runs and posts Cancel, which arrives after the dialog ended.
        if (LOWORD(wparam) == SC_CLOSE && !form.ended)
            app_close(app, form);
        break;
    default:
        break;
    }
    return FALSE;
}

int run_program(HINSTANCE instance, const char *command_line) {
    program_instance = instance;
    app.radix = radix_from_command_line(command_line_tail(command_line));
    return static_cast<int>(DialogBoxParamA(instance, PROGRAM_NAME, nullptr, dialog_proc, 0));
}
