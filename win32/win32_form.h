// The dialog of the application core, as a Win32 dialog window.
#pragma once

#include "app/form.h"

#include <windows.h>

// The Form over a live dialog window: every operation is the matching dialog-item call.
class Win32Form : public Form {
  public:
    HWND dialog = nullptr;
    // Set once end_dialog has run: the dialog's numbers are released and no command may run.
    bool ended = false;

    size_t text_length(int id) override;
    char *read_text(int id, size_t max_chars) override;
    void write_text(int id, const char *text) override;
    unsigned read_uint(int id) override;
    void write_uint(int id, unsigned value) override;
    void show_message(const char *text) override;
    bool ask_save_path(char *path, const char *initial_name, const char *filter_description,
                       const char *filter_pattern, const char *default_extension) override;
    FormFile create_file(const char *path) override;
    void write_and_close(FormFile file, const char *bytes, size_t length) override;
    void end_dialog(int result) override;
};
