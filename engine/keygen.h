// Key pair generation: the safe-prime search and the whole key of a requested bit length.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>

// The most candidates one sieve window holds.
constexpr size_t MAX_SAFE_PRIME_WINDOW = 1 << 16;

// Moves n (initialised by the caller) upward in place to the first candidate n' for which both
// n' and (n' - 1) / 2 are probable primes (mpz_probab_prime_p with 25 repetitions): an even n is
// first made odd and is a candidate itself, an odd n is not, its first candidate is n + 2.
void next_safe_prime(mpz_t n);

// next_safe_prime with the sieve's shape given: window candidates (1 to MAX_SAFE_PRIME_WINDOW)
// sieved at a time by the odd primes below sieve_limit (at most 2^22). Every shape gives the
// same result; next_safe_prime takes the shape below for the size of n.
void sieve_next_safe_prime(mpz_t n, size_t window, uint32_t sieve_limit);

// The window and the sieve bound that next_safe_prime uses for a start of `bits` bits.
size_t safe_prime_window(size_t bits);
uint32_t safe_prime_sieve_limit(size_t bits);

// Sets the five caller-initialised numbers to a new key of exactly bits bits: enc_p = dec_p = p,
// enc_alpha = alpha, dec_a = a, enc_beta = alpha^a mod p. Reseeds the random source twice.
void generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                       unsigned bits);
