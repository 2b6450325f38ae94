// Block encryption and decryption over the integers modulo |p|, with one reseed of the random
// source per encryption.
#include "engine/cipher.h"

#include "engine/random_source.h"

#include <cstdint>

NumberArray encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                           const mpz_t beta) {
    NumberArray pairs;
    // Below 2 no exponent satisfies 0 <= k <= |p| - 2: refuse before drawing anything.
    if (mpz_cmpabs_ui(p, 2) < 0)
        return pairs;
    const size_t n = blocks.size();
    if (n > SIZE_MAX / 2 || !pairs.obtain(2 * n))
        return pairs;

    mpz_t modulus, bound, mask, k;
    mpz_inits(modulus, bound, mask, k, nullptr);
    mpz_abs(modulus, p);
    mpz_sub_ui(bound, modulus, 2);
    mpz_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, mpz_sizeinbase(modulus, 2));
    mpz_sub_ui(mask, mask, 1);
    const size_t words = word_count(modulus);

    reseed_random();
    for (size_t i = 0; i < n; ++i) {
        do {
            random_limbs(k, words);
            mpz_and(k, k, mask);
        } while (mpz_cmp(k, bound) > 0);
        mpz_ptr c1 = pairs[2 * i];
        mpz_ptr c2 = pairs[2 * i + 1];
        mpz_powm(c1, alpha, k, modulus);
        mpz_powm(c2, beta, k, modulus);
        mpz_mul(c2, c2, blocks[i]);
        mpz_mod(c2, c2, modulus);
    }
    mpz_clears(modulus, bound, mask, k, nullptr);
    return pairs;
}

NumberArray decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a) {
    NumberArray blocks;
    // There are no residues modulo 0, and fewer than n pairs cannot give n blocks.
    if (mpz_sgn(p) == 0 || n > pairs.size() / 2 || !blocks.obtain(n))
        return blocks;

    mpz_t modulus, exponent;
    mpz_inits(modulus, exponent, nullptr);
    mpz_abs(modulus, p);
    mpz_abs(exponent, a);
    for (size_t i = 0; i < n; ++i) {
        mpz_ptr m = blocks[i];
        mpz_powm(m, pairs[2 * i], exponent, modulus);
        // No inverse (c1 shares a factor with a p that is not prime, or is a multiple of p):
        // the block is 0, and the other pairs still decrypt.
        if (mpz_invert(m, m, modulus) == 0) {
            mpz_set_ui(m, 0);
            continue;
        }
        mpz_mul(m, m, pairs[2 * i + 1]);
        mpz_mod(m, m, modulus);
    }
    mpz_clears(modulus, exponent, nullptr);
    return blocks;
}
