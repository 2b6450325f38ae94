// Montgomery powers of four residues at once in AVX2 lanes: 28-bit digits leave room in each
// 64-bit lane to add up a whole column of products without carrying, so the lanes need no carry
// chains until a product is complete.
#include "engine/montgomery.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

#include <immintrin.h>

namespace {

using Lane = uint64_t __attribute__((vector_size(32)));
constexpr unsigned DIGIT_BITS = 28;
constexpr uint64_t DIGIT_MASK = (uint64_t{1} << DIGIT_BITS) - 1;
constexpr size_t D = MONT_LANE_DIGITS;

#define VORPELK_AVX2 __attribute__((target("avx2")))
#define VORPELK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The low 32 bits of each lane of a times those of b.
VORPELK_AVX2_INLINE Lane mul32(Lane a, Lane b) {
    return reinterpret_cast<Lane>(
        _mm256_mul_epu32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// The reduction half of a product: t holds the columns, relative to row i, of a * b so far.
VORPELK_AVX2_INLINE void reduce_row(Lane *t, const Lane *n, Lane inverse) {
    Lane q = mul32(t[0], inverse) & DIGIT_MASK;
    _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) t[j] += mul32(q, n[j]);
    // The column is now a multiple of 2^28: pass it on and move to the next.
    t[1] += t[0] >> DIGIT_BITS;
    _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) t[j] = t[j + 1];
    t[D] = Lane{0, 0, 0, 0};
}

// Carries the column sums into 28-bit digits; the value is below 2n < 2^224, so nothing is left.
VORPELK_AVX2_INLINE void normalise(Lane *r, const Lane *t) {
    Lane carry = {0, 0, 0, 0};
    _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) {
        Lane x = t[j] + carry;
        r[j] = x & DIGIT_MASK;
        carry = x >> DIGIT_BITS;
    }
}

// r = a * b / R mod n in each lane, for a, b < 2n (4n < R): r < 2n. Every column sum stays
// below 16 * 2^56 + 2^33 < 2^64.
VORPELK_AVX2_INLINE void lanes_mul(Lane *r, const Lane *a, const Lane *b, const Lane *n,
                                   Lane inverse) {
    Lane t[D + 1] = {};
    _Pragma("GCC unroll 8") for (size_t i = 0; i < D; ++i) {
        _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) t[j] += mul32(a[i], b[j]);
        reduce_row(t, n, inverse);
    }
    normalise(r, t);
}

// r = a * a / R mod n like lanes_mul; row i adds a_i^2 and 2 a_i a_j for j > i only.
VORPELK_AVX2_INLINE void lanes_sqr(Lane *r, const Lane *a, const Lane *n, Lane inverse) {
    Lane twice[D];
    _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) twice[j] = a[j] + a[j];
    Lane t[D + 1] = {};
    _Pragma("GCC unroll 8") for (size_t i = 0; i < D; ++i) {
        t[i] += mul32(a[i], a[i]);
        _Pragma("GCC unroll 8") for (size_t j = i + 1; j < D; ++j) t[j] += mul32(a[i], twice[j]);
        reduce_row(t, n, inverse);
    }
    normalise(r, t);
}

// Digit j of lane i of x, from MontWords.
void to_digits(uint64_t digits[D][MONT_LANES], const MontWord x[MONT_LANES][MONT_MAX_WORDS]) {
    for (size_t i = 0; i < MONT_LANES; ++i) {
        for (size_t j = 0; j < D; ++j) {
            size_t bit = DIGIT_BITS * j;
            size_t word = bit / MONT_WORD_BITS;
            unsigned shift = bit % MONT_WORD_BITS;
            uint64_t value = 0;
            if (word < MONT_MAX_WORDS) {
                value = x[i][word] >> shift;
                if (shift + DIGIT_BITS > MONT_WORD_BITS && word + 1 < MONT_MAX_WORDS)
                    value |= static_cast<uint64_t>(x[i][word + 1]) << (MONT_WORD_BITS - shift);
            }
            digits[j][i] = value & DIGIT_MASK;
        }
    }
}

