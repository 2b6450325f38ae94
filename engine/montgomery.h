// Montgomery arithmetic on fixed-width words for odd moduli of up to 256 bits: products, powers
// with one exponent for many bases, powers of one base from a precomputed table, and four powers
// at once in vector lanes. The block cipher's fast forms are built from these.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>

// The word of the arithmetic: 64 bits where the compiler has a 128-bit product, else 32 bits. A
// build may choose with VORPELK_MONT_WORD_BITS (32 or 64): WebAssembly has no 128-bit product,
// and its compiler emulates one.
#if defined(VORPELK_MONT_WORD_BITS)
#if VORPELK_MONT_WORD_BITS == 64 && defined(__SIZEOF_INT128__)
#define VORPELK_MONT_WIDE_WORDS 1
#elif VORPELK_MONT_WORD_BITS != 32
#error "VORPELK_MONT_WORD_BITS is 32, or 64 where the compiler has a 128-bit type"
#endif
#elif defined(__SIZEOF_INT128__)
#define VORPELK_MONT_WIDE_WORDS 1
#endif

#if defined(VORPELK_MONT_WIDE_WORDS)
using MontWord = uint64_t;
#else
using MontWord = uint32_t;
#endif

// Whether one power at a time is faster here than GMP's mpz_powm: with 64-bit words it is, and
// in WebAssembly, where GMP is portable C; GMP's assembly for 32-bit x86 beats 32-bit words.
#if defined(VORPELK_MONT_WIDE_WORDS) || defined(__wasm__)
constexpr bool MONT_OWN_POWERS = true;
#else
constexpr bool MONT_OWN_POWERS = false;
#endif

constexpr size_t MONT_MAX_BITS = 256;
constexpr size_t MONT_WORD_BITS = 8 * sizeof(MontWord);
constexpr size_t MONT_MAX_WORDS = MONT_MAX_BITS / MONT_WORD_BITS;

// An odd modulus n with R = 2^(MONT_WORD_BITS * words) > n. A residue x is held as the words of
// x * R mod n ("Montgomery form"), least significant word first.
struct Montgomery {
    size_t words;
    bool lazy; // 4n < R: residues are kept below 2n rather than below n
    MontWord modulus[MONT_MAX_WORDS];
    MontWord inverse;                   // -n^-1 mod 2^MONT_WORD_BITS
    MontWord one[MONT_MAX_WORDS];       // R mod n: 1 in Montgomery form
    MontWord r_squared[MONT_MAX_WORDS]; // R^2 mod n
};

// Sets m up for the modulus; false (m unusable) unless the modulus is odd, at least 3 and
// below 2^MONT_MAX_BITS.
bool montgomery_setup(Montgomery &m, const mpz_t modulus);

// r = a * b / R mod n, for a and b from these functions (below n, or below 2n where m.lazy);
// r may be a or b.
void montgomery_mul(MontWord *r, const MontWord *a, const MontWord *b, const Montgomery &m);

// r = x in Montgomery form, for 0 <= x < n.
void montgomery_from_number(MontWord *r, const mpz_t x, const Montgomery &m);

// r = the plain words of x, for 0 <= x < n; montgomery_mul of a Montgomery form and plain words
// gives plain words (below 2n).
void montgomery_plain_words(MontWord *r, const mpz_t x, const Montgomery &m);

// x = the number whose Montgomery form a is.
void montgomery_to_number(mpz_t x, const MontWord *a, const Montgomery &m);

// x = the number of the plain words a (below 2n) modulo n.
void montgomery_plain_to_number(mpz_t x, const MontWord *a, const Montgomery &m);

// True when the residue a (Montgomery form or plain) is 0.
bool montgomery_is_zero(const MontWord *a, const Montgomery &m);

// A non-negative exponent recoded into sliding windows, for powers of many bases.
constexpr size_t MONT_MAX_EXPONENT_BITS = 4096;
struct WindowedExponent {
    unsigned window; // odd powers base^1, base^3, ... base^(2^window - 1) are used
    size_t steps;    // number of multiplications
    uint16_t squarings[MONT_MAX_EXPONENT_BITS]; // squarings before each multiplication
    uint16_t digits[MONT_MAX_EXPONENT_BITS];    // the odd digit multiplied in at each step
    size_t final_squarings;                     // squarings after the last multiplication
};

