// Tests that the fast block encryption and decryption give exactly the numbers of the plain
// forms, for real keys of many lengths and for every odd modulus, block, pair and exponent.
#include "engine/cipher.h"
#include "engine/keygen.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"
#include "tests/support/reference_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FastCipher : public LeakCheckedTest {};

constexpr time_t SECOND = 1766369006;

// A modulus with alpha and beta (or a): either a generated key of some length or given numbers.
struct Modulus {
    std::string p, alpha, beta, a;
};

Modulus generated(unsigned bits, time_t second) {
    freeze_clock(second);
    mpz_t p, alpha, beta, dec_p, a;
    mpz_inits(p, alpha, beta, dec_p, a, nullptr);
    generate_key_pair(p, alpha, beta, dec_p, a, bits);
    Modulus m = {digits_of(p), digits_of(alpha), digits_of(beta), digits_of(a)};
    mpz_clears(p, alpha, beta, dec_p, a, nullptr);
    return m;
}

// An odd modulus of `bits` bits that is prime (the next prime above a random start) or not
// (that prime times 3, a number with many small factors).
std::string odd_modulus(unsigned bits, bool prime, gmp_randstate_t state) {
    mpz_t n;
    mpz_init(n);
    mpz_urandomb(n, state, prime ? bits : bits - 2);
    mpz_setbit(n, prime ? bits - 1 : bits - 3);
    mpz_nextprime(n, n);
    if (!prime)
        mpz_mul_ui(n, n, 3);
    std::string digits = digits_of(n);
    mpz_clear(n);
    return digits;
}

// Blocks below the modulus, and those a caller may pass all the same: 0, p - 1, p, p + 1,
// negative numbers and numbers far beyond p.
std::vector<std::string> blocks_for(const std::string &p, size_t n, gmp_randstate_t state) {
    mpz_t modulus, b;
    mpz_inits(modulus, b, nullptr);
    mpz_set_str(modulus, p.c_str(), 10);
    mpz_abs(modulus, modulus);
    std::vector<std::string> blocks;
    for (size_t i = 0; i < n; ++i) {
        switch (i % 16) {
        case 3:
            mpz_set_ui(b, 0);
            break;
        case 5:
            mpz_sub_ui(b, modulus, 1);
            break;
        case 7:
            mpz_set(b, modulus);
            break;
        case 9:
            mpz_add_ui(b, modulus, 1);
            break;
        case 11:
            mpz_urandomb(b, state, 300);
            mpz_neg(b, b);
            break;
        case 13:
            mpz_urandomb(b, state, 400);
            break;
        default:
            mpz_urandomm(b, state, modulus);
        }
        blocks.push_back(digits_of(b));
    }
    mpz_clears(modulus, b, nullptr);
    return blocks;
}

// Encrypts with both forms in the same frozen second; empty when they agree.
// "" when the fast and the plain result are the same array, else the first difference; what
// names one element in the message.
std::string array_difference(const NumberArray &fast, const NumberArray &plain, const char *what) {
    if (fast.obtained() != plain.obtained())
        return "only one form gave a result";
    if (fast.size() != plain.size())
        return "different counts";
    for (size_t i = 0; i < fast.size(); ++i)
        if (mpz_cmp(fast[i], plain[i]) != 0)
            return std::string(what) + " " + std::to_string(i) + ": " + digits_of(fast[i]) +
                   " instead of " + digits_of(plain[i]);
    return "";
}

std::string encryption_difference(const Modulus &m, const std::vector<std::string> &blocks) {
    NumberArray key = array_of({m.p, m.alpha, m.beta});
    NumberArray input = array_of(blocks);
    freeze_clock(SECOND);
    NumberArray fast = encrypt_blocks(input, key[0], key[1], key[2]);
    NumberArray plain = reference_encrypt_blocks(input, key[0], key[1], key[2]);
    return array_difference(fast, plain, "number");
}

std::string decryption_difference(const std::string &p, const std::string &a,
                                  const NumberArray &pairs, size_t n) {
    NumberArray key = array_of({p, a});
    NumberArray fast = decrypt_pairs(pairs, n, key[0], key[1]);
    NumberArray plain = reference_decrypt_pairs(pairs, n, key[0], key[1]);
    return array_difference(fast, plain, "block");
}

// The moduli of both tests: generated keys, odd primes and odd composites of the lengths at the
// word and table boundaries, even moduli, negative ones, and 2 and 3.
std::vector<Modulus> moduli(gmp_randstate_t state) {
    std::vector<Modulus> all;
    for (unsigned bits : {20u, 32u, 33u, 64u, 65u, 100u, 128u, 200u})
        all.push_back(generated(bits, SECOND + bits));
    for (unsigned bits :
         {21u, 62u, 63u, 96u, 127u, 199u, 221u, 222u, 223u, 240u, 255u, 256u, 257u, 300u}) {
        for (bool prime : {true, false}) {
            std::string p = odd_modulus(bits, prime, state);
            all.push_back({p, "3", "1234567", "98765"});
        }
    }
    all.push_back({"-" + all[7].p, all[7].alpha, all[7].beta, all[7].a}); // 200 bits, negative
    all.push_back({"2", "1", "1", "1"});
    all.push_back({"3", "2", "2", "1"});
    all.push_back({"-3", "2", "2", "1"});
    all.push_back({"1000000000000000000000000000000", "7", "11", "13"}); // even
    all.push_back({"18446744073709551616", "3", "5", "7"});              // 2^64
    return all;
}

