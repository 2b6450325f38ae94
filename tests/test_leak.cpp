// Tests of the square bit that every block gives away: for every exponent and every block the
// public numbers tell whether m is a square, and for the blocks only.
#include "lab/leak.h"
#include "tests/support/leak_check.h"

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

} // namespace
