// The application core's view of the dialog: the abstract Form, the state behind it, and the
// core operations that every front end drives.
#pragma once

#include "app/ids.h"

#include <gmp.h>

#include <cstddef>
#include <cstdint>

// Most characters read from a key field; also the longest path the save dialog may return.
constexpr size_t MAX_FIELD_CHARS = 200;
constexpr unsigned MIN_KEY_BITS = 20;
constexpr unsigned MAX_KEY_BITS = 200;
constexpr int DEFAULT_RADIX = 10;

// A file opened by Form::create_file; nullptr means none.
using FormFile = void *;

// The dialog as the core sees it. Field and command identifiers are those of app/ids.h. Texts are
// zero-terminated Windows-1252 bytes.
class Form {
  public:
    virtual ~Form() = default;

    // Returns the number of characters in the field's text.
    virtual size_t text_length(int id) = 0;
    // Returns a new zero-filled text (text_alloc) of max_chars + 1 bytes holding the field's text
    // cut after max_chars characters; the caller releases it with text_free. nullptr when the
    // memory cannot be obtained.
    virtual char *read_text(int id, size_t max_chars) = 0;
    // Replaces the field's text.
    virtual void write_text(int id, const char *text) = 0;
    // Returns the field's text read as an unsigned decimal number, 0 when it is not one.
    virtual unsigned read_uint(int id) = 0;
    // Shows value in decimal in the field.
    virtual void write_uint(int id, unsigned value) = 0;
    // Shows the modal information box captioned with the program's name; returns when dismissed.
    virtual void show_message(const char *text) = 0;
    // Runs the save-file dialog; on success fills path (MAX_FIELD_CHARS + 1 bytes) with the full
    // path and returns true, false when the user cancels or the dialog fails.
    virtual bool ask_save_path(char *path, const char *initial_name, const char *filter_description,
                               const char *filter_pattern, const char *default_extension) = 0;
    // Creates the file for writing, or empties an existing one; nullptr when it cannot.
    virtual FormFile create_file(const char *path) = 0;
    // Writes the bytes without testing the result, then closes the file.
    virtual void write_and_close(FormFile file, const char *bytes, size_t length) = 0;
    // Closes the dialog; result becomes the program's exit code.
    virtual void end_dialog(int result) = 0;
};

class NumberArray;

// Receives what the decrypt command decrypted before it releases it: the ciphertext's numbers,
// the blocks of its pairs and the p they were decrypted with (as read, sign included).
using DecryptedSink = void (*)(void *context, const NumberArray &numbers, const NumberArray &blocks,
                               mpz_srcptr p);

// The state that outlives a single command. radix is set at process start; the five numbers
// live from app_init to app_close. decrypted (nullptr after app_init) lets a front end say more
// about a ciphertext than the dialog does without decrypting it again.
struct AppState {
    int radix;
    mpz_t enc_p;
    mpz_t enc_alpha;
    mpz_t enc_beta;
    mpz_t dec_p;
    mpz_t dec_a;
    DecryptedSink decrypted;
    void *decrypted_context;
};

// Returns the radix (2 to 36) for the command-line text after the program name; 10 for a value
// outside 2 to 36 or outside the range of a 32-bit int.
int radix_from_command_line(const char *tail);

// Initialises the five numbers of app to 0 and decrypted to nullptr; called when the dialog
// starts.
void app_init(AppState &app);

// Dispatches a command identifier; only its low 16 bits count, unknown identifiers are ignored.
void on_command(AppState &app, Form &form, uintptr_t id);

// Clears the five numbers and ends the dialog with 0; called once, when the dialog ends.
void app_close(AppState &app, Form &form);

// Parses at most MAX_FIELD_CHARS characters of field id into x (initialised) in the radix; an
// invalid text leaves x as it was, unreported. Returns false (x unchanged) only when the text
// cannot be read for want of memory.
bool field_to_number(const AppState &app, Form &form, int id, mpz_t x);

// Shows x in the radix, lower-case, in field id. Returns false (field untouched) when the
// memory for the text cannot be obtained.
bool number_to_field(const AppState &app, Form &form, int id, const mpz_t x);

// The commands. Each reads its fields, shows at most one message, writes its results and
// releases every temporary before it returns.
void cmd_new_keypair(AppState &app, Form &form);     // 102
void cmd_encrypt(AppState &app, Form &form);         // 100
void cmd_decrypt(AppState &app, Form &form);         // 101
void cmd_save_public_key(AppState &app, Form &form); // 103
void cmd_save_ciphertext(AppState &app, Form &form); // 104
