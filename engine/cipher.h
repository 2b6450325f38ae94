// Block encryption and decryption: each block m becomes the pair (alpha^k, beta^k * m) mod p.
#pragma once

#include "engine/numbers.h"

#include <gmp.h>

// Returns 2 * blocks.size() numbers, c1 and c2 of each block in turn, with a fresh exponent k
// (0 <= k <= |p| - 2) per block drawn after one reseed from the clock. p acts as |p| throughout.
// Nothing when |p| < 2 or when the memory cannot be obtained; the caller releases the array.
NumberArray encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                           const mpz_t beta);

// Returns the n blocks c2 * (c1^|a|)^-1 mod |p| of the first n pairs of pairs (which holds at
// least 2 * n numbers); a c1^|a| without an inverse gives the block 0. Nothing when p = 0, when
// pairs is shorter, or when the memory cannot be obtained; the caller releases the array.
NumberArray decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a);
