// The save commands: the public key file and the ciphertext file, each written from the field
// texts exactly as the fields hold them.
#include "app/form.h"
#include "engine/memory.h"

#include <cstring>

namespace {

// Both files are assembled whole before the file is created, so that a failure can never leave
// an existing file emptied with nothing written.
void write_file(Form &form, const char *path, const char *bytes, size_t length) {
    FormFile file = form.create_file(path);
    if (file)
        form.write_and_close(file, bytes, length);
}

} // namespace

void cmd_save_public_key(AppState &, Form &form) {
    char path[MAX_FIELD_CHARS + 1] = {0};
    if (!form.ask_save_path(path, "public_key", "Public-Key (*.txt)", "*.txt", "pk"))
        return;

    static const char *const LABELS[3] = {"p     = ", "alpha = ", "beta  = "};
    static const int FIELDS[3] = {IDC_P, IDC_ALPHA, IDC_BETA};
    char *values[3] = {nullptr, nullptr, nullptr};
    bool complete = true;
    for (int i = 0; i < 3 && complete; ++i) {
        values[i] = form.read_text(FIELDS[i], MAX_FIELD_CHARS);
        complete = values[i] != nullptr;
    }
    // Three labels, three values of at most MAX_FIELD_CHARS, two line breaks.
    char *content = complete ? text_alloc(3 * 8 + 3 * MAX_FIELD_CHARS + 2 * 2 + 1) : nullptr;
    if (content) {
        size_t length = 0;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                memcpy(content + length, "\r\n", 2);
                length += 2;
            }
            size_t label = strlen(LABELS[i]);
            memcpy(content + length, LABELS[i], label);
            length += label;
            size_t value = strlen(values[i]);
            memcpy(content + length, values[i], value);
            length += value;
        }
        write_file(form, path, content, length);
    }
    text_free(content);
    for (char *value : values)
        text_free(value);
}

void cmd_save_ciphertext(AppState &, Form &form) {
    char path[MAX_FIELD_CHARS + 1] = {0};
    if (!form.ask_save_path(path, "geheim", "Geheimtext (*.txt)", "*.txt", "txt"))
        return;
    size_t length = form.text_length(IDC_CIPHERTEXT);
    // read_text returns length + 1 zero-filled bytes: the text and its terminating zero.
    char *text = form.read_text(IDC_CIPHERTEXT, length);
    if (!text)
        return;
    write_file(form, path, text, length + 1);
    text_free(text);
}
