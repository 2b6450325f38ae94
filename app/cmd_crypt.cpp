// The encrypt and decrypt commands: key fields into the state, text through the engine, result
// into the other text field.
#include "app/form.h"
#include "app/messages.h"
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/ciphertext.h"
#include "engine/memory.h"

#include <cstring>

namespace {

// Parses a required key field into x; false when the field is empty (after its message) or
// cannot be read for want of memory (silently: the command ends).
bool required_number(AppState &app, Form &form, int id, mpz_t x, const char *message) {
    if (form.text_length(id) == 0) {
        form.show_message(message);
        return false;
    }
    return field_to_number(app, form, id, x);
}

// Reads the whole text of a field; nullptr when it cannot be obtained. *length is its length.
char *read_whole_text(Form &form, int id, size_t length_shown, size_t *length) {
    char *text = form.read_text(id, length_shown);
    *length = text ? strlen(text) : 0;
    return text;
}

} // namespace

void cmd_encrypt(AppState &app, Form &form) {
    if (!required_number(app, form, IDC_ALPHA, app.enc_alpha, MSG_ENTER_ALPHA) ||
        !required_number(app, form, IDC_BETA, app.enc_beta, MSG_ENTER_BETA) ||
        !required_number(app, form, IDC_P, app.enc_p, MSG_ENTER_P))
        return;
    size_t bits = mpz_sizeinbase(app.enc_p, 2);
    form.write_uint(IDC_BITS, static_cast<unsigned>(bits));

    size_t shown = form.text_length(IDC_PLAINTEXT);
    if (shown == 0) {
        form.show_message(MSG_ENTER_PLAINTEXT);
        return;
    }
    size_t length;
    char *text = read_whole_text(form, IDC_PLAINTEXT, shown, &length);
    if (!text)
        return;
    // A p of -1, 0 or 1 leaves no bit for a block: there is nothing to encrypt.
    if (bits == 1) {
        text_free(text);
        form.write_text(IDC_CIPHERTEXT, "");
        return;
    }
    NumberArray blocks = text_to_blocks(text, length, bits - 1);
    text_free(text);
    if (!blocks.obtained())
        return;
    NumberArray pairs = encrypt_blocks(blocks, app.enc_p, app.enc_alpha, app.enc_beta);
    blocks.release();
    if (!pairs.obtained())
        return;
    char *ciphertext = format_ciphertext(pairs, app.radix);
    pairs.release();
    if (!ciphertext)
        return;
    form.write_text(IDC_CIPHERTEXT, ciphertext);
    text_free(ciphertext);
}

void cmd_decrypt(AppState &app, Form &form) {
    if (!required_number(app, form, IDC_P, app.dec_p, MSG_ENTER_P) ||
        !required_number(app, form, IDC_A, app.dec_a, MSG_ENTER_A))
        return;
    size_t bits = mpz_sizeinbase(app.dec_p, 2);
    form.write_uint(IDC_BITS, static_cast<unsigned>(bits));
    if (bits < MIN_KEY_BITS || bits > MAX_KEY_BITS) {
        form.show_message(MSG_BIT_LENGTH);
        return;
    }

    size_t shown = form.text_length(IDC_CIPHERTEXT);
    if (shown == 0) {
        form.show_message(MSG_ENTER_CIPHERTEXT);
        return;
    }
    size_t length;
    char *text = read_whole_text(form, IDC_CIPHERTEXT, shown, &length);
    if (!text)
        return;
    NumberArray numbers = parse_ciphertext(text, app.radix);
    text_free(text);
    if (!numbers.obtained())
        return;
    // An odd last number belongs to no pair; it is released with the others.
    NumberArray blocks = decrypt_pairs(numbers, numbers.size() / 2, app.dec_p, app.dec_a);
    if (blocks.obtained() && app.decrypted)
        app.decrypted(app.decrypted_context, numbers, blocks, app.dec_p);
    numbers.release();
    if (!blocks.obtained())
        return;
    char *plaintext = blocks_to_text(blocks, bits - 1);
    blocks.release();
    if (!plaintext)
        return;
    // The field shows the bytes up to the first zero byte, so the filling of the last block
    // does not show.
    form.write_text(IDC_PLAINTEXT, plaintext);
    text_free(plaintext);
}
