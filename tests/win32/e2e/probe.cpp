// A hook library that the end-to-end tests load into vorpelk.exe to read the dialog's icons.
#include "tests/win32/e2e/probe.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK
    probe_hook(int code, WPARAM wparam, LPARAM lparam) {
    static UINT probe_message = RegisterWindowMessageA(PROBE_MESSAGE_NAME);
    const CWPSTRUCT *call = reinterpret_cast<const CWPSTRUCT *>(lparam);
    if (code == HC_ACTION && call->message == probe_message) {
        HANDLE memory = OpenFileMappingA(FILE_MAP_WRITE, FALSE, PROBE_MEMORY_NAME);
        if (memory) {
            ProbeReport *report = static_cast<ProbeReport *>(
                MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, sizeof(ProbeReport)));
            if (report) {
                report->small_icon =
                    static_cast<UINT_PTR>(SendMessageA(call->hwnd, WM_GETICON, ICON_SMALL, 0));
                report->big_icon =
                    static_cast<UINT_PTR>(SendMessageA(call->hwnd, WM_GETICON, ICON_BIG, 0));
                report->program_icon =
                    reinterpret_cast<UINT_PTR>(LoadIconA(GetModuleHandleA(nullptr), "Vorpelk"));
                InterlockedExchange(&report->done, 1);
                UnmapViewOfFile(report);
            }
            CloseHandle(memory);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
