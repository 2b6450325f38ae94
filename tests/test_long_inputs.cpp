// Tests of the commands on very long field texts: megabytes of plaintext and ciphertext, a key
// field far past the characters that are read, and a ciphertext with a zero byte inside.
#include "app/form.h"
#include "app/memory_form.h"
#include "app/messages.h"
#include "engine/blocks.h"
#include "engine/memory.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"
#include "tests/support/session_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pinned 20-bit key of the fixture's second.
const char P20[] = "559319";
const char A20[] = "492229";

class LongInputs : public SessionTest {
  protected:
    // The events of one command, which must show no message.
    void run_quietly(int command) {
        form.events.clear();
        on_command(app, form, command);
        EXPECT_TRUE(form.messages().empty()) << form.messages().front();
    }
};

// Bytes 1 to 255 in an order that repeats only every 255 bytes, with a line break now and then.
std::string long_text(size_t length) {
    std::string text(length, '\0');
    unsigned value = 1;
    for (size_t i = 0; i < length; ++i) {
        value = value * 7 % 256;
        text[i] = i % 97 == 95 ? '\r' : i % 97 == 96 ? '\n' : static_cast<char>(value | 1);
    }
    return text;
}

TEST_F(LongInputs, EightMegabytesOfPlaintextGoThereAndBack) {
    make_key(64);
    const std::string text = long_text(8u << 20);
    form.set_field(IDC_PLAINTEXT, text);
    run_quietly(IDC_ENCRYPT);
    const std::string ciphertext = form.field(IDC_CIPHERTEXT);
    // 63-bit blocks, two numbers each.
    EXPECT_EQ(count_of(ciphertext, '_'), 2 * ((8 * text.size() + 62) / 63));

    form.set_field(IDC_PLAINTEXT, "");
    run_quietly(IDC_DECRYPT);
    EXPECT_TRUE(form.field(IDC_PLAINTEXT) == text) << "the text came back changed";
}

// A ciphertext whose every exponent was 0: the pairs are (1, block), and c1 = 1 decrypts with
// any a. Its plaintext is known without any encryption.
TEST_F(LongInputs, AMillionNumbersDecrypt) {
    // 500000 blocks of 19 bits hold exactly 1187500 bytes.
    const std::string text = long_text(1187500);
    NumberArray blocks = text_to_blocks(text.data(), text.size(), 19);
    ASSERT_EQ(blocks.size(), 500000u);
    std::string ciphertext;
    ciphertext.reserve(blocks.size() * 10);
    for (size_t j = 0; j < blocks.size(); ++j)
        ciphertext += "1_" + std::to_string(mpz_get_ui(blocks[j])) + "_";
    blocks.release();

    form.set_field(IDC_P, P20);
    form.set_field(IDC_A, A20);
    form.set_field(IDC_CIPHERTEXT, ciphertext);
    run_quietly(IDC_DECRYPT);
    EXPECT_TRUE(form.field(IDC_PLAINTEXT) == text) << "the million numbers decrypted wrong";
}

TEST_F(LongInputs, AMegabyteOfUnderscoresIsAMillionZeros) {
    // Every pair is (0, 0), which decrypts to the block 0: the plaintext is empty.
    form.set_field(IDC_P, P20);
    form.set_field(IDC_A, A20);
    form.set_field(IDC_CIPHERTEXT, std::string(1u << 20, '_'));
    form.set_field(IDC_PLAINTEXT, "old");
    run_quietly(IDC_DECRYPT);
    ASSERT_EQ(form.events.size(), 2u);
    EXPECT_EQ(form.events[1].kind, FormEvent::WRITE_TEXT);
    EXPECT_EQ(form.field(IDC_PLAINTEXT), "");
}

// Only the first 200 characters of a key field count, whatever follows them.
TEST_F(LongInputs, KeyFieldsOfTenThousandCharacters) {
    make_key(200);
    const std::string p = form.field(IDC_P);
    const std::string a = form.field(IDC_A);
    ASSERT_LT(p.size(), MAX_FIELD_CHARS);
    const size_t long_field = 10000;

    // The key followed by blanks up to 10,000 characters is the key.
    form.set_field(IDC_P, p + std::string(long_field - p.size(), ' '));
    form.set_field(IDC_A, a + std::string(long_field - a.size(), '\n'));
    form.set_field(IDC_PLAINTEXT, "Lange Felder");
    run_quietly(IDC_ENCRYPT);
    form.set_field(IDC_PLAINTEXT, "");
    run_quietly(IDC_DECRYPT);
    EXPECT_EQ(form.field(IDC_PLAINTEXT), "Lange Felder");

    // Digits past the 200th are not read: a p of 200 digits is far too long for decryption.
    form.set_field(IDC_P, std::string(long_field, '9'));
    form.events.clear();
    on_command(app, form, IDC_DECRYPT);
    EXPECT_EQ(form.messages(), std::vector<std::string>{MSG_BIT_LENGTH});
    mpz_t expected;
    mpz_init_set_str(expected, std::string(MAX_FIELD_CHARS, '9').c_str(), 10);
    EXPECT_EQ(mpz_cmp(app.dec_p, expected), 0);
    EXPECT_EQ(form.field(IDC_BITS), std::to_string(mpz_sizeinbase(expected, 2)));

    // Nor is a wrong character past the 200th; one within them keeps the old number.
    mpz_set_ui(app.enc_alpha, 0);
    form.set_field(IDC_ALPHA, std::string(MAX_FIELD_CHARS, '7') + std::string(9800, 'x'));
    field_to_number(app, form, IDC_ALPHA, app.enc_alpha);
    mpz_set_str(expected, std::string(MAX_FIELD_CHARS, '7').c_str(), 10);
    EXPECT_EQ(mpz_cmp(app.enc_alpha, expected), 0);
    form.set_field(IDC_ALPHA, std::string(199, '7') + std::string(9801, 'x'));
    field_to_number(app, form, IDC_ALPHA, app.enc_alpha);
    EXPECT_EQ(mpz_cmp(app.enc_alpha, expected), 0);
    mpz_clear(expected);
}

// A field's text ends at a zero byte: the numbers after it are not read.
TEST_F(LongInputs, AZeroByteEndsTheCiphertext) {
    make_key(64);
    form.set_field(IDC_PLAINTEXT, "Vorher");
    run_quietly(IDC_ENCRYPT);
    const std::string before = form.field(IDC_CIPHERTEXT);
    form.set_field(IDC_PLAINTEXT, "Nachher, viel weiter");
    run_quietly(IDC_ENCRYPT);
    const std::string after = form.field(IDC_CIPHERTEXT);

    for (const std::string &joined : {before + std::string(1, '\0') + after,
                                      before + std::string(1, '\0') + std::string(1 << 20, '_')}) {
        form.set_field(IDC_CIPHERTEXT, joined);
        run_quietly(IDC_DECRYPT);
        EXPECT_EQ(form.field(IDC_PLAINTEXT), "Vorher");
    }
}

} // namespace
