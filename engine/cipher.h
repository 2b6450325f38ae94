// Block encryption and decryption: each block m becomes the pair (alpha^k, beta^k * m) mod p.
#pragma once

#include "engine/numbers.h"

#include <gmp.h>

#include <cstddef>
#include <cstdint>

// Returns 2 * blocks.size() numbers, c1 and c2 of each block in turn, with a fresh exponent k
// (0 <= k <= |p| - 2) per block drawn after one reseed from the clock. p acts as |p| throughout.
// Nothing when |p| < 2 or when the memory cannot be obtained; the caller releases the array.
NumberArray encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                           const mpz_t beta);

// Returns the n blocks c2 * (c1^|a|)^-1 mod |p| of the first n pairs of pairs (which holds at
// least 2 * n numbers); a c1^|a| without an inverse gives the block 0. Nothing when p = 0, when
// pairs is shorter, or when the memory cannot be obtained; the caller releases the array.
NumberArray decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a);

// One block of a traced encryption: m, its exponent k (after `draws` draws; those above |p| - 2
// are drawn again), c1 = alpha^k, beta^k and c2 = m * beta^k, all mod |p|.
struct BlockStep {
    size_t index;
    size_t draws;
    mpz_srcptr m, k, c1, beta_k, c2;
};
// Receives each block as it is encrypted; the numbers live only during the call.
using BlockStepSink = void (*)(void *context, const BlockStep &step);

// encrypt_blocks one plain power at a time, reporting every block to sink (with context) and
// setting *second to the seed of its reseed; the same pairs as encrypt_blocks in that second.
NumberArray trace_encrypt_blocks(uint32_t *second, const NumberArray &blocks, const mpz_t p,
                                 const mpz_t alpha, const mpz_t beta, BlockStepSink sink,
                                 void *context);

// One pair of a traced decryption: power = c1^|a|, inverse = power^-1 (0 and invertible false
// when there is none) and m = c2 * inverse, all mod |p|.
struct PairStep {
    size_t index;
    bool invertible;
    mpz_srcptr c1, c2, power, inverse, m;
};
using PairStepSink = void (*)(void *context, const PairStep &step);

// decrypt_pairs one plain power at a time, reporting every pair to sink (with context); the same
// blocks as decrypt_pairs.
NumberArray trace_decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a,
                                PairStepSink sink, void *context);
