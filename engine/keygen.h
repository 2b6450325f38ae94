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

// generate_key_pair with its two reseeds at given seconds instead of the clock's: the prime from
// prime_second, generator and exponent from generator_second (a later second where the clock
// ticked between the two reseeds).
void generate_key_pair_at(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                          unsigned bits, uint32_t prime_second, uint32_t generator_second);

// The prime phase of a key pair: sets p (initialised by the caller) to the safe prime of exactly
// bits bits that the search finds from the random source's stream as it stands, which is how
// generate_key_pair goes on after its first reseed.
void draw_key_prime(mpz_t p, unsigned bits);

// The generator phase of a key pair for the safe prime p: sets alpha, a and beta = alpha^a mod p
// (all initialised by the caller, none of them p) from the random source's stream as it stands,
// which is how generate_key_pair goes on after its second reseed. Returns the number of generator
// candidates refused before alpha.
size_t draw_key_generator(mpz_t alpha, mpz_t a, mpz_t beta, const mpz_t p);
