// The engine's searches and block operations in their plain, step-by-step form: the yardstick
// that the fast forms must match result for result.
#pragma once

#include "engine/numbers.h"

#include <gmp.h>

#include <cstddef>

// next_safe_prime, testing every candidate with the full probable-prime test, n first and its
// half only when n passes.
void reference_next_safe_prime(mpz_t n);

// generate_key_pair on top of reference_next_safe_prime.
void reference_generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p,
                                 mpz_t dec_a, unsigned bits);

// encrypt_blocks with two full exponentiations per block.
NumberArray reference_encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                                     const mpz_t beta);

// decrypt_pairs with one exponentiation and one inversion per block.
NumberArray reference_decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p,
                                    const mpz_t a);
