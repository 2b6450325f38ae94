// Process entry of vorpelk.exe.
#include "win32/dialog.h"

// The runtime's own split of the command line differs from the program's (quotes, control
// characters), so the tail is taken from the full command line instead.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return run_program(instance, GetCommandLineA());
}
