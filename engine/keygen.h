// Key pair generation: the safe-prime search and the whole key of a requested bit length.
#pragma once

#include <gmp.h>

// Moves n (n >= 0, initialised by the caller) upward in place to a safe prime: an even n is first
// made odd and tested itself, an odd n is never tested, its first candidate is n + 2.
void next_safe_prime(mpz_t n);

// Sets the five caller-initialised numbers to a new key of exactly bits bits: enc_p = dec_p = p,
// enc_alpha = alpha, dec_a = a, enc_beta = alpha^a mod p. Reseeds the random source twice.
void generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                       unsigned bits);
