// Tests of the encrypt, decrypt and save commands on the recording in-memory form.
#include "app/form.h"
#include "app/memory_form.h"
#include "app/messages.h"
#include "engine/memory.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"
#include "tests/support/session_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

class Commands : public SessionTest {
  protected:
    std::string text_of(mpz_srcptr x) { return text_of(x, app.radix); }
    static std::string text_of(mpz_srcptr x, int radix) {
        std::string text(mpz_sizeinbase(x, radix) + 2, '\0');
        mpz_get_str(&text[0], radix, x);
        return text.c_str();
    }
    void expect_events(const std::vector<FormEvent> &expected) {
        ASSERT_EQ(form.events.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(form.events[i].kind, expected[i].kind) << "event " << i;
            EXPECT_EQ(form.events[i].id, expected[i].id) << "event " << i;
            EXPECT_EQ(form.events[i].text, expected[i].text) << "event " << i;
        }
    }
};

FormEvent message(const char *text) {
    return {FormEvent::MESSAGE, 0, text, 0};
}
FormEvent wrote(int id, const std::string &text) {
    return {FormEvent::WRITE_TEXT, id, text, 0};
}
FormEvent wrote_uint(int id, unsigned value) {
    return {FormEvent::WRITE_UINT, id, std::to_string(value), value};
}

TEST_F(Commands, EncryptStopsAtTheFirstEmptyFieldKeepingWhatItParsed) {
    struct Case {
        const char *alpha, *beta, *p, *plaintext;
        std::vector<FormEvent> events;
        long alpha_after, beta_after, p_after;
    };
    const Case cases[] = {
        {"", "", "", "", {message(MSG_ENTER_ALPHA)}, 0, 0, 0},
        {"5", "", "23", "x", {message(MSG_ENTER_BETA)}, 5, 0, 0},
        {"5", "8", "", "x", {message(MSG_ENTER_P)}, 5, 8, 0},
        {"5", "8", "23", "", {wrote_uint(IDC_BITS, 5), message(MSG_ENTER_PLAINTEXT)}, 5, 8, 23},
        // An unparsable p right after start stays 0: one bit, no block, the ciphertext emptied.
        {"5", "8", "zz", "x", {wrote_uint(IDC_BITS, 1), wrote(IDC_CIPHERTEXT, "")}, 5, 8, 0},
        {"5", "8", "1", "x", {wrote_uint(IDC_BITS, 1), wrote(IDC_CIPHERTEXT, "")}, 5, 8, 1},
        {"5", "8", "-1", "x", {wrote_uint(IDC_BITS, 1), wrote(IDC_CIPHERTEXT, "")}, 5, 8, -1},
        // Unparsable alpha and beta keep their values without a message.
        {"five", "8!", "23", "", {wrote_uint(IDC_BITS, 5), message(MSG_ENTER_PLAINTEXT)}, 0, 0, 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << "/" << c.beta << "/" << c.p);
        mpz_set_ui(app.enc_alpha, 0);
        mpz_set_ui(app.enc_beta, 0);
        mpz_set_ui(app.enc_p, 0);
        form.events.clear();
        form.fields.clear();
        form.set_field(IDC_ALPHA, c.alpha);
        form.set_field(IDC_BETA, c.beta);
        form.set_field(IDC_P, c.p);
        form.set_field(IDC_PLAINTEXT, c.plaintext);
        form.set_field(IDC_CIPHERTEXT, "old");
        on_command(app, form, IDC_ENCRYPT);
        expect_events(c.events);
        EXPECT_EQ(mpz_cmp_si(app.enc_alpha, c.alpha_after), 0);
        EXPECT_EQ(mpz_cmp_si(app.enc_beta, c.beta_after), 0);
        EXPECT_EQ(mpz_cmp_si(app.enc_p, c.p_after), 0);
        EXPECT_EQ(mpz_sgn(app.dec_p), 0) << "encryption never touches the decryption side";
        EXPECT_EQ(form.field(IDC_PLAINTEXT), c.plaintext);
    }
}

