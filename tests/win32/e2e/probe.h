// What the probe library reports from inside vorpelk.exe, through a named shared memory block.
#pragma once

#include <windows.h>

#define PROBE_MEMORY_NAME "vorpelk-e2e-probe"
#define PROBE_MESSAGE_NAME "vorpelk-e2e-probe-icons"

struct ProbeReport {
    LONG done;
    // The dialog's icons as WM_GETICON answers inside the program, and the icon "Vorpelk" of
    // the program's module as LoadIcon gives it (a shared handle, the same on every load).
    UINT_PTR small_icon;
    UINT_PTR big_icon;
    UINT_PTR program_icon;
};
