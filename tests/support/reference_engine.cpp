// The plain forms of the engine's searches and block operations, candidate by candidate and
// block by block.
#include "tests/support/reference_engine.h"

#include "engine/random_source.h"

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
