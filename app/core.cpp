// The application core: radix, number fields, command dispatch, dialog start and end, and the
// new key pair command.
#include "app/form.h"
#include "app/messages.h"
#include "engine/keygen.h"
#include "engine/memory.h"

#include <climits>

namespace {

// White space as the C library's atoi skips it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int radix_from_command_line(const char *tail) {
    const char *s = tail ? tail : "";
    while (is_space(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    // Accumulate until the value leaves the range of a 32-bit int; such a number is no radix.
    long long value = 0;
    bool too_large = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (!too_large) {
            value = value * 10 + (*s - '0');
            too_large = value > static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative)
        value = -value;
    if (too_large || value > INT_MAX || value < 2 || value > 36)
        return DEFAULT_RADIX;
    return static_cast<int>(value);
}

void app_init(AppState &app) {
    mpz_init(app.enc_p);
    mpz_init(app.enc_alpha);
    mpz_init(app.enc_beta);
    mpz_init(app.dec_p);
    mpz_init(app.dec_a);
    app.decrypted = nullptr;
    app.decrypted_context = nullptr;
}

void app_close(AppState &app, Form &form) {
    mpz_clear(app.enc_p);
    mpz_clear(app.enc_alpha);
    mpz_clear(app.enc_beta);
    mpz_clear(app.dec_p);
    mpz_clear(app.dec_a);
    form.end_dialog(0);
}

void on_command(AppState &app, Form &form, uintptr_t id) {
    switch (id & 0xFFFF) {
    case IDC_ENCRYPT:
        cmd_encrypt(app, form);
        break;
    case IDC_DECRYPT:
        cmd_decrypt(app, form);
        break;
    case IDC_NEW_KEYPAIR:
        cmd_new_keypair(app, form);
        break;
    case IDC_SAVE_PUBLIC_KEY:
        cmd_save_public_key(app, form);
        break;
    case IDC_SAVE_CIPHERTEXT:
        cmd_save_ciphertext(app, form);
        break;
    case IDC_CLOSE:
        app_close(app, form);
        break;
    default:
        break;
    }
}

bool field_to_number(const AppState &app, Form &form, int id, mpz_t x) {
    char *text = form.read_text(id, MAX_FIELD_CHARS);
    if (!text)
        return false;
    // GMP checks every digit before it stores anything, so a failed parse keeps x unchanged.
    mpz_set_str(x, text, app.radix);
    text_free(text);
    return true;
}

bool number_to_field(const AppState &app, Form &form, int id, const mpz_t x) {
    // Room for every digit, a sign and the terminator.
    char *text = text_alloc(mpz_sizeinbase(x, app.radix) + 2);
    if (!text)
        return false;
    mpz_get_str(text, app.radix, x);
    form.write_text(id, text);
    text_free(text);
    return true;
}

void cmd_new_keypair(AppState &app, Form &form) {
    unsigned bits = form.read_uint(IDC_BITS);
    if (bits < MIN_KEY_BITS || bits > MAX_KEY_BITS) {
        form.show_message(MSG_BIT_LENGTH);
        return;
    }
    generate_key_pair(app.enc_p, app.enc_alpha, app.enc_beta, app.dec_p, app.dec_a, bits);
    // Stop at the first field that cannot be written, leaving the rest untouched.
    number_to_field(app, form, IDC_P, app.enc_p) &&
        number_to_field(app, form, IDC_ALPHA, app.enc_alpha) &&
        number_to_field(app, form, IDC_A, app.dec_a) &&
        number_to_field(app, form, IDC_BETA, app.enc_beta);
}
