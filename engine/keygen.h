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

// One step of a key pair's generation, as the plain candidate-by-candidate algorithm takes it.
enum KeyStepKind {
    KEY_STEP_SEED,         // the random source is seeded with `second`
    KEY_STEP_PRIME_SEARCH, // a random start of `words` words, cut to the bit length, searched up
    KEY_STEP_GENERATOR,    // a generator candidate of `words` words, cut to the bit length
    KEY_STEP_EXPONENT,     // a draw of the private exponent, `words` words cut to the bit length
    KEY_STEP_BETA          // beta = alpha^a mod p, the last step
};
enum KeyVerdict {
    KEY_KEPT,              // the search ended on a safe prime of the requested length
    KEY_TOO_SHORT,         // ... on a shorter one (the start's top bit was clear): thrown away
    KEY_TOO_LONG,          // ... on a longer one (it ran past 2^bits): thrown away
    KEY_ACCEPTED,          // a generator candidate or an exponent draw that is taken
    KEY_ABOVE_P,           // a candidate above p
    KEY_ZERO_OR_P,         // a candidate of 0 or p, whose powers are all 0
    KEY_SQUARE_IS_ONE,     // alpha^2 = 1 mod p: alpha is 1 or p - 1
    KEY_HALF_POWER_IS_ONE, // alpha^q = 1 mod p: alpha lies in the subgroup of order q
    KEY_ABOVE_BOUND        // an exponent draw above p - 2
};
struct KeyStep {
    KeyStepKind kind;
    KeyVerdict verdict;    // every kind but KEY_STEP_SEED and KEY_STEP_BETA
    uint32_t second;       // KEY_STEP_SEED
    size_t words;          // the words drawn
    mpz_srcptr start;      // KEY_STEP_PRIME_SEARCH: the start after the cut
    mpz_srcptr value;      // the safe prime found, the candidate, the draw, or beta
    mpz_srcptr square;     // KEY_STEP_GENERATOR: alpha^2 mod p, nullptr when not computed
    mpz_srcptr half_power; // KEY_STEP_GENERATOR: alpha^q mod p, nullptr when not computed
    uint64_t candidates;   // KEY_STEP_PRIME_SEARCH: the candidates the plain search tests
};
// Receives each step as it is taken; the numbers it points to live only during the call.
using KeyStepSink = void (*)(void *context, const KeyStep &step);

// generate_key_pair, reporting every step to sink (with context) in order; the key is the same.
void generate_key_pair_traced(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p,
                              mpz_t dec_a, unsigned bits, KeyStepSink sink, void *context);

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
