// Tests of the safe-prime search and of key pair generation.
#include "engine/keygen.h"
#include "engine/random_source.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KeyGeneration : public LeakCheckedTest {};

bool small_prime(unsigned long n) {
    if (n < 2)
        return false;
    for (unsigned long d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// The search's own rule, with trial division: an even start is made odd and tested, an odd
// start is skipped.
unsigned long reference_next_safe_prime(unsigned long n) {
    if (n % 2 == 0) {
        ++n;
        if (small_prime(n) && small_prime((n - 1) / 2))
            return n;
    }
    do
        n += 2;
    while (!(small_prime(n) && small_prime((n - 1) / 2)));
    return n;
}

TEST_F(KeyGeneration, NextSafePrimeExamples) {
    struct Case {
        unsigned long start, expected;
    };
    // 11 is odd, so it is never tested itself; 3 passes the first test but (3 - 1) / 2 = 1 is no
    // prime.
    const Case cases[] = {{10, 11}, {11, 23}, {2, 5},   {0, 5},   {1, 5},  {4, 5},
                          {5, 7},   {6, 7},   {22, 23}, {23, 47}, {46, 47}};
    for (const Case &c : cases) {
        mpz_t n;
        mpz_init_set_ui(n, c.start);
        next_safe_prime(n);
        EXPECT_EQ(mpz_get_ui(n), c.expected) << "start " << c.start;
        mpz_clear(n);
    }
}

TEST_F(KeyGeneration, NextSafePrimeAgreesWithTrialDivisionForEverySmallStart) {
    mpz_t n;
    mpz_init(n);
    for (unsigned long start = 0; start <= 5000; ++start) {
        mpz_set_ui(n, start);
        next_safe_prime(n);
        ASSERT_EQ(mpz_get_ui(n), reference_next_safe_prime(start)) << "start " << start;
    }
    mpz_clear(n);
}

struct Key {
    mpz_t p, alpha, beta, dec_p, a;
    Key() { mpz_inits(p, alpha, beta, dec_p, a, nullptr); }
    ~Key() { mpz_clears(p, alpha, beta, dec_p, a, nullptr); }
    void generate(unsigned bits) { generate_key_pair(p, alpha, beta, dec_p, a, bits); }
};

// Every property a key of `bits` bits must have.
void expect_valid_key(const Key &key, unsigned bits) {
    EXPECT_EQ(mpz_sizeinbase(key.p, 2), bits);
    EXPECT_NE(mpz_probab_prime_p(key.p, 25), 0);
    mpz_t q, t;
    mpz_inits(q, t, nullptr);
    mpz_sub_ui(q, key.p, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    EXPECT_NE(mpz_probab_prime_p(q, 25), 0) << "(p - 1) / 2 must be prime";
    EXPECT_EQ(mpz_cmp(key.dec_p, key.p), 0);

    // alpha generates the whole group: neither alpha^2 nor alpha^q is 1, and it is no multiple
    // of p.
    EXPECT_GT(mpz_sgn(key.alpha), 0);
    EXPECT_LT(mpz_cmp(key.alpha, key.p), 0);
    mpz_powm_ui(t, key.alpha, 2, key.p);
    EXPECT_NE(mpz_cmp_ui(t, 1), 0);
    mpz_powm(t, key.alpha, q, key.p);
    EXPECT_NE(mpz_cmp_ui(t, 1), 0);

    EXPECT_GE(mpz_sgn(key.a), 0);
    mpz_sub_ui(t, key.p, 2);
    EXPECT_LE(mpz_cmp(key.a, t), 0);
    mpz_powm(t, key.alpha, key.a, key.p);
    EXPECT_EQ(mpz_cmp(key.beta, t), 0);
    mpz_clears(q, t, nullptr);
}

TEST_F(KeyGeneration, KeysOfManyLengthsHaveEveryProperty) {
    // Lengths at and around the word boundaries, and the bounds the dialog allows.
    const unsigned lengths[] = {20, 21, 31, 32, 33, 63, 64, 65, 96, 128, 200};
    for (unsigned bits : lengths) {
        for (time_t second : {1766369000, 1766369001}) {
            freeze_clock(second);
            Key key;
            key.generate(bits);
            SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
            expect_valid_key(key, bits);
        }
    }
}

TEST_F(KeyGeneration, TheSameSecondGivesTheSameKey) {
    for (unsigned bits : {20u, 64u, 200u}) {
        freeze_clock(1766369000);
        Key first, second;
        first.generate(bits);
        second.generate(bits);
        EXPECT_EQ(mpz_cmp(first.p, second.p), 0);
        EXPECT_EQ(mpz_cmp(first.alpha, second.alpha), 0);
        EXPECT_EQ(mpz_cmp(first.a, second.a), 0);
        EXPECT_EQ(mpz_cmp(first.beta, second.beta), 0);

        freeze_clock(1766369007);
        Key other;
        other.generate(bits);
        EXPECT_NE(mpz_cmp(first.a, other.a), 0) << bits << " bits";
    }
}

// Keys pinned for fixed seconds: the same second must give these numbers on every platform.
TEST_F(KeyGeneration, PinnedKeys) {
    struct Case {
        time_t second;
        unsigned bits;
        const char *p, *alpha, *beta, *a;
    };
    const Case cases[] = {
#include "tests/pinned_keys.inc"
    };
    for (const Case &c : cases) {
        freeze_clock(c.second);
        Key key;
        key.generate(c.bits);
        char *text[4] = {mpz_get_str(nullptr, 10, key.p), mpz_get_str(nullptr, 10, key.alpha),
                         mpz_get_str(nullptr, 10, key.beta), mpz_get_str(nullptr, 10, key.a)};
        EXPECT_STREQ(text[0], c.p) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[1], c.alpha) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[2], c.beta) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[3], c.a) << c.bits << " bits at " << c.second;
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        for (char *t : text)
            release(t, strlen(t) + 1);
    }
}

// After the second reseed the first generator candidate is drawn exactly like the first prime
// start: the first word_count(mask) words of the stream, masked. Where that candidate is
// acceptable, it is the key's alpha.
TEST_F(KeyGeneration, FirstGeneratorCandidateIsTheFirstWordsOfTheStream) {
    const unsigned bits = 40;
    mpz_t mask, candidate, t, q;
    mpz_inits(mask, candidate, t, q, nullptr);
    mpz_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);
    int checked = 0;
    for (time_t second = 1766369000; checked < 5; ++second) {
        freeze_clock(second);
        Key key;
        key.generate(bits);
        seed_random(static_cast<uint32_t>(second));
        random_limbs(candidate, word_count(mask));
        mpz_and(candidate, candidate, mask);
        if (mpz_sgn(candidate) == 0 || mpz_cmp(candidate, key.p) >= 0)
            continue;
        mpz_sub_ui(q, key.p, 1);
        mpz_tdiv_q_2exp(q, q, 1);
        mpz_powm_ui(t, candidate, 2, key.p);
        bool square_is_one = mpz_cmp_ui(t, 1) == 0;
        mpz_powm(t, candidate, q, key.p);
        if (square_is_one || mpz_cmp_ui(t, 1) == 0)
            continue;
        EXPECT_EQ(mpz_cmp(key.alpha, candidate), 0) << "second " << second;
        ++checked;
    }
    mpz_clears(mask, candidate, t, q, nullptr);
}

} // namespace
