// Tests of the application core: radix, number fields, dispatch, dialog end, new key pair.
#include "app/form.h"
#include "app/memory_form.h"
#include "app/messages.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Core : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        app.radix = 10;
        app_init(app);
    }
    void TearDown() override {
        if (!form.dialog_ended)
            app_close(app, form);
        LeakCheckedTest::TearDown();
    }
    std::string text_of(const mpz_t x) {
        char *s = mpz_get_str(nullptr, app.radix, x);
        std::string text = s;
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(s, text.size() + 1);
        return text;
    }
    AppState app;
    MemoryForm form;
};

TEST(Radix, FromTheCommandLine) {
    struct Case {
        const char *tail;
        int radix;
    };
    const Case cases[] = {
        {"16", 16},
        {"16x", 16},
        {"", 10},
        {"1", 10},
        {"0", 10},
        {"37", 10},
        {"36", 36},
        {"2", 2},
        {"abc", 10},
        {"40", 10},
        {"  8", 8},
        {"\t\n+16", 16},
        {"-16", 10},
        {"- 16", 10},
        {"16 24", 16},
        {"0016", 16},
        {"4294967312", 10},
        {"2147483664", 10},
        {"-4294967280", 10}, // would wrap to 16
        {"99999999999999999999999999999916", 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(radix_from_command_line(c.tail), c.radix) << '"' << c.tail << '"';
    EXPECT_EQ(radix_from_command_line(nullptr), 10);
}

TEST_F(Core, NumberTextRules) {
    struct Case {
        int radix;
        const char *text;
        const char *value; // in the radix, or nullptr when the text is invalid
    };
    const Case cases[] = {
        {10, "1234", "1234"},     {10, "12 34", "1234"}, {10, "1234\r\n", "1234"},
        {10, "  \t1234", "1234"}, {10, "-5", "-5"},      {10, "- 5", nullptr},
        {10, "+5", nullptr},      {10, "", nullptr},     {10, "   ", nullptr},
        {10, "12a", nullptr},     {10, "1_2", nullptr},  {16, "FF", "ff"},
        {16, "fF 0a", "ff0a"},    {16, "g", nullptr},    {2, "1012", nullptr},
        {2, "101", "101"},        {36, "Zz", "zz"},      {10, "0x10", nullptr},
        {10, "1\v2\f3", "123"},
    };
    for (const Case &c : cases) {
        app.radix = c.radix;
        mpz_set_ui(app.enc_alpha, 77);
        form.set_field(IDC_ALPHA, c.text);
        field_to_number(app, form, IDC_ALPHA, app.enc_alpha);
        std::string expected = c.value ? c.value : text_of(app.enc_alpha);
        if (!c.value)
            EXPECT_EQ(mpz_cmp_ui(app.enc_alpha, 77), 0)
                << "invalid text keeps the number: " << c.text;
        else
            EXPECT_EQ(text_of(app.enc_alpha), expected) << c.text;
    }
}

TEST_F(Core, FieldReadsStopAfterTheLongestKeyText) {
    form.set_field(IDC_P, std::string(200, '7') + "999");
    field_to_number(app, form, IDC_P, app.enc_p);
    EXPECT_EQ(text_of(app.enc_p), std::string(200, '7'));
}

TEST_F(Core, NumbersArePrintedInLowerCaseInTheRadix) {
    struct Case {
        int radix;
        long value;
        const char *text;
    };
    const Case cases[] = {
        {16, 255, "ff"}, {36, 35, "z"}, {2, 5, "101"}, {10, 0, "0"}, {16, -255, "-ff"}};
    for (const Case &c : cases) {
        app.radix = c.radix;
        mpz_set_si(app.enc_p, c.value);
        ASSERT_TRUE(number_to_field(app, form, IDC_P, app.enc_p));
        EXPECT_EQ(form.field(IDC_P), c.text);
    }
}

TEST_F(Core, DispatchIgnoresUnknownIdentifiersAndTheHighBits) {
    form.set_field(IDC_BITS, "19");
    // Identifiers that are no command change nothing.
    for (uintptr_t id : {0u, 1u, 3u, 99u, 105u, 200u, 206u, 0xFFFFu})
        on_command(app, form, id);
    EXPECT_TRUE(form.events.empty());
    // The notification code in the high 16 bits is ignored: this is command 102.
    on_command(app, form, (uintptr_t{0x0300} << 16) | IDC_NEW_KEYPAIR);
    EXPECT_EQ(form.messages(), std::vector<std::string>{MSG_BIT_LENGTH});
    // 0x10002 is command 2, the close request.
    on_command(app, form, 0x10002u);
    EXPECT_TRUE(form.dialog_ended);
}

TEST_F(Core, CloseClearsTheNumbersOnceAndEndsWithZero) {
    freeze_clock(1766369000);
    form.set_field(IDC_BITS, "40");
    on_command(app, form, IDC_NEW_KEYPAIR);
    long gmp_with_key = gmp_live_blocks();
    on_command(app, form, IDC_CLOSE);
    EXPECT_TRUE(form.dialog_ended);
    EXPECT_EQ(form.dialog_result, 0);
    // The five numbers, all non-zero after a key pair, each held one block.
    EXPECT_EQ(gmp_live_blocks(), gmp_with_key - 5);
    ASSERT_EQ(form.events.back().kind, FormEvent::END_DIALOG);
}

TEST_F(Core, BitLengthOutsideTheBoundsChangesNothing) {
    for (const char *bits : {"19", "201", "", "abc", "0", "-20", "4294967316", "20x"}) {
        MemoryForm bounded;
        bounded.set_field(IDC_BITS, bits);
        bounded.set_field(IDC_P, "keep");
        cmd_new_keypair(app, bounded);
        ASSERT_EQ(bounded.events.size(), 1u) << bits;
        EXPECT_EQ(bounded.events[0].kind, FormEvent::MESSAGE);
        EXPECT_EQ(bounded.events[0].text, "20 <= Bitl\xe4nge <= 200");
        EXPECT_EQ(bounded.field(IDC_P), "keep");
        EXPECT_EQ(bounded.field(IDC_BITS), bits);
        EXPECT_EQ(mpz_sgn(app.enc_p), 0);
        EXPECT_EQ(mpz_sgn(app.dec_a), 0);
    }
}

TEST_F(Core, NewKeyPairFillsTheFieldsInOrderAndTheState) {
    freeze_clock(1766369000);
    for (int radix : {10, 16}) {
        app.radix = radix;
        form.events.clear();
        form.set_field(IDC_BITS, "20");
        form.set_field(IDC_PLAINTEXT, "Klartext");
        form.set_field(IDC_CIPHERTEXT, "1_2_");
        on_command(app, form, IDC_NEW_KEYPAIR);
        ASSERT_EQ(form.events.size(), 4u);
        const int order[] = {IDC_P, IDC_ALPHA, IDC_A, IDC_BETA};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(form.events[i].kind, FormEvent::WRITE_TEXT);
            EXPECT_EQ(form.events[i].id, order[i]);
        }
        EXPECT_EQ(form.field(IDC_P), text_of(app.enc_p));
        EXPECT_EQ(form.field(IDC_ALPHA), text_of(app.enc_alpha));
        EXPECT_EQ(form.field(IDC_A), text_of(app.dec_a));
        EXPECT_EQ(form.field(IDC_BETA), text_of(app.enc_beta));
        EXPECT_EQ(mpz_cmp(app.enc_p, app.dec_p), 0);
        EXPECT_EQ(mpz_sizeinbase(app.enc_p, 2), 20u);
        EXPECT_EQ(form.field(IDC_BITS), "20");
        EXPECT_EQ(form.field(IDC_PLAINTEXT), "Klartext");
        EXPECT_EQ(form.field(IDC_CIPHERTEXT), "1_2_");
        for (char c : form.field(IDC_P) + form.field(IDC_BETA))
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << "digits are lower-case";
    }
}

TEST_F(Core, KeyFieldsAreNotWrittenWhenTheirTextCannotBeObtained) {
    freeze_clock(1766369000);
    form.set_field(IDC_BITS, "20");
    // The third text (the a field) fails: p and alpha are written, a and beta are not.
    memory_fail_at(3);
    on_command(app, form, IDC_NEW_KEYPAIR);
    ASSERT_EQ(form.events.size(), 2u);
    EXPECT_EQ(form.events[1].id, IDC_ALPHA);
    EXPECT_EQ(form.field(IDC_A), "");
}

} // namespace