TEST_F(Commands, EncryptWritesTwoNumbersPerBlock) {
    make_key(20);
    form.set_field(IDC_PLAINTEXT, "abc"); // 24 bits in 19-bit blocks: 2 blocks, 4 numbers
    on_command(app, form, IDC_ENCRYPT);
    ASSERT_EQ(form.events.size(), 2u);
    EXPECT_EQ(form.events[0].kind, FormEvent::WRITE_UINT);
    EXPECT_EQ(form.events[0].value, 20u);
    EXPECT_EQ(form.events[1].id, IDC_CIPHERTEXT);
    std::string ciphertext = form.field(IDC_CIPHERTEXT);
    EXPECT_EQ(count_of(ciphertext, '_'), 4u);
    EXPECT_EQ(ciphertext.back(), '_');
    EXPECT_EQ(ciphertext.find_first_not_of("0123456789_"), std::string::npos);
    EXPECT_EQ(form.field(IDC_PLAINTEXT), "abc");
    EXPECT_EQ(form.field(IDC_BITS), "20");
}

TEST_F(Commands, EncryptingInOneSecondGivesOneCiphertext) {
    make_key(64);
    form.set_field(IDC_PLAINTEXT, "Gleiche Sekunde, gleicher Geheimtext.");
    on_command(app, form, IDC_ENCRYPT);
    std::string first = form.field(IDC_CIPHERTEXT);
    on_command(app, form, IDC_ENCRYPT);
    EXPECT_EQ(form.field(IDC_CIPHERTEXT), first);
    freeze_clock(SECOND + 1);
    on_command(app, form, IDC_ENCRYPT);
    EXPECT_NE(form.field(IDC_CIPHERTEXT), first);
}

TEST_F(Commands, EncryptThenDecryptGivesTheTextBackInEveryRadix) {
    const std::string text = "Gr\xfc\xdf"
                             "e aus K\xf6ln!\r\n\r\nZweite Zeile: \xe4\xf6\xfc \x80 \x84"
                             "Zitat\x93\r\n";
    for (int radix : {2, 10, 16, 36}) {
        for (unsigned bits : {20u, 33u, 200u}) {
            SCOPED_TRACE(testing::Message() << "radix " << radix << ", " << bits << " bits");
            app.radix = radix;
            make_key(bits);
            form.set_field(IDC_PLAINTEXT, text);
            on_command(app, form, IDC_ENCRYPT);
            form.set_field(IDC_PLAINTEXT, "");
            on_command(app, form, IDC_DECRYPT);
            EXPECT_TRUE(form.messages().empty());
            EXPECT_EQ(form.field(IDC_PLAINTEXT), text);
        }
    }
}

