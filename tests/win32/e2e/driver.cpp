// Helpers of the end-to-end tests: start, find, type into, press and read the real dialog.
#include "tests/win32/e2e/driver.h"

#include <cstdio>
#include <cstring>

namespace {

// The built program unless a driver names another one.
#ifdef VORPELK_EXE
std::string program = VORPELK_EXE;
#else
std::string program;
#endif

} // namespace

const char *program_path() {
    return program.c_str();
}

void set_program_path(const std::string &path) {
    program = path;
}

namespace {

struct Search {
    DWORD process_id;
    HWND exclude;
    const char *caption;
    HWND found;
};

BOOL CALLBACK find_window(HWND window, LPARAM data) {
    Search *search = reinterpret_cast<Search *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process_id || window == search->exclude || !IsWindowVisible(window))
        return TRUE;
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32770") != 0 || window_caption(window) != search->caption)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND find_top_level(DWORD process_id, HWND exclude, const char *caption) {
    Search search = {process_id, exclude, caption, nullptr};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

bool start_program(Program &program, const std::string &command_line) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    if (!CreateProcessA(program_path(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &program.process))
        return false;
    WaitForInputIdle(program.process.hProcess, 20000);
    bool found = eventually([&] {
        program.dialog = find_top_level(program.process.dwProcessId, nullptr, "Vorpelk");
        return program.dialog != nullptr;
    });
    if (found)
        program.dialog_thread = GetWindowThreadProcessId(program.dialog, nullptr);
    return found;
}

bool start_program_with(Program &program, const std::string &arguments) {
    return start_program(program, std::string("\"") + program_path() + "\" " + arguments);
}

long wait_for_exit(Program &program, DWORD milliseconds) {
    if (!program.process.hProcess)
        return -2;
    if (WaitForSingleObject(program.process.hProcess, milliseconds) != WAIT_OBJECT_0)
        return -2;
    DWORD code = 0;
    GetExitCodeProcess(program.process.hProcess, &code);
    return static_cast<long>(code);
}

void stop_program(Program &program) {
    if (program.process.hProcess) {
        if (WaitForSingleObject(program.process.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(program.process.hProcess, 99);
            WaitForSingleObject(program.process.hProcess, 20000);
        }
        CloseHandle(program.process.hProcess);
        CloseHandle(program.process.hThread);
    }
    program = Program();
}

void set_field(const Program &program, int id, const std::string &text) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(program.dialog, id), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 60000, &result);
}

std::string field(const Program &program, int id) {
    HWND item = GetDlgItem(program.dialog, id);
    DWORD_PTR length = 0;
    SendMessageTimeoutA(item, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 60000, &length);
    std::vector<char> text(length + 1);
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, 60000, &copied);
    return std::string(text.data(), copied);
}

void press(const Program &program, int id) {
    DWORD_PTR result = 0;
    // Key generation at 200 bits may take a while under emulation.
    SendMessageTimeoutA(GetDlgItem(program.dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, 300000,
                        &result);
    settle(program);
}

void press_async(const Program &program, int id) {
    PostMessageA(GetDlgItem(program.dialog, id), BM_CLICK, 0, 0);
}

void settle(const Program &program) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program.dialog, WM_NULL, 0, 0, SMTO_NORMAL, 300000, &result);
}

HWND wait_for_box(const Program &program, const char *caption, DWORD milliseconds) {
    HWND box = nullptr;
    eventually(
        [&] {
            box = find_top_level(program.process.dwProcessId, program.dialog, caption);
            return box != nullptr;
        },
        milliseconds);
    return box;
}

bool wait_gone(HWND window, DWORD milliseconds) {
    return eventually([&] { return !IsWindow(window) || !IsWindowVisible(window); }, milliseconds);
}

std::string window_caption(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string item_text(HWND window, int id) {
    HWND item = GetDlgItem(window, id);
    char text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(item, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        20000, &copied);
    return std::string(text, copied);
}

MessageBoxSeen read_and_dismiss_message(const Program &program) {
    MessageBoxSeen seen;
    HWND box = wait_for_box(program, "Vorpelk");
    if (!box)
        return seen;
    seen.shown = true;
    seen.caption = window_caption(box);
    // The box's text is its static item 0xFFFF; its OK button is item 1.
    seen.text = item_text(box, 0xFFFF);
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    wait_gone(box);
    settle(program);
    return seen;
}

bool no_message_box(const Program &program) {
    return find_top_level(program.process.dwProcessId, program.dialog, "Vorpelk") == nullptr;
}

void focus_control(const Program &program, int id) {
    SetForegroundWindow(program.dialog);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program.dialog, WM_NEXTDLGCTL,
                        reinterpret_cast<WPARAM>(GetDlgItem(program.dialog, id)), TRUE, SMTO_NORMAL,
                        20000, &result);
    eventually([&] { return focused_id(program) == id; }, 5000);
}

int focused_id(const Program &program) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(program.dialog_thread, &info) || !info.hwndFocus)
        return 0;
    return GetDlgCtrlID(info.hwndFocus);
}

namespace {

void send_key(WORD virtual_key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtual_key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

} // namespace

void press_key(WORD virtual_key, bool with_shift) {
    if (with_shift)
        send_key(VK_SHIFT, false);
    send_key(virtual_key, false);
    send_key(virtual_key, true);
    if (with_shift)
        send_key(VK_SHIFT, true);
}

void press_key_combination(WORD modifier, WORD virtual_key) {
    send_key(modifier, false);
    send_key(virtual_key, false);
    send_key(virtual_key, true);
    send_key(modifier, true);
}

bool read_file(const std::string &path, std::string &bytes) {
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    fclose(file);
    return true;
}

bool file_exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string fresh_folder(const char *name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "vorpelk-e2e-" + name;
    // Empty it from an earlier run: one level of files is all the tests leave there.
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + entry.cFileName).c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}
