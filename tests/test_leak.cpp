// Tests of the square bit that every block gives away: for every exponent and every block the
// public numbers tell whether m is a square, and for the blocks only.
#include "lab/leak.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

namespace {

class Leak : public LeakCheckedTest {};

TEST_F(Leak, ThePublicNumbersTellWhetherEveryBlockIsASquare) {
    // p = 23 = 2 * 11 + 1 with the generator 5; a and k of both parities, every m from 0 to 22.
    mpz_t p, alpha, beta, c1, c2, m, t;
    mpz_init_set_ui(p, 23);
    mpz_init_set_ui(alpha, 5);
    mpz_inits(beta, c1, c2, m, t, nullptr);
    ASSERT_TRUE(leak_alpha_is_non_square(p, alpha));
    for (unsigned long a : {0ul, 1ul, 2ul, 7ul, 20ul, 21ul}) {
        mpz_powm_ui(beta, alpha, a, p);
        for (unsigned long k : {0ul, 1ul, 4ul, 9ul, 21ul}) {
            mpz_powm_ui(c1, alpha, k, p);
            for (unsigned long mv = 0; mv < 23; ++mv) {
                mpz_set_ui(m, mv);
                mpz_powm_ui(t, beta, k, p);
                mpz_mul(c2, m, t);
                mpz_mod(c2, c2, p);
                const LeakedBlock b = leak_block(p, beta, c1, c2);
                EXPECT_EQ(b.bit, leak_of_block(p, m)) << "a " << a << ", k " << k << ", m " << mv;
                EXPECT_EQ(b.beta_symbol, a % 2 ? -1 : 1);
                EXPECT_EQ(b.c1_symbol, k % 2 ? -1 : 1);
            }
        }
    }
    // The squares modulo 23: 0 aside, 1 2 3 4 6 8 9 12 13 16 18.
    const struct {
        unsigned long m;
        LeakedBit bit;
    } blocks[] = {{0, LEAK_ZERO},       {1, LEAK_SQUARE},  {2, LEAK_SQUARE},
                  {5, LEAK_NON_SQUARE}, {18, LEAK_SQUARE}, {22, LEAK_NON_SQUARE}};
    for (const auto &b : blocks) {
        mpz_set_ui(m, b.m);
        EXPECT_EQ(leak_of_block(p, m), b.bit) << b.m;
    }
    // c1 = 0 is no alpha^k: the pair is no encryption, and its bit is unknown.
    mpz_set_ui(c1, 0);
    mpz_set_ui(c2, 5);
    const LeakedBlock unknown = leak_block(p, beta, c1, c2);
    EXPECT_EQ(unknown.bit, LEAK_UNKNOWN);
    // ... which agrees with any decryption, since it says nothing to check.
    for (unsigned long mv : {0ul, 1ul, 5ul}) {
        mpz_set_ui(m, mv);
        EXPECT_TRUE(leak_agrees(p, unknown, m)) << mv;
    }
    // A square alpha shows no parity: 4 = 2^2.
    mpz_set_ui(alpha, 4);
    EXPECT_FALSE(leak_alpha_is_non_square(p, alpha));
    // Keys that let nothing leak, each named by the first check that fails.
    const struct {
        unsigned long p, alpha, beta;
        LeakKey check;
    } keys[] = {{23, 5, 10, LEAK_KEY_USABLE},
                {21, 5, 10, LEAK_KEY_P_NOT_PRIME},
                {2, 1, 1, LEAK_KEY_P_NOT_PRIME},
                {23, 4, 10, LEAK_KEY_ALPHA_NOT_GENERATOR},
                {23, 23, 10, LEAK_KEY_ALPHA_NOT_GENERATOR},
                {23, 5, 0, LEAK_KEY_BETA_OUT_OF_RANGE},
                {23, 5, 23, LEAK_KEY_BETA_OUT_OF_RANGE}};
    for (const auto &k : keys) {
        mpz_set_ui(p, k.p);
        mpz_set_ui(alpha, k.alpha);
        mpz_set_ui(beta, k.beta);
        EXPECT_EQ(leak_key_check(p, alpha, beta), k.check)
            << k.p << " " << k.alpha << " " << k.beta;
    }
    mpz_clears(p, alpha, beta, c1, c2, m, t, nullptr);
}

TEST_F(Leak, TheCheckAgainstADecryptionHoldsAAgainstBetaAndLeavesOutUnknownBlocks) {
    // p = 23, alpha = 5, a = 7 (beta = 17). Two ciphertexts: the pairs of m = 3, 5, 9 under k = 2,
    // 3, 5, then c1 = 0, which is no encryption; and the pairs of m = 3, 9 under k = 2, 4, whose c1
    // are both squares. An a' decrypts each block to m * alpha^(k (a - a')): a' = a + 2 gives m
    // times a square on every block, and the other parity does so wherever k is even, so only
    // alpha^|a'| = beta tells these a' from the real one.
    mpz_t p, alpha, beta, a;
    mpz_init_set_ui(p, 23);
    mpz_init_set_ui(alpha, 5);
    mpz_init(beta);
    mpz_init_set_ui(a, 7);
    mpz_powm(beta, alpha, a, p);
    auto pairs_of = [&](const std::vector<std::pair<unsigned long, unsigned long>> &blocks) {
        std::vector<std::string> values;
        mpz_t c1, c2;
        mpz_inits(c1, c2, nullptr);
        for (const auto &b : blocks) {
            mpz_powm_ui(c1, alpha, b.second, p);
            mpz_powm_ui(c2, beta, b.second, p);
            mpz_mul_ui(c2, c2, b.first);
            mpz_mod(c2, c2, p);
            values.push_back(digits_of(c1));
            values.push_back(digits_of(c2));
        }
        mpz_clears(c1, c2, nullptr);
        return values;
    };
    std::vector<std::string> mixed = pairs_of({{3, 2}, {5, 3}, {9, 5}});
    mixed.push_back("0");
    mixed.push_back("5");
    const NumberArray texts[] = {array_of(mixed), array_of(pairs_of({{3, 2}, {9, 4}}))};
    const std::vector<LeakedBlock> leaked[] = {leak_blocks(texts[0], 4, p, beta),
                                               leak_blocks(texts[1], 2, p, beta)};
    ASSERT_EQ(leaked[0].size(), 4u);
    EXPECT_EQ(leaked[0][3].bit, LEAK_UNKNOWN);
    const struct {
        int text;
        long a;
        size_t disagree, first, compared;
        bool logarithm;
        std::vector<size_t> left_out;
    } cases[] = {
        {0, 7, 0, 0, 3, true, {4}},  {0, -7, 0, 0, 3, true, {4}}, {0, 9, 0, 0, 3, false, {4}},
        {0, 6, 2, 2, 3, false, {4}}, {1, 7, 0, 0, 2, true, {}},   {1, 9, 0, 0, 2, false, {}},
        {1, 6, 0, 0, 2, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("text " + std::to_string(c.text) + ", a " + std::to_string(c.a));
        mpz_set_si(a, c.a);
        LeakCheck check;
        ASSERT_TRUE(leak_check(check, texts[c.text], leaked[c.text], p, alpha, beta, a));
        EXPECT_EQ(check.disagree, c.disagree);
        EXPECT_EQ(check.first_disagree, c.first);
        EXPECT_EQ(check.compared, c.compared);
        EXPECT_EQ(check.a_is_logarithm, c.logarithm);
        EXPECT_EQ(check.left_out, c.left_out);
    }
    mpz_clears(p, alpha, beta, a, nullptr);
}

} // namespace
