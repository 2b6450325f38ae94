// The plain forms of the engine's searches and block operations, candidate by candidate and
// block by block.
#include "tests/support/reference_engine.h"

#include "engine/random_source.h"

#include <cstdint>

namespace {

constexpr int PRIME_REPS = 25;

bool probable_prime(const mpz_t x) {
    return mpz_probab_prime_p(x, PRIME_REPS) != 0;
}

// True when (n - 1) / 2 is a probable prime; q is scratch space.
bool half_is_prime(mpz_t q, const mpz_t n) {
    mpz_sub_ui(q, n, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    return probable_prime(q);
}

} // namespace

void reference_next_safe_prime(mpz_t n) {
    mpz_t q;
    mpz_init(q);
    bool found = false;
    if (mpz_even_p(n)) {
        mpz_add_ui(n, n, 1);
        found = probable_prime(n) && half_is_prime(q, n);
    }
    while (!found) {
        mpz_add_ui(n, n, 2);
        found = probable_prime(n) && half_is_prime(q, n);
    }
    mpz_clear(q);
}

void reference_generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p,
                                 mpz_t dec_a, unsigned bits) {
    mpz_ptr p = enc_p;
    mpz_ptr alpha = enc_alpha;
    mpz_ptr a = dec_a;
    mpz_ptr t = enc_beta;

    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);

    reseed_random();
    do {
        random_limbs(p, word_count(mask) + 2);
        mpz_and(p, p, mask);
        reference_next_safe_prime(p);
    } while (mpz_sizeinbase(p, 2) != bits);
    mpz_set(dec_p, p);

    reseed_random();
    for (;;) {
        random_limbs(alpha, word_count(p));
        mpz_and(alpha, alpha, mask);
        if (mpz_sgn(alpha) == 0 || mpz_cmp(alpha, p) >= 0)
            continue;
        mpz_powm_ui(t, alpha, 2, p);
        if (mpz_cmp_ui(t, 1) != 0) {
            mpz_sub_ui(t, p, 1);
            mpz_tdiv_q_2exp(t, t, 1);
            mpz_powm(t, alpha, t, p);
        }
        if (mpz_cmp_ui(t, 1) != 0)
            break;
    }

    mpz_sub_ui(t, p, 2);
    do {
        random_limbs(a, word_count(p));
        mpz_and(a, a, mask);
    } while (mpz_cmp(a, t) > 0);

    mpz_clear(mask);
    mpz_powm(enc_beta, alpha, a, p);
}

NumberArray reference_encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                                     const mpz_t beta) {
    NumberArray pairs;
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

NumberArray reference_decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p,
                                    const mpz_t a) {
    NumberArray blocks;
    if (mpz_sgn(p) == 0 || n > pairs.size() / 2 || !blocks.obtain(n))
        return blocks;

    mpz_t modulus, exponent;
    mpz_inits(modulus, exponent, nullptr);
    mpz_abs(modulus, p);
    mpz_abs(exponent, a);
    for (size_t i = 0; i < n; ++i) {
        mpz_ptr m = blocks[i];
        mpz_powm(m, pairs[2 * i], exponent, modulus);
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