void from_digits(MontWord x[MONT_LANES][MONT_MAX_WORDS], const uint64_t digits[D][MONT_LANES]) {
    for (size_t i = 0; i < MONT_LANES; ++i) {
        memset(x[i], 0, sizeof(x[i]));
        for (size_t j = 0; j < D; ++j) {
            size_t bit = DIGIT_BITS * j;
            size_t word = bit / MONT_WORD_BITS;
            unsigned shift = bit % MONT_WORD_BITS;
            uint64_t value = digits[j][i];
            if (word < MONT_MAX_WORDS)
                x[i][word] |= static_cast<MontWord>(value << shift);
            if (shift + DIGIT_BITS > MONT_WORD_BITS && word + 1 < MONT_MAX_WORDS)
                x[i][word + 1] |= static_cast<MontWord>(value >> (MONT_WORD_BITS - shift));
        }
    }
}

VORPELK_AVX2 void pow_lanes(uint64_t out[D][MONT_LANES], const uint64_t in[D][MONT_LANES],
                            const WindowedExponent &e, const MontgomeryLanes &l) {
    const Lane *n = reinterpret_cast<const Lane *>(l.modulus);
    const Lane inverse = *reinterpret_cast<const Lane *>(l.inverse);
    const Lane *r_squared = reinterpret_cast<const Lane *>(l.r_squared);
    Lane base[D];
    memcpy(base, in, sizeof(base));
    Lane x[D];
    lanes_mul(x, base, r_squared, n, inverse); // into Montgomery form

    constexpr size_t MAX_ODD_POWERS = 1u << 5;
    Lane odd[MAX_ODD_POWERS][D];
    Lane square[D];
    const size_t count = size_t(1) << (e.window - 1);
    memcpy(odd[0], x, sizeof(x));
    lanes_sqr(square, x, n, inverse);
    for (size_t i = 1; i < count; ++i)
        lanes_mul(odd[i], odd[i - 1], square, n, inverse);

    if (e.steps == 0) {
        // base^0 = 1: R in Montgomery form, which the conversion below maps back to 1.
        Lane one[D] = {};
        one[0] = Lane{1, 1, 1, 1};
        lanes_mul(x, one, r_squared, n, inverse);
    } else {
        memcpy(x, odd[e.digits[0] >> 1], sizeof(x));
    }
    for (size_t s = 1; s < e.steps; ++s) {
        for (unsigned q = e.squarings[s]; q > 0; --q)
            lanes_sqr(x, x, n, inverse);
        lanes_mul(x, x, odd[e.digits[s] >> 1], n, inverse);
    }
    if (e.steps > 0)
        for (size_t q = e.final_squarings; q > 0; --q)
            lanes_sqr(x, x, n, inverse);

    Lane plain_one[D] = {};
    plain_one[0] = Lane{1, 1, 1, 1};
    Lane result[D];
    lanes_mul(result, x, plain_one, n, inverse); // out of Montgomery form: at most n
    memcpy(out, result, sizeof(result));
}

// Digit j (28 bits) of the number held in four 64-bit words, least significant first.
inline uint64_t digit_of(const uint64_t words[4], size_t j) {
    size_t bit = DIGIT_BITS * j;
    size_t word = bit / 64;
    unsigned shift = bit % 64;
    uint64_t value = words[word] >> shift;
    if (shift + DIGIT_BITS > 64 && word + 1 < 4)
        value |= words[word + 1] << (64 - shift);
    return value & DIGIT_MASK;
}

// The doubling of the powers of two: x = 2x in the lanes whose mask is all ones, carried into
// 28-bit digits again. Below 2n before, below 4n after; no n is subtracted, since for
// 16n < R the next squaring brings any value below 4n back below 2n.
VORPELK_AVX2_INLINE void double_where(Lane *x, Lane mask) {
    _Pragma("GCC unroll 8") for (size_t j = 0; j < D; ++j) x[j] += x[j] & mask;
    normalise(x, x);
}

// 2^e[i] mod n[i] in lane i of the sets of four lanes by left-to-right binary powering: a
// squaring per bit of the longest exponent (a shorter one squares 1 first), a doubling per one
// bit. Moduli below R / 16. The sets are independent: squared side by side, the processor
// overlaps their long chains of dependent products.
constexpr size_t SETS = MONT_POW2_GROUP / MONT_LANES;

