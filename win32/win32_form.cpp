// The Win32 Form: dialog-item text and number access, message box, save-file dialog and files.
#include "win32/win32_form.h"

#include "app/messages.h"
#include "engine/memory.h"

#include <commdlg.h>

#include <climits>
#include <cstddef>
#include <cstring>

// The save dialog gets the structure without its later extension members (those after
// lpTemplateName), as the first 32-bit releases of the common dialogs defined it.
constexpr DWORD SAVE_REQUEST_SIZE = 76;
static_assert(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR) == SAVE_REQUEST_SIZE,
              "a 32-bit OPENFILENAMEA without its extension members");
constexpr DWORD SAVE_FLAGS =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
static_assert(SAVE_FLAGS == 0x80806, "save dialog flags");

size_t Win32Form::text_length(int id) {
    return static_cast<size_t>(SendDlgItemMessageA(dialog, id, WM_GETTEXTLENGTH, 0, 0));
}

char *Win32Form::read_text(int id, size_t max_chars) {
    // GetDlgItemTextA counts in int; no edit control holds more than that.
    if (max_chars >= INT_MAX)
        max_chars = INT_MAX - 1;
    char *text = text_alloc(max_chars + 1);
    if (text)
        GetDlgItemTextA(dialog, id, text, static_cast<int>(max_chars + 1));
    return text;
}

void Win32Form::write_text(int id, const char *text) {
    SetDlgItemTextA(dialog, id, text);
}

unsigned Win32Form::read_uint(int id) {
    return GetDlgItemInt(dialog, id, nullptr, FALSE);
}

void Win32Form::write_uint(int id, unsigned value) {
    SetDlgItemInt(dialog, id, value, FALSE);
}

void Win32Form::show_message(const char *text) {
    MessageBoxA(dialog, text, PROGRAM_NAME, MB_ICONINFORMATION);
}

bool Win32Form::ask_save_path(char *path, const char *initial_name, const char *filter_description,
                              const char *filter_pattern, const char *default_extension) {
    // The filter is description and pattern, each ended by a zero, and one more zero.
    size_t description_length = strlen(filter_description);
    size_t pattern_length = strlen(filter_pattern);
    char *filter = text_alloc(description_length + pattern_length + 3);
    if (!filter)
        return false;
    memcpy(filter, filter_description, description_length);
    memcpy(filter + description_length + 1, filter_pattern, pattern_length);

    char file[MAX_FIELD_CHARS + 1] = {};
    strncpy(file, initial_name, MAX_FIELD_CHARS);

    OPENFILENAMEA request;
    memset(&request, 0, sizeof request);
    request.lStructSize = SAVE_REQUEST_SIZE;
    request.hwndOwner = dialog;
    request.lpstrFilter = filter;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.Flags = SAVE_FLAGS;
    request.lpstrDefExt = default_extension;
    BOOL chosen = GetSaveFileNameA(&request);
    text_free(filter);
    if (!chosen)
        return false;
    // The dialog fails rather than return a longer path than nMaxFile holds.
    memcpy(path, file, sizeof file);
    return true;
}

FormFile Win32Form::create_file(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void Win32Form::write_and_close(FormFile file, const char *bytes, size_t length) {
    DWORD written = 0;
    WriteFile(static_cast<HANDLE>(file), bytes, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(static_cast<HANDLE>(file));
}

void Win32Form::end_dialog(int result) {
    ended = true;
    EndDialog(dialog, result);
}
