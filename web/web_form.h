// The dialog of the application core as the page holds it: field texts kept in the module while
// a command runs, and what the command wrote, showed and saved, for the page to take over after.
#pragma once

#include "app/form.h"

#include <string>

constexpr int WEB_FIRST_FIELD = IDC_PLAINTEXT;
constexpr int WEB_FIELD_COUNT = IDC_BITS - IDC_PLAINTEXT + 1;

// True when id names one of the seven fields.
inline bool web_is_field(int id) {
    return id >= WEB_FIRST_FIELD && id < WEB_FIRST_FIELD + WEB_FIELD_COUNT;
}

// The Form of the page. A command cannot wait for the page while it runs, so everything it does
// to the page is kept here: the fields it wrote, its message and its file, and the page shows
// them once the command has returned. That is the dialog's order too, since a command's message
// is always its last act. Texts are Windows-1252 bytes with CR LF line breaks.
class WebForm : public Form {
  public:
    std::string fields[WEB_FIELD_COUNT];
    bool written[WEB_FIELD_COUNT] = {};
    bool has_message = false;
    std::string message;
    // The save dialog's place: the file is offered to the page for download under this name.
    bool has_file = false;
    std::string file_name;
    std::string file_bytes;
    bool ended = false;

    // Forgets what the last command wrote, showed and saved.
    void clear_results();

    size_t text_length(int id) override;
    char *read_text(int id, size_t max_chars) override;
    void write_text(int id, const char *text) override;
    unsigned read_uint(int id) override;
    void write_uint(int id, unsigned value) override;
    void show_message(const char *text) override;
    // Chooses initial_name with default_extension appended, as the save dialog proposes it.
    bool ask_save_path(char *path, const char *initial_name, const char *filter_description,
                       const char *filter_pattern, const char *default_extension) override;
    FormFile create_file(const char *path) override;
    void write_and_close(FormFile file, const char *bytes, size_t length) override;
    void end_dialog(int result) override;

  private:
    // The one file a command may have open; create_file hands out its address.
    std::string open_name_;
    bool open_ = false;
};