VORPELK_AVX2 void pow2_lanes(uint64_t out[SETS][D][MONT_LANES],
                             const uint64_t n_digits[SETS][D][MONT_LANES],
                             const uint64_t inverse_digits[SETS][MONT_LANES],
                             const uint64_t one_digits[SETS][D][MONT_LANES],
                             const uint64_t exponents[MONT_POW2_GROUP][4], size_t bits) {
    Lane x[SETS][D], inverse[SETS];
    const Lane *n[SETS];
    for (size_t set = 0; set < SETS; ++set) {
        n[set] = reinterpret_cast<const Lane *>(n_digits[set]);
        inverse[set] = *reinterpret_cast<const Lane *>(inverse_digits[set]);
        memcpy(x[set], one_digits[set], sizeof(x[set]));
    }
    // The exponents' words, shifted so that the bit of the step stands at the top of each lane.
    Lane bits_left[SETS];
    for (size_t i = bits; i-- > 0;) {
        if (i == bits - 1 || i % 64 == 63)
            for (size_t set = 0; set < SETS; ++set)
                for (size_t lane = 0; lane < MONT_LANES; ++lane)
                    bits_left[set][lane] = exponents[set * MONT_LANES + lane][i / 64]
                                           << (63 - i % 64);
        _Pragma("GCC unroll 2") for (size_t set = 0; set < SETS; ++set) {
            lanes_sqr(x[set], x[set], n[set], inverse[set]);
            double_where(x[set], Lane{0, 0, 0, 0} - (bits_left[set] >> 63));
            bits_left[set] <<= 1;
        }
    }
    Lane plain_one[D] = {};
    plain_one[0] = Lane{1, 1, 1, 1};
    for (size_t set = 0; set < SETS; ++set) {
        Lane result[D];
        lanes_mul(result, x[set], plain_one, n[set], inverse[set]); // out of Montgomery form
        memcpy(out[set], result, sizeof(result));
    }
}

} // namespace

bool montgomery_lanes_pow2(mpz_t y[MONT_POW2_GROUP], const mpz_srcptr n[MONT_POW2_GROUP],
                           const mpz_srcptr e[MONT_POW2_GROUP]) {
    if (!__builtin_cpu_supports("avx2"))
        return false;
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        if (mpz_cmp_ui(n[i], 3) < 0 || mpz_even_p(n[i]) ||
            mpz_sizeinbase(n[i], 2) > MONT_LANE_POW2_MAX_BITS || mpz_sgn(e[i]) < 0 ||
            mpz_sizeinbase(e[i], 2) > MONT_LANE_POW2_MAX_BITS)
            return false;
    alignas(32) uint64_t n_digits[SETS][D][MONT_LANES], one_digits[SETS][D][MONT_LANES];
    alignas(32) uint64_t inverse[SETS][MONT_LANES], out[SETS][D][MONT_LANES];
    uint64_t exponents[MONT_POW2_GROUP][4] = {};
    size_t bits = 0;
    mpz_t x;
    mpz_init(x);
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i) {
        const size_t set = i / MONT_LANES, lane = i % MONT_LANES;
        // R mod n: the Montgomery form of 1.
        mpz_set_ui(x, 1);
        mpz_mul_2exp(x, x, DIGIT_BITS * D);
        mpz_mod(x, x, n[i]);
        uint64_t n_words[4] = {}, one_words[4] = {};
        mpz_export(n_words, nullptr, -1, sizeof(uint64_t), 0, 0, n[i]);
        mpz_export(one_words, nullptr, -1, sizeof(uint64_t), 0, 0, x);
        mpz_export(exponents[i], nullptr, -1, sizeof(uint64_t), 0, 0, e[i]);
        for (size_t j = 0; j < D; ++j) {
            n_digits[set][j][lane] = digit_of(n_words, j);
            one_digits[set][j][lane] = digit_of(one_words, j);
        }
        uint64_t n0 = n_digits[set][0][lane];
        uint64_t v = n0; // correct modulo 8; each round doubles the correct bits
        for (int round = 0; round < 5; ++round)
            v *= 2 - n0 * v;
        inverse[set][lane] = (0 - v) & DIGIT_MASK;
        size_t length = mpz_sgn(e[i]) == 0 ? 0 : mpz_sizeinbase(e[i], 2);
        bits = length > bits ? length : bits;
    }
    pow2_lanes(out, n_digits, inverse, one_digits, exponents, bits);
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i) {
        const size_t set = i / MONT_LANES, lane = i % MONT_LANES;
        mpz_set_ui(y[i], 0);
        for (size_t j = D; j-- > 0;) {
            mpz_mul_2exp(y[i], y[i], DIGIT_BITS);
            mpz_add_ui(y[i], y[i], static_cast<unsigned long>(out[set][j][lane]));
        }
        // The conversion gives n itself for a residue 0.
        if (mpz_cmp(y[i], n[i]) == 0)
            mpz_set_ui(y[i], 0);
    }
    mpz_clear(x);
    return true;
}