// Recodes |exponent|; false when it has more than MONT_MAX_EXPONENT_BITS bits.
bool windowed_exponent_setup(WindowedExponent &e, const mpz_t exponent);

// r = base^e in Montgomery form (base in Montgomery form); r may be base.
void montgomery_pow(MontWord *r, const MontWord *base, const WindowedExponent &e,
                    const Montgomery &m);

// r = 2^|exponent| in Montgomery form, below n.
void montgomery_pow2(MontWord *r, const mpz_t exponent, const Montgomery &m);

// Powers of one base: entry (j, d) holds base^(d * 2^(window * j)) for d from 1 to
// 2^window - 1, so that base^k is the product of one entry per window-bit digit of k.
struct FixedBaseTable {
    unsigned window;
    size_t digits;     // digits of the largest exponent the table serves
    MontWord *entries; // digits * (2^window - 1) residues, from memory_alloc
};

// The number of words fixed_base_setup asks for with these sizes; 0 when it would overflow.
size_t fixed_base_words(size_t exponent_bits, unsigned window, const Montgomery &m);

// Fills t for exponents of up to exponent_bits bits (window 1 to 16); false, with nothing
// obtained, when the memory cannot be obtained.
bool fixed_base_setup(FixedBaseTable &t, const MontWord *base, size_t exponent_bits,
                      unsigned window, const Montgomery &m);

// r = base^k in Montgomery form, k given as MONT_MAX_WORDS words (least significant first) and
// below 2^exponent_bits of the table.
void fixed_base_pow(MontWord *r, const FixedBaseTable &t, const MontWord *k, const Montgomery &m);

// Releases the table's memory; a table never set up, or released, is ignored.
void fixed_base_release(FixedBaseTable &t);

// Four residues at once: lanes of eight 28-bit digits (R = 2^224), for processors with AVX2 and
// odd moduli from 3 to MONT_LANE_MAX_BITS bits. The digits are stored as plain 64-bit words.
constexpr size_t MONT_LANES = 4;
constexpr size_t MONT_LANE_DIGITS = 8;
constexpr size_t MONT_LANE_MAX_BITS = 28 * MONT_LANE_DIGITS - 2;
struct MontgomeryLanes {
    alignas(32) uint64_t modulus[MONT_LANE_DIGITS][MONT_LANES];
    alignas(32) uint64_t inverse[MONT_LANES];                     // -n^-1 mod 2^28
    alignas(32) uint64_t r_squared[MONT_LANE_DIGITS][MONT_LANES]; // R^2 mod n
    MontWord modulus_words[MONT_MAX_WORDS];
    size_t words; // MontWords of n
};

// Sets l up for the modulus; false (l unusable) when the processor lacks AVX2, or the modulus
// is even, below 3 or longer than MONT_LANE_MAX_BITS bits.
bool montgomery_lanes_setup(MontgomeryLanes &l, const mpz_t modulus);

// Sets y[i] (initialised by the caller) to 2^e[i] mod n[i] for the MONT_POW2_GROUP numbers i,
// two sets of four lanes, each number with a modulus and an exponent of its own; false, with y
// unchanged, when the processor lacks AVX2, an n is even, below 3 or longer than
// MONT_LANE_POW2_MAX_BITS bits, or an e is negative or longer.
constexpr size_t MONT_POW2_GROUP = 2 * MONT_LANES;
constexpr size_t MONT_LANE_POW2_MAX_BITS = 28 * MONT_LANE_DIGITS - 4;
bool montgomery_lanes_pow2(mpz_t y[MONT_POW2_GROUP], const mpz_srcptr n[MONT_POW2_GROUP],
                           const mpz_srcptr e[MONT_POW2_GROUP]);

// r[i] = base[i]^e mod n for the four lanes i; bases and results are plain residues (below n)
// of l.words MontWords each, the words after them zero.
void montgomery_lanes_pow(MontWord r[MONT_LANES][MONT_MAX_WORDS],
                          const MontWord base[MONT_LANES][MONT_MAX_WORDS],
                          const WindowedExponent &e, const MontgomeryLanes &l);
