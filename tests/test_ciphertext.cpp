// Tests of the ciphertext text: what the writer prints, what the reader accepts, and that the
// reader reads what the writer wrote.
#include "engine/ciphertext.h"
#include "engine/memory.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class CiphertextText : public LeakCheckedTest {};

std::string formatted(const NumberArray &numbers, int radix) {
    char *text = format_ciphertext(numbers, radix);
    EXPECT_NE(text, nullptr);
    if (!text)
        return std::string();
    std::string copy = text;
    text_free(text);
    return copy;
}

std::vector<std::string> parsed(const std::string &text, int radix) {
    NumberArray numbers = parse_ciphertext(text.c_str(), radix);
    EXPECT_TRUE(numbers.obtained());
    return digits_of(numbers);
}

TEST_F(CiphertextText, WriterPrintsEveryNumberWithItsUnderscore) {
    struct Case {
        std::vector<std::string> numbers; // decimal
        int radix;
        const char *text;
    };
    const Case cases[] = {
        {{"10", "14"}, 10, "10_14_"}, {{}, 10, ""},
        {{"0", "0"}, 10, "0_0_"},     {{"255", "0", "4096", "171"}, 16, "ff_0_1000_ab_"},
        {{"35", "36"}, 36, "z_10_"},  {{"5"}, 2, "101_"},
        {{"-5", "7"}, 10, "-5_7_"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatted(array_of(c.numbers), c.radix), c.text) << c.text;
}

// The size estimate may count one digit too many for a number; the text must still run on
// without a gap and end right after the last underscore.
TEST_F(CiphertextText, WriterLeavesNoGapWhereTheSizeIsOverstated) {
    int overstated = 0;
    for (int radix = 2; radix <= 36; ++radix) {
        std::vector<std::string> numbers = {"0"};
        mpz_t power, x;
        mpz_init_set_ui(power, 1);
        mpz_init(x);
        for (int k = 1; k <= 40; ++k) {
            mpz_mul_ui(power, power, radix);
            for (long step : {-1l, 0l, 1l}) {
                mpz_add_ui(x, power, 1);
                mpz_sub_ui(x, x, 1 - step);
                numbers.push_back(digits_of(x));
                overstated += mpz_sizeinbase(x, radix) > digits_of(x, radix).size();
            }
        }
        mpz_clears(power, x, nullptr);
        NumberArray array = array_of(numbers);
        std::string expected;
        for (size_t i = 0; i < array.size(); ++i)
            expected += digits_of(array[i], radix) + "_";
        char *text = format_ciphertext(array, radix);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), expected) << "radix " << radix;
        text_free(text);
    }
    ASSERT_GT(overstated, 0) << "no case has an overstated size";
}

TEST_F(CiphertextText, ReaderTakesOneNumberPerUnderscore) {
    struct Case {
        const char *text;
        int radix;
        std::vector<std::string> numbers; // decimal
    };
    const Case cases[] = {
        {"10_14_", 10, {"10", "14"}},
        {"10_14", 10, {"10"}}, // after the last underscore nothing counts
        {"10__14_", 10, {"10", "0", "14"}},
        {"_10_", 10, {"0", "10"}},
        {"", 10, {}},
        {"1014", 10, {}},
        {"___", 10, {"0", "0", "0"}},
        {"10_14_7_", 10, {"10", "14", "7"}}, // an odd count
        {"10_14_Rest ohne Strich", 10, {"10", "14"}},
        // White space inside a token is ignored wherever it stands.
        {"1\r\n0_1 4_", 10, {"10", "14"}},
        {" \t12\n_\r\n34\r\n_", 10, {"12", "34"}},
        {"1 2_", 10, {"12"}},
        // A sign only right before the first digit; anything else invalid gives 0.
        {"-5_", 10, {"-5"}},
        {" -5 _", 10, {"-5"}},
        {"- 5_", 10, {"0"}},
        {"+5_", 10, {"0"}},
        {"5-_", 10, {"0"}},
        {" _", 10, {"0"}},
        {"12x_7_", 10, {"0", "7"}},
        {"102_", 2, {"0"}},
        {"ff_FF_aB_10_", 16, {"255", "255", "171", "16"}},
        {"g_", 16, {"0"}},
        {"zZ_", 36, {"1295"}},
        {"12345678901234567890123456789012345678901234567890_",
         10,
         {"12345678901234567890123456789012345678901234567890"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.text, c.radix), c.numbers) << '"' << c.text << "\", radix " << c.radix;
}

// The text as shown, re-wrapped by another program, reads back as the numbers written.
TEST_F(CiphertextText, ReaderReadsWhatTheWriterWrote) {
    std::mt19937 random(5);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 5);
    mpz_t x;
    mpz_init(x);
    for (int radix = 2; radix <= 36; ++radix) {
        std::vector<std::string> numbers;
        for (int i = 0; i < 25; ++i) {
            mpz_urandomb(x, state, 1 + random() % 260);
            numbers.push_back(digits_of(x));
        }
        std::string text = formatted(array_of(numbers), radix);
        EXPECT_EQ(parsed(text, radix), numbers) << "radix " << radix;
        std::string wrapped;
        for (char c : text) {
            wrapped += c;
            if (random() % 7 == 0)
                wrapped += random() % 2 ? "\r\n" : " ";
        }
        EXPECT_EQ(parsed(wrapped, radix), numbers) << "radix " << radix << ", re-wrapped";
    }
    mpz_clear(x);
    gmp_randclear(state);
}

TEST_F(CiphertextText, RadixOutsideTwoToThirtySixGivesNothing) {
    NumberArray numbers = array_of({"10", "14"});
    for (int radix : {-16, 0, 1, 37, 62}) {
        EXPECT_EQ(format_ciphertext(numbers, radix), nullptr) << radix;
        EXPECT_FALSE(parse_ciphertext("10_14_", radix).obtained()) << radix;
    }
}

TEST_F(CiphertextText, EveryFailedAllocationIsReported) {
    NumberArray numbers = array_of({"10", "14", "0", "123456789012345678901234567890"});
    expect_every_allocation_failure_reported([&] {
        char *text = format_ciphertext(numbers, 16);
        bool obtained = text != nullptr;
        text_free(text);
        return obtained;
    });
    for (const char *text : {"10_14_7_", "no underscore", ""}) {
        SCOPED_TRACE(text);
        expect_every_allocation_failure_reported(
            [&] { return parse_ciphertext(text, 10).obtained(); });
    }
}

} // namespace