bool montgomery_lanes_setup(MontgomeryLanes &l, const mpz_t modulus) {
    if (!__builtin_cpu_supports("avx2"))
        return false;
    if (mpz_cmp_ui(modulus, 3) < 0 || mpz_even_p(modulus) ||
        mpz_sizeinbase(modulus, 2) > MONT_LANE_MAX_BITS)
        return false;
    mpz_t x;
    mpz_init(x);
    for (size_t j = 0; j < D; ++j) {
        mpz_tdiv_q_2exp(x, modulus, DIGIT_BITS * j);
        uint64_t digit = mpz_getlimbn(x, 0) & DIGIT_MASK;
        for (size_t i = 0; i < MONT_LANES; ++i)
            l.modulus[j][i] = digit;
    }
    uint64_t n0 = l.modulus[0][0];
    uint64_t inverse = n0; // correct modulo 8; each round doubles the correct bits
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - n0 * inverse;
    inverse = (0 - inverse) & DIGIT_MASK;
    for (size_t i = 0; i < MONT_LANES; ++i)
        l.inverse[i] = inverse;
    mpz_set_ui(x, 1);
    mpz_mul_2exp(x, x, 2 * DIGIT_BITS * D);
    mpz_mod(x, x, modulus);
    for (size_t j = 0; j < D; ++j) {
        mpz_t digit;
        mpz_init(digit);
        mpz_tdiv_q_2exp(digit, x, DIGIT_BITS * j);
        uint64_t value = mpz_getlimbn(digit, 0) & DIGIT_MASK;
        mpz_clear(digit);
        for (size_t i = 0; i < MONT_LANES; ++i)
            l.r_squared[j][i] = value;
    }
    l.words = (mpz_sizeinbase(modulus, 2) + MONT_WORD_BITS - 1) / MONT_WORD_BITS;
    memset(l.modulus_words, 0, sizeof(l.modulus_words));
    mpz_export(l.modulus_words, nullptr, -1, sizeof(MontWord), 0, 0, modulus);
    mpz_clear(x);
    return true;
}

void montgomery_lanes_pow(MontWord r[MONT_LANES][MONT_MAX_WORDS],
                          const MontWord base[MONT_LANES][MONT_MAX_WORDS],
                          const WindowedExponent &e, const MontgomeryLanes &l) {
    alignas(32) uint64_t in[D][MONT_LANES];
    alignas(32) uint64_t out[D][MONT_LANES];
    to_digits(in, base);
    pow_lanes(out, in, e, l);
    from_digits(r, out);
    // The conversion gives n itself for a residue 0.
    for (size_t i = 0; i < MONT_LANES; ++i)
        if (memcmp(r[i], l.modulus_words, sizeof(l.modulus_words)) == 0)
            memset(r[i], 0, sizeof(r[i]));
}

#else

bool montgomery_lanes_pow2(mpz_t[MONT_POW2_GROUP], const mpz_srcptr[MONT_POW2_GROUP],
                           const mpz_srcptr[MONT_POW2_GROUP]) {
    return false;
}

bool montgomery_lanes_setup(MontgomeryLanes &, const mpz_t) {
    return false;
}

void montgomery_lanes_pow(MontWord[MONT_LANES][MONT_MAX_WORDS],
                          const MontWord[MONT_LANES][MONT_MAX_WORDS], const WindowedExponent &,
                          const MontgomeryLanes &) {}

#endif