TEST_F(Commands, SmallAndNegativeModuliEncryptWithoutHanging) {
    // Block widths 1 to 7, and negative p acting as |p|: every command returns, with two numbers
    // per block, each below |p|.
    struct Case {
        const char *p;
        unsigned bits;
    };
    const Case cases[] = {{"2", 2},  {"3", 2},  {"5", 3},   {"7", 3},  {"11", 4}, {"23", 5},
                          {"47", 6}, {"83", 7}, {"-23", 5}, {"-2", 2}, {"167", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        form.events.clear();
        form.set_field(IDC_ALPHA, "2");
        form.set_field(IDC_BETA, "3");
        form.set_field(IDC_P, c.p);
        form.set_field(IDC_PLAINTEXT, "Hi");
        on_command(app, form, IDC_ENCRYPT);
        EXPECT_EQ(form.field(IDC_BITS), std::to_string(c.bits));
        std::string ciphertext = form.field(IDC_CIPHERTEXT);
        size_t blocks = (16 + c.bits - 2) / (c.bits - 1);
        EXPECT_EQ(count_of(ciphertext, '_'), 2 * blocks);
        long modulus = std::labs(std::stol(c.p));
        for (size_t start = 0, end; (end = ciphertext.find('_', start)) != std::string::npos;
             start = end + 1)
            EXPECT_LT(std::stol(ciphertext.substr(start, end - start)), modulus);
    }
}

TEST_F(Commands, DecryptStopsAtTheFirstProblemKeepingWhatItParsed) {
    struct Case {
        const char *p, *a, *ciphertext;
        std::vector<FormEvent> events;
        long p_after, a_after;
    };
    const Case cases[] = {
        {"", "", "", {message(MSG_ENTER_P)}, 0, 0},
        {"1000003", "", "1_2_", {message(MSG_ENTER_A)}, 1000003, 0},
        {"524309", "7", "", {wrote_uint(IDC_BITS, 20), message(MSG_ENTER_CIPHERTEXT)}, 524309, 7},
        // The bit length is shown before it is refused.
        {"262147", "7", "1_2_", {wrote_uint(IDC_BITS, 19), message(MSG_BIT_LENGTH)}, 262147, 7},
        {"oops", "7", "1_2_", {wrote_uint(IDC_BITS, 1), message(MSG_BIT_LENGTH)}, 0, 7},
        // No underscore, or a single number: no pair, the plaintext emptied.
        {"524309", "7", "12345", {wrote_uint(IDC_BITS, 20), wrote(IDC_PLAINTEXT, "")}, 524309, 7},
        {"524309", "7", "12345_", {wrote_uint(IDC_BITS, 20), wrote(IDC_PLAINTEXT, "")}, 524309, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << "/" << c.a << "/" << c.ciphertext);
        mpz_set_ui(app.dec_p, 0);
        mpz_set_ui(app.dec_a, 0);
        form.events.clear();
        form.fields.clear();
        form.set_field(IDC_P, c.p);
        form.set_field(IDC_A, c.a);
        form.set_field(IDC_CIPHERTEXT, c.ciphertext);
        form.set_field(IDC_PLAINTEXT, "old");
        on_command(app, form, IDC_DECRYPT);
        expect_events(c.events);
        EXPECT_EQ(mpz_cmp_si(app.dec_p, c.p_after), 0);
        EXPECT_EQ(mpz_cmp_si(app.dec_a, c.a_after), 0);
        EXPECT_EQ(mpz_sgn(app.enc_p), 0) << "decryption never touches the encryption side";
        EXPECT_EQ(form.field(IDC_CIPHERTEXT), c.ciphertext);
    }
}

TEST_F(Commands, DecryptReadsPairsOnlyAndIgnoresLayout) {
    make_key(40);
    form.set_field(IDC_PLAINTEXT, "Rundreise");
    on_command(app, form, IDC_ENCRYPT);
    std::string ciphertext = form.field(IDC_CIPHERTEXT);

    // Re-wrapped by another program: line breaks and blanks inside and between the numbers.
    std::string wrapped;
    for (size_t i = 0; i < ciphertext.size(); ++i) {
        wrapped += ciphertext[i];
        if (i % 7 == 3)
            wrapped += i % 2 ? "\r\n" : " ";
    }
    // Three numbers: the third is read but belongs to no pair; the first pair decrypts alone.
    std::string first_pair =
        ciphertext.substr(0, ciphertext.find('_', ciphertext.find('_') + 1) + 1);
    struct Case {
        std::string ciphertext;
        size_t plaintext_bytes_at_least;
    };
    const Case cases[] = {{wrapped, 9}, {first_pair + "123_", 4}, {ciphertext + "trailing", 9}};
    for (const Case &c : cases) {
        form.set_field(IDC_PLAINTEXT, "");
        form.set_field(IDC_CIPHERTEXT, c.ciphertext);
        on_command(app, form, IDC_DECRYPT);
        EXPECT_TRUE(form.messages().empty());
        std::string plaintext = form.field(IDC_PLAINTEXT);
        EXPECT_GE(plaintext.size(), c.plaintext_bytes_at_least);
        EXPECT_EQ(std::string("Rundreise").compare(0, plaintext.size(), plaintext), 0) << plaintext;
    }
}

TEST_F(Commands, DecryptWithAnotherKeyShowsWhateverComesOut) {
    make_key(40);
    form.set_field(IDC_PLAINTEXT, "Geheimnis");
    on_command(app, form, IDC_ENCRYPT);
    form.set_field(IDC_A, "12345");
    form.events.clear();
    on_command(app, form, IDC_DECRYPT);
    ASSERT_EQ(form.events.size(), 2u);
    EXPECT_EQ(form.events[1].id, IDC_PLAINTEXT);
    EXPECT_NE(form.field(IDC_PLAINTEXT), "Geheimnis");
}

// Every engine call and text read of a command fails in turn: the command ends, shows nothing,
// writes no field it had not written yet, and leaks nothing (the fixture checks the leaks).
TEST_F(Commands, MemoryFailureEndsTheCommandQuietly) {
    make_key(40);
    form.set_field(IDC_PLAINTEXT, "Speicher");
    on_command(app, form, IDC_ENCRYPT);
    const std::string ciphertext = form.field(IDC_CIPHERTEXT);

    for (int command : {IDC_ENCRYPT, IDC_DECRYPT}) {
        unsigned long before = memory_request_count();
        form.events.clear();
        on_command(app, form, command);
        unsigned long requests = memory_request_count() - before;
        ASSERT_GT(requests, 4u) << "reads, engine arrays and texts";
        const int result_field = command == IDC_ENCRYPT ? IDC_CIPHERTEXT : IDC_PLAINTEXT;
        for (unsigned long k = 1; k <= requests; ++k) {
            SCOPED_TRACE(testing::Message() << "command " << command << ", request " << k);
            form.events.clear();
            form.set_field(result_field, "unchanged");
            memory_fail_at(k);
            on_command(app, form, command);
            memory_fail_at(0);
            EXPECT_TRUE(form.messages().empty());
            EXPECT_EQ(form.field(result_field), "unchanged");
            for (const FormEvent &e : form.events)
                EXPECT_EQ(e.kind, FormEvent::WRITE_UINT) << "only the bit length may be shown";
            // The key in the state is still the key.
            EXPECT_EQ(text_of(app.enc_p), form.field(IDC_P));
            EXPECT_EQ(text_of(app.dec_a), form.field(IDC_A));
            form.set_field(result_field, command == IDC_ENCRYPT ? ciphertext : "Speicher");
        }
    }
}

// The whole sweep: for every command, the 1st, 2nd, ... allocation fails in turn, up to the
// number of allocations a run without failure makes. Each time the command ends before its
// result, with nothing shown, its events a beginning of those of the full run, no other field
// touched, no file emptied, every buffer and GMP block given back, and the state stopped at a
// point the rules pass through, never going back as later allocations fail.
TEST_F(Commands, EveryAllocationOfEveryCommandFailsInTurn) {
    make_key(40);
    // The state holds the 40-bit key; the fields hold other numbers, so that each parse shows.
    std::vector<std::string> key(5);
    mpz_ptr numbers[5] = {app.enc_p, app.enc_alpha, app.enc_beta, app.dec_p, app.dec_a};
    for (int i = 0; i < 5; ++i)
        key[i] = text_of(numbers[i]);
    const std::map<int, std::string> fields = {{IDC_ALPHA, "5"},
                                               {IDC_BETA, "8"},
                                               {IDC_P, "1000003"},
                                               {IDC_A, "6"},
                                               {IDC_PLAINTEXT, "Speicher knapp"},
                                               {IDC_CIPHERTEXT, "10_14_99_3_"},
                                               {IDC_BITS, "24"}};
    form.save_cancels = false;
    form.save_path = "old";
    auto reset = [&] {
        for (int i = 0; i < 5; ++i)
            mpz_set_str(numbers[i], key[i].c_str(), 10);
        form.fields = fields;
        form.files = {{"old", "precious"}};
        form.events.clear();
    };
    auto state = [&] {
        std::string all;
        for (mpz_ptr x : numbers)
            all += text_of(x) + "/";
        return all;
    };
    // The states a command passes through, in order (p, alpha, beta, p, a as in numbers).
    auto states = [&](std::vector<std::vector<std::string>> steps) {
        std::vector<std::string> all;
        for (const std::vector<std::string> &numbers_now : steps) {
            std::string s;
            for (const std::string &x : numbers_now)
                s += x + "/";
            all.push_back(s);
        }
        return all;
    };
    const std::string &p = key[0], &alpha = key[1], &beta = key[2], &a = key[4];
    struct Case {
        int command;
        std::vector<std::string> states; // empty: only the state of the full run
    };
    const Case cases[] = {
        {IDC_NEW_KEYPAIR, {}},
        {IDC_ENCRYPT, states({{p, alpha, beta, p, a},
                              {p, "5", beta, p, a},
                              {p, "5", "8", p, a},
                              {"1000003", "5", "8", p, a}})},
        {IDC_DECRYPT, states({{p, alpha, beta, p, a},
                              {p, alpha, beta, "1000003", a},
                              {p, alpha, beta, "1000003", "6"}})},
        {IDC_SAVE_PUBLIC_KEY, states({{p, alpha, beta, p, a}})},
        {IDC_SAVE_CIPHERTEXT, states({{p, alpha, beta, p, a}})},
    };
    for (const Case &c : cases) {
        reset();
        unsigned long before = memory_request_count();
        on_command(app, form, c.command);
        const unsigned long requests = memory_request_count() - before;
        const std::vector<FormEvent> full = form.events;
        const std::string full_state = state();
        ASSERT_GT(requests, 0u) << "command " << c.command;
        const std::vector<std::string> &allowed =
            c.states.empty() ? std::vector<std::string>{full_state} : c.states;
        ASSERT_EQ(allowed.back(), full_state) << "command " << c.command;

        size_t reached = 0; // the furthest state seen so far
        std::vector<bool> seen(allowed.size(), false);
        for (unsigned long k = 1; k <= requests; ++k) {
            SCOPED_TRACE(testing::Message()
                         << "command " << c.command << ", allocation " << k << " of " << requests);
            reset();
            long gmp_blocks = gmp_live_blocks();
            long buffers = memory_live_blocks();
            memory_fail_at(k);
            on_command(app, form, c.command);
            memory_fail_at(0);

            EXPECT_EQ(memory_live_blocks(), buffers);
            EXPECT_EQ(gmp_live_blocks(), gmp_blocks);
            EXPECT_TRUE(form.messages().empty());
            ASSERT_LT(form.events.size(), full.size()) << "the command ran to its end";
            std::map<int, std::string> expected_fields = fields;
            for (size_t i = 0; i < form.events.size(); ++i) {
                EXPECT_EQ(form.events[i].kind, full[i].kind) << "event " << i;
                EXPECT_EQ(form.events[i].id, full[i].id) << "event " << i;
                EXPECT_EQ(form.events[i].text, full[i].text) << "event " << i;
                if (full[i].kind == FormEvent::WRITE_TEXT || full[i].kind == FormEvent::WRITE_UINT)
                    expected_fields[full[i].id] = full[i].text;
            }
            EXPECT_EQ(form.fields, expected_fields);
            EXPECT_EQ(form.files, (std::map<std::string, std::string>{{"old", "precious"}}));

            size_t at = std::find(allowed.begin(), allowed.end(), state()) - allowed.begin();
            ASSERT_LT(at, allowed.size()) << "a state the rules never pass through: " << state();
            EXPECT_GE(at, reached) << "a later failure left less parsed";
            reached = at;
            seen[at] = true;
            // The bit length is shown only once every key field is read.
            if (!form.events.empty() && form.events[0].kind == FormEvent::WRITE_UINT) {
                EXPECT_EQ(at, allowed.size() - 1);
            }
        }
        for (size_t i = 0; i < allowed.size(); ++i)
            EXPECT_TRUE(seen[i]) << "command " << c.command << ": no failure stops at state " << i;
    }
}

// A full round of the dialog, then both saves: the private exponent is in neither file, in any
// radix, while the public key and the ciphertext are.
TEST_F(Commands, ThePrivateExponentReachesNoFile) {
    for (int radix : {10, 16, 36}) {
        SCOPED_TRACE(radix);
        app.radix = radix;
        make_key(200);
        form.set_field(IDC_PLAINTEXT, "Nur der \xf6"
                                      "ffentliche Schl\xfcssel geht hinaus.");
        on_command(app, form, IDC_ENCRYPT);
        form.set_field(IDC_PLAINTEXT, "");
        on_command(app, form, IDC_DECRYPT);
        ASSERT_EQ(form.field(IDC_PLAINTEXT), "Nur der \xf6"
                                             "ffentliche Schl\xfcssel geht hinaus.");
        form.save_cancels = false;
        form.save_path = "public_key.pk";
        on_command(app, form, IDC_SAVE_PUBLIC_KEY);
        form.save_path = "geheim.txt";
        on_command(app, form, IDC_SAVE_CIPHERTEXT);
        ASSERT_EQ(form.files.size(), 2u);
        EXPECT_NE(form.files["public_key.pk"].find(form.field(IDC_BETA)), std::string::npos);
        EXPECT_EQ(form.files["geheim.txt"], form.field(IDC_CIPHERTEXT) + std::string(1, '\0'));
        for (int shown : {2, 10, 16, 36}) {
            std::string digits = text_of(app.dec_a, shown);
            for (const auto &file : form.files) {
                EXPECT_EQ(file.second.find(digits), std::string::npos)
                    << file.first << " holds a in radix " << shown;
            }
        }
        form.files.clear();
    }
}

// The random source is reseeded from the clock second by key generation and by every
// encryption. Encrypting in the second the key was made therefore draws the key's own numbers:
// here the first block's exponent is alpha, which is public, and the second block's is a, so its
// c1 is beta. Anyone holding only the public key reads the first block.
TEST_F(Commands, EncryptingInTheKeysSecondReusesTheKeysDraws) {
    make_key(20); // p 559319, alpha 109142, beta 332745 at this second
    form.set_field(IDC_PLAINTEXT, "Hallo\r\n");
    on_command(app, form, IDC_ENCRYPT);
    const std::string ciphertext = form.field(IDC_CIPHERTEXT);
    ASSERT_EQ(ciphertext, "353489_471012_332745_311460_209575_479436_");

    mpz_t c1, c2, m;
    mpz_init_set_str(c1, "353489", 10);
    mpz_init_set_str(c2, "471012", 10);
    mpz_init(m);
    mpz_powm(m, app.enc_alpha, app.enc_alpha, app.enc_p);
    EXPECT_EQ(mpz_cmp(m, c1), 0) << "block 0 was encrypted with k = alpha";
    EXPECT_EQ(text_of(app.enc_beta), "332745") << "block 1 was encrypted with k = a";
    // m = c2 / beta^alpha: the block of "Ha" and the top three bits of "l".
    mpz_powm(m, app.enc_beta, app.enc_alpha, app.enc_p);
    mpz_invert(m, m, app.enc_p);
    mpz_mul(m, m, c2);
    mpz_mod(m, m, app.enc_p);
    EXPECT_EQ(mpz_get_ui(m), ('H' << 11) | ('a' << 3) | ('l' >> 5));
    mpz_clears(c1, c2, m, nullptr);
}

TEST_F(Commands, SavePublicKeyWritesThreeLinesOfTheFieldsAsTheyAre) {
    struct Case {
        const char *p, *alpha, *beta;
        std::string file;
    };
    const Case cases[] = {
        {"", "", "", "p     = \r\nalpha = \r\nbeta  = "},
        {"8F3a", "1b", "C0", "p     = 8F3a\r\nalpha = 1b\r\nbeta  = C0"},
        {"12\r\n34", "not a number", " 7",
         "p     = 12\r\n34\r\nalpha = not a number\r\nbeta  =  7"},
    };
    form.save_cancels = false;
    form.save_path = "C:\\keys\\public_key.pk";
    form.set_field(IDC_A, "31337");
    for (const Case &c : cases) {
        form.events.clear();
        form.set_field(IDC_P, c.p);
        form.set_field(IDC_ALPHA, c.alpha);
        form.set_field(IDC_BETA, c.beta);
        on_command(app, form, IDC_SAVE_PUBLIC_KEY);
        EXPECT_EQ(form.files[form.save_path], c.file);
        ASSERT_EQ(form.events.size(), 3u);
        EXPECT_EQ(form.events[0].kind, FormEvent::ASK_SAVE_PATH);
        EXPECT_EQ(form.events[0].text, "public_key");
        EXPECT_EQ(form.events[1].kind, FormEvent::CREATE_FILE);
        EXPECT_EQ(form.events[2].kind, FormEvent::WRITE_FILE);
        EXPECT_EQ(form.files[form.save_path].find("31337"), std::string::npos);
    }
    // Each value is cut after 200 characters: 628 bytes at most.
    form.set_field(IDC_P, std::string(300, '1'));
    form.set_field(IDC_ALPHA, std::string(300, '2'));
    form.set_field(IDC_BETA, std::string(300, '3'));
    on_command(app, form, IDC_SAVE_PUBLIC_KEY);
    EXPECT_EQ(form.files[form.save_path], "p     = " + std::string(200, '1') +
                                              "\r\nalpha = " + std::string(200, '2') +
                                              "\r\nbeta  = " + std::string(200, '3'));
}

TEST_F(Commands, SavedPublicKeyOfARadix16KeyHoldsTheFieldsAsShown) {
    app.radix = 16;
    make_key(64);
    form.save_cancels = false;
    form.save_path = "/tmp/pk";
    on_command(app, form, IDC_SAVE_PUBLIC_KEY);
    EXPECT_EQ(form.files["/tmp/pk"], "p     = " + form.field(IDC_P) +
                                         "\r\nalpha = " + form.field(IDC_ALPHA) +
                                         "\r\nbeta  = " + form.field(IDC_BETA));
    EXPECT_EQ(form.files["/tmp/pk"].find_first_of("ABCDEF"), std::string::npos);
}

TEST_F(Commands, SaveCiphertextWritesTheTextAndAZeroByte) {
    form.save_cancels = false;
    form.save_path = "geheim.txt";
    for (const std::string &text :
         {std::string(""), std::string("10_14_"), std::string("handgeschrieben\r\n1_2_")}) {
        form.set_field(IDC_CIPHERTEXT, text);
        on_command(app, form, IDC_SAVE_CIPHERTEXT);
        EXPECT_EQ(form.files["geheim.txt"], text + std::string(1, '\0'));
        EXPECT_EQ(form.events.front().text, "geheim");
        form.events.clear();
    }
}

TEST_F(Commands, SavesThatCannotHappenLeaveFilesAlone) {
    form.set_field(IDC_CIPHERTEXT, "10_14_");
    form.set_field(IDC_P, "23");
    form.files["old"] = "precious";
    for (int command : {IDC_SAVE_PUBLIC_KEY, IDC_SAVE_CIPHERTEXT}) {
        // Cancel; a path longer than 200 characters (the dialog fails); a file that cannot be
        // created; a memory failure while assembling the content.
        form.save_cancels = true;
        on_command(app, form, command);
        form.save_cancels = false;
        form.save_path = std::string(201, 'x');
        on_command(app, form, command);
        form.save_path = "old";
        form.unwritable_paths = {"old"};
        on_command(app, form, command);
        form.unwritable_paths.clear();
        // How many requests a save makes, measured on a scratch file.
        form.save_path = "scratch";
        unsigned long before = memory_request_count();
        on_command(app, form, command);
        unsigned long requests = memory_request_count() - before;
        ASSERT_GT(requests, 0u);
        form.files.erase("scratch");
        form.events.clear();
        form.save_path = "old";
        for (unsigned long k = 1; k <= requests; ++k) {
            memory_fail_at(k);
            on_command(app, form, command);
            memory_fail_at(0);
        }
        EXPECT_TRUE(form.messages().empty());
        for (const FormEvent &e : form.events)
            EXPECT_NE(e.kind, FormEvent::WRITE_FILE);
        EXPECT_EQ(form.files["old"], "precious") << "command " << command;
        form.events.clear();
        form.files["old"] = "precious";
    }
}

} // namespace