TEST_F(FastCipher, EncryptionEqualsThePlainForm) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 6);
    // Block counts from none to enough for the largest tables, which only the 200-bit key gets.
    const size_t counts[] = {0, 1, 2, 3, 17, 300, 5000};
    const std::vector<Modulus> all = moduli(state);
    for (const Modulus &m : all) {
        for (size_t n : counts) {
            if (n == 5000 && &m != &all[7])
                continue;
            std::vector<std::string> blocks = blocks_for(m.p, n, state);
            EXPECT_EQ(encryption_difference(m, blocks), "")
                << "p = " << m.p << ", " << n << " blocks";
        }
        // Bases that need reducing first: 0, 1, p - 1, p, 2p + 3 and negative ones.
        mpz_t p, base;
        mpz_init_set_str(p, m.p.c_str(), 10);
        mpz_init(base);
        mpz_abs(p, p);
        std::vector<std::string> bases = {"0", "1", "-1", "-5"};
        mpz_sub_ui(base, p, 1);
        bases.push_back(digits_of(base));
        bases.push_back(digits_of(p));
        mpz_mul_ui(base, p, 2);
        mpz_add_ui(base, base, 3);
        bases.push_back(digits_of(base));
        mpz_clears(p, base, nullptr);
        std::vector<std::string> blocks = blocks_for(m.p, 20, state);
        for (size_t i = 0; i < bases.size(); ++i) {
            Modulus odd = {m.p, bases[i], bases[bases.size() - 1 - i], m.a};
            EXPECT_EQ(encryption_difference(odd, blocks), "")
                << "p = " << m.p << ", alpha " << odd.alpha << ", beta " << odd.beta;
        }
    }
    gmp_randclear(state);
}

TEST_F(FastCipher, DecryptionEqualsThePlainForm) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 7);
    // Counts around the groups of four and the runs of 64 that share an inversion; many runs only
    // for the 200-bit key.
    const size_t counts[] = {0, 1, 3, 4, 5, 63, 64, 65, 130, 1000};
    const std::vector<Modulus> all = moduli(state);
    for (const Modulus &m : all) {
        mpz_t p;
        mpz_init_set_str(p, m.p.c_str(), 10);
        mpz_abs(p, p);
        for (size_t n : counts) {
            if (n == 1000 && &m != &all[7])
                continue;
            // Pairs from the encryption, then every c1 that needs care: 0, p, 2p, negative, far
            // beyond p; c2 likewise.
            std::vector<std::string> blocks = blocks_for(m.p, n, state);
            NumberArray key = array_of({m.p, m.alpha, m.beta});
            NumberArray input = array_of(blocks);
            freeze_clock(SECOND);
            NumberArray pairs = encrypt_blocks(input, key[0], key[1], key[2]);
            ASSERT_EQ(pairs.obtained(), mpz_cmp_ui(p, 2) >= 0);
            if (!pairs.obtained())
                continue;
            for (size_t i = 0; i < n; ++i) {
                mpz_ptr c1 = pairs[2 * i];
                if (i % 17 == 4)
                    mpz_set_ui(c1, 0);
                else if (i % 17 == 6)
                    mpz_set(c1, p);
                else if (i % 17 == 8)
                    mpz_mul_ui(c1, p, 2);
                else if (i % 17 == 10)
                    mpz_neg(c1, c1);
                else if (i % 17 == 12)
                    mpz_mul_2exp(c1, c1, 100);
                else if (i % 17 == 14)
                    mpz_neg(pairs[2 * i + 1], pairs[2 * i + 1]);
            }
            // The key's exponent and its negative; the exponents 0 and 1 on a few pairs.
            std::vector<std::string> exponents = {m.a, "-" + m.a};
            if (n <= 5)
                exponents.insert(exponents.end(), {"0", "1"});
            for (const std::string &a : exponents)
                EXPECT_EQ(decryption_difference(m.p, a, pairs, n), "")
                    << "p = " << m.p << ", a = " << a << ", " << n << " pairs";
        }
        mpz_clear(p);
    }
    gmp_randclear(state);
}

TEST_F(FastCipher, DecryptionWithAModulusThatIsNoPrime) {
    // 15 = 3 * 5 and 2^67 - 1 = 193707721 * 761838257287: powers that share a factor with the
    // modulus have no inverse and give 0, in the same run as powers that have one; so do an
    // exponent longer than the recoding takes and a modulus of one.
    struct Case {
        const char *p, *a;
        std::vector<std::string> pairs;
    };
    std::string long_a = "1" + std::string(1300, '0'); // about 4300 bits
    const Case cases[] = {
        {"15", "3", {"3", "4", "2", "4", "5", "1", "7", "7", "0", "9", "4", "4"}},
        {"147573952589676412927",
         "65537",
         {"193707721", "5", "2", "3", "761838257287", "11", "387415442", "2", "3", "5"}},
        {"147573952589676412927", long_a.c_str(), {"2", "3", "193707721", "5", "12345", "6"}},
        {"1", "5", {"3", "4", "0", "0"}},
    };
    for (const Case &c : cases) {
        NumberArray pairs = array_of(c.pairs);
        EXPECT_EQ(decryption_difference(c.p, c.a, pairs, c.pairs.size() / 2), "") << "p = " << c.p;
    }
}

} // namespace
