// Montgomery arithmetic on fixed-width words. Every loop runs over a word count fixed at compile
// time, so that each modulus size gets fully unrolled code.
#include "engine/montgomery.h"

#include "engine/memory.h"

#include <cstring>
#include <type_traits>

namespace {

// Calls f(words, lazy) with the modulus's word count and whether it leaves two bits spare, both
// as compile-time constants.
template <size_t L, typename F> void with_reduction(const Montgomery &m, F &&f) {
    if (m.lazy)
        f(std::integral_constant<size_t, L>(), std::true_type());
    else
        f(std::integral_constant<size_t, L>(), std::false_type());
}

template <typename F> void with_words(const Montgomery &m, F &&f) {
    switch (m.words) {
    case 1:
        return with_reduction<1>(m, f);
    case 2:
        return with_reduction<2>(m, f);
    case 3:
        return with_reduction<3>(m, f);
    case 4:
        return with_reduction<4>(m, f);
    }
    if constexpr (MONT_MAX_WORDS > 4) {
        switch (m.words) {
        case 5:
            return with_reduction<5>(m, f);
        case 6:
            return with_reduction<6>(m, f);
        case 7:
            return with_reduction<7>(m, f);
        case 8:
            return with_reduction<8>(m, f);
        }
    }
}

// The word loops below are short and of fixed length; unrolled, their words stay in registers.
#define VORPELK_UNROLL _Pragma("GCC unroll 8")

#if defined(VORPELK_MONT_WIDE_WORDS)
using Wide = unsigned __int128;
#else
using Wide = uint64_t;
#endif

// A column sum of word products: two words and the carries out of them.
struct Accumulator {
    Wide low;
    MontWord high;
};

inline void add_product(Accumulator &acc, MontWord x, MontWord y) {
    Wide p = static_cast<Wide>(x) * y;
    acc.low += p;
    acc.high += acc.low < p;
}

inline void add_sum(Accumulator &acc, const Accumulator &s) {
    acc.low += s.low;
    acc.high += s.high + (acc.low < s.low);
}

// Moves the accumulator one word down, to the next column.
inline void next_column(Accumulator &acc) {
    acc.low = (acc.low >> MONT_WORD_BITS) | (static_cast<Wide>(acc.high) << MONT_WORD_BITS);
    acc.high = 0;
}

// Ends a product: the columns L to 2L - 1 are in t, the carry beyond them in acc. Strict
// reduction subtracts n once when the value is at least n, choosing without a branch, since
// which way it goes is as good as random.
template <size_t L, bool LAZY>
inline void finish(MontWord *r, const MontWord *t, const Accumulator &acc, const MontWord *n) {
    if constexpr (LAZY) {
        VORPELK_UNROLL
        for (size_t j = 0; j < L; ++j)
            r[j] = t[j];
    } else {
        MontWord carry = static_cast<MontWord>(acc.low >> MONT_WORD_BITS);
        MontWord d[L];
        MontWord borrow = 0;
        VORPELK_UNROLL
        for (size_t j = 0; j < L; ++j) {
            MontWord x = t[j] - n[j];
            MontWord below = t[j] < n[j];
            d[j] = x - borrow;
            borrow = below | (x < borrow);
        }
        MontWord keep_difference = static_cast<MontWord>(0) - ((carry | (borrow ^ 1)) & 1);
        VORPELK_UNROLL
        for (size_t j = 0; j < L; ++j)
            r[j] = (d[j] & keep_difference) | (t[j] & ~keep_difference);
    }
}

// The column of the quotient words: q[j] * n[i - j] for every j < i that meets a word of n.
template <size_t L>
inline void add_quotient_column(Accumulator &acc, size_t i, const MontWord *q, const MontWord *n) {
    const size_t lo = i < L ? 0 : i - L + 1;
    const size_t hi = i < L ? i : L - 1;
    VORPELK_UNROLL
    for (size_t j = lo; j <= hi; ++j)
        if (i >= L || j < i)
            add_product(acc, q[j], n[i - j]);
}

// Closes column i: below L it picks the quotient word that clears the column, from L on the
// column is a word of the result.
template <size_t L>
inline void close_column(Accumulator &acc, size_t i, MontWord *q, MontWord *t, const MontWord *n,
                         MontWord inverse) {
    if (i < L) {
        q[i] = static_cast<MontWord>(acc.low) * inverse;
        add_product(acc, q[i], n[0]);
    } else {
        t[i - L] = static_cast<MontWord>(acc.low);
    }
    next_column(acc);
}

// r = a * b / R mod n, column by column (product scanning), with the multiples of n that clear
// the low words summed into the same columns. Strict (LAZY false): a, b < n give r < n. Lazy,
// for 4n < R: a, b < 2n give r < 2n without a final subtraction, since
// (a * b + q * n) / R < (4n^2 + R * n) / R < 2n.
template <size_t L, bool LAZY>
inline void mul_fixed(MontWord *r, const MontWord *a, const MontWord *b, const MontWord *n,
                      MontWord inverse) {
    MontWord q[L];
    MontWord t[L];
    Accumulator acc = {0, 0};
    VORPELK_UNROLL
    for (size_t i = 0; i + 1 < 2 * L; ++i) {
        const size_t lo = i < L ? 0 : i - L + 1;
        const size_t hi = i < L ? i : L - 1;
        // Two sums, so that the products of a and b need not wait for the quotient words.
        Accumulator ab = {0, 0};
        Accumulator qn = {0, 0};
        VORPELK_UNROLL
        for (size_t j = lo; j <= hi; ++j)
            add_product(ab, a[j], b[i - j]);
        add_quotient_column<L>(qn, i, q, n);
        add_sum(acc, ab);
        add_sum(acc, qn);
        close_column<L>(acc, i, q, t, n, inverse);
    }
    t[L - 1] = static_cast<MontWord>(acc.low);
    finish<L, LAZY>(r, t, acc, n);
}

// r = a * a / R mod n like mul_fixed, each product of two different words computed once and
// added twice.
template <size_t L, bool LAZY>
inline void sqr_fixed(MontWord *r, const MontWord *a, const MontWord *n, MontWord inverse) {
    MontWord q[L];
    MontWord t[L];
    Accumulator acc = {0, 0};
    VORPELK_UNROLL
    for (size_t i = 0; i + 1 < 2 * L; ++i) {
        const size_t lo = i < L ? 0 : i - L + 1;
        Accumulator cross = {0, 0};
        Accumulator qn = {0, 0};
        // The pairs j < i - j of the column; both words lie within a.
        VORPELK_UNROLL
        for (size_t j = lo; 2 * j < i; ++j)
            add_product(cross, a[j], a[i - j]);
        add_quotient_column<L>(qn, i, q, n);
        add_sum(acc, cross);
        add_sum(acc, cross);
        if (i % 2 == 0)
            add_product(acc, a[i / 2], a[i / 2]);
        add_sum(acc, qn);
        close_column<L>(acc, i, q, t, n, inverse);
    }
    t[L - 1] = static_cast<MontWord>(acc.low);
    finish<L, LAZY>(r, t, acc, n);
}

template <size_t L, bool LAZY>
void pow_fixed(MontWord *r, const MontWord *base, const WindowedExponent &e, const Montgomery &m) {
    // Odd powers base^1, base^3, ..., base^(2^window - 1).
    constexpr size_t MAX_ODD_POWERS = 1u << 5;
    MontWord odd[MAX_ODD_POWERS][L];
    MontWord square[L];
    const size_t count = size_t(1) << (e.window - 1);
    memcpy(odd[0], base, sizeof(odd[0]));
    sqr_fixed<L, LAZY>(square, base, m.modulus, m.inverse);
    for (size_t i = 1; i < count; ++i)
        mul_fixed<L, LAZY>(odd[i], odd[i - 1], square, m.modulus, m.inverse);

    MontWord x[L];
    memcpy(x, m.one, sizeof(x));
    for (size_t s = 0; s < e.steps; ++s) {
        if (s == 0) {
            // The first multiplication meets x = 1: no squarings, no product.
            memcpy(x, odd[e.digits[0] >> 1], sizeof(x));
            continue;
        }
        for (unsigned q = e.squarings[s]; q > 0; --q)
            sqr_fixed<L, LAZY>(x, x, m.modulus, m.inverse);
        mul_fixed<L, LAZY>(x, x, odd[e.digits[s] >> 1], m.modulus, m.inverse);
    }
    if (e.steps > 0)
        for (size_t q = e.final_squarings; q > 0; --q)
            sqr_fixed<L, LAZY>(x, x, m.modulus, m.inverse);
    memcpy(r, x, sizeof(x));
}

// x = 2x mod n, for x below n (or below 2n where lazy); the result is below n.
template <size_t L, bool LAZY> inline void double_fixed(MontWord *x, const MontWord *n) {
    MontWord carry = 0;
    VORPELK_UNROLL
    for (size_t j = 0; j < L; ++j) {
        MontWord top = x[j] >> (MONT_WORD_BITS - 1);
        x[j] = (x[j] << 1) | carry;
        carry = top;
    }
    // Below 4n: n is subtracted at most three times, while a carry is out or x is at least n.
    for (;;) {
        bool below = carry == 0;
        if (below) {
            below = false;
            for (size_t j = L; j-- > 0;) {
                if (x[j] != n[j]) {
                    below = x[j] < n[j];
                    break;
                }
            }
        }
        if (below)
            return;
        MontWord borrow = 0;
        VORPELK_UNROLL
        for (size_t j = 0; j < L; ++j) {
            MontWord d = x[j] - n[j];
            MontWord under = x[j] < n[j];
            x[j] = d - borrow;
            borrow = under | (d < borrow);
        }
        carry -= borrow;
    }
}

// 2^e by left-to-right binary powering: a squaring per bit, and a doubling, which costs a few
// additions, per one bit; no table and no products.
template <size_t L, bool LAZY> void pow2_fixed(MontWord *r, const mpz_t e, const Montgomery &m) {
    MontWord x[L];
    memcpy(x, m.one, sizeof(x));
    if (mpz_sgn(e) != 0) {
        double_fixed<L, LAZY>(x, m.modulus); // the top bit
        for (size_t i = mpz_sizeinbase(e, 2) - 1; i-- > 0;) {
            sqr_fixed<L, LAZY>(x, x, m.modulus, m.inverse);
            if (mpz_tstbit(e, i))
                double_fixed<L, LAZY>(x, m.modulus);
        }
    }
    memcpy(r, x, sizeof(x));
}

// The w-bit digit of k (least significant word first) that starts at bit `position`.
inline unsigned digit_at(const MontWord *k, size_t position, unsigned w) {
    size_t word = position / MONT_WORD_BITS;
    unsigned shift = position % MONT_WORD_BITS;
    MontWord value = k[word] >> shift;
    if (shift + w > MONT_WORD_BITS && word + 1 < MONT_MAX_WORDS)
        value |= k[word + 1] << (MONT_WORD_BITS - shift);
    return static_cast<unsigned>(value & ((MontWord(1) << w) - 1));
}

template <size_t L, bool LAZY>
void fixed_base_pow_fixed(MontWord *r, const FixedBaseTable &t, const MontWord *k,
                          const Montgomery &m) {
    const size_t per_digit = (size_t(1) << t.window) - 1;
    MontWord x[L];
    bool started = false;
    for (size_t j = 0; j < t.digits; ++j) {
        unsigned d = digit_at(k, j * t.window, t.window);
        if (d == 0)
            continue;
        const MontWord *entry = t.entries + (j * per_digit + d - 1) * L;
        if (started) {
            mul_fixed<L, LAZY>(x, x, entry, m.modulus, m.inverse);
        } else {
            memcpy(x, entry, sizeof(x));
            started = true;
        }
    }
    memcpy(r, started ? x : m.one, sizeof(x));
}

template <size_t L, bool LAZY>
void fill_table(FixedBaseTable &t, const MontWord *base, const Montgomery &m) {
    const size_t per_digit = (size_t(1) << t.window) - 1;
    MontWord *entry = t.entries;
    for (size_t j = 0; j < t.digits; ++j) {
        // entry (j, 1) is the base raised to 2^(window * j): the last entry of the previous
        // digit, base^((2^window - 1) * 2^(window * (j - 1))), times the first.
        MontWord *first = entry;
        if (j == 0)
            memcpy(first, base, L * sizeof(MontWord));
        else
            mul_fixed<L, LAZY>(first, first - L, first - per_digit * L, m.modulus, m.inverse);
        for (size_t d = 1; d < per_digit; ++d)
            mul_fixed<L, LAZY>(first + d * L, first + (d - 1) * L, first, m.modulus, m.inverse);
        entry += per_digit * L;
    }
}

// Exports x (0 <= x < 2^(MONT_WORD_BITS * words)) to exactly m.words words.
void export_words(MontWord *r, const mpz_t x, const Montgomery &m) {
    size_t written = 0;
    memset(r, 0, m.words * sizeof(MontWord));
    mpz_export(r, &written, -1, sizeof(MontWord), 0, 0, x);
}

} // namespace

bool montgomery_setup(Montgomery &m, const mpz_t modulus) {
    if (mpz_cmp_ui(modulus, 3) < 0 || mpz_even_p(modulus) ||
        mpz_sizeinbase(modulus, 2) > MONT_MAX_BITS)
        return false;
    size_t bits = mpz_sizeinbase(modulus, 2);
    m.words = (bits + MONT_WORD_BITS - 1) / MONT_WORD_BITS;
    m.lazy = bits + 2 <= MONT_WORD_BITS * m.words;
    export_words(m.modulus, modulus, m);
    // Newton's iteration doubles the correct low bits of n^-1 each round, from 3 bits (an odd n
    // is its own inverse modulo 8).
    MontWord inverse = m.modulus[0];
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - m.modulus[0] * inverse;
    m.inverse = static_cast<MontWord>(0) - inverse;
    mpz_t r;
    mpz_init_set_ui(r, 1);
    mpz_mul_2exp(r, r, MONT_WORD_BITS * m.words);
    mpz_mod(r, r, modulus);
    export_words(m.one, r, m);
    mpz_mul(r, r, r);
    mpz_mod(r, r, modulus);
    export_words(m.r_squared, r, m);
    mpz_clear(r);
    return true;
}

void montgomery_mul(MontWord *r, const MontWord *a, const MontWord *b, const Montgomery &m) {
    with_words(m, [&](auto L, auto lazy) {
        mul_fixed<decltype(L)::value, decltype(lazy)::value>(r, a, b, m.modulus, m.inverse);
    });
}

void montgomery_plain_words(MontWord *r, const mpz_t x, const Montgomery &m) {
    export_words(r, x, m);
}

void montgomery_from_number(MontWord *r, const mpz_t x, const Montgomery &m) {
    MontWord plain[MONT_MAX_WORDS];
    export_words(plain, x, m);
    montgomery_mul(r, plain, m.r_squared, m);
}

void montgomery_to_number(mpz_t x, const MontWord *a, const Montgomery &m) {
    MontWord one[MONT_MAX_WORDS] = {1};
    MontWord plain[MONT_MAX_WORDS] = {};
    // (a + q * n) / R is at most n, and n itself only for a residue 0, which the subtraction in
    // montgomery_plain_to_number turns into 0.
    montgomery_mul(plain, a, one, m);
    montgomery_plain_to_number(x, plain, m);
}

void montgomery_plain_to_number(mpz_t x, const MontWord *a, const Montgomery &m) {
    // Below 2n: one subtraction of n at most.
    MontWord reduced[MONT_MAX_WORDS];
    MontWord borrow = 0;
    for (size_t j = 0; j < m.words; ++j) {
        MontWord d = a[j] - m.modulus[j];
        MontWord below = a[j] < m.modulus[j];
        reduced[j] = d - borrow;
        borrow = below | (d < borrow);
    }
    mpz_import(x, m.words, -1, sizeof(MontWord), 0, 0, borrow ? a : reduced);
}

bool montgomery_is_zero(const MontWord *a, const Montgomery &m) {
    bool zero = true;
    for (size_t j = 0; j < m.words; ++j)
        zero = zero && a[j] == 0;
    // A lazily reduced residue 0 may be held as n.
    return zero || memcmp(a, m.modulus, m.words * sizeof(MontWord)) == 0;
}

bool windowed_exponent_setup(WindowedExponent &e, const mpz_t exponent) {
    e.steps = 0;
    e.final_squarings = 0;
    e.window = 1;
    if (mpz_sgn(exponent) == 0)
        return true;
    size_t bits = mpz_sizeinbase(exponent, 2);
    if (bits > MONT_MAX_EXPONENT_BITS)
        return false;
    // The window that needs the fewest products for the exponent's length, odd powers included.
    e.window = bits > 600 ? 6 : bits > 160 ? 5 : bits > 48 ? 4 : bits > 12 ? 3 : bits > 4 ? 2 : 1;
    size_t pending = 0;
    for (size_t i = bits; i-- > 0;) {
        if (!mpz_tstbit(exponent, i)) {
            ++pending;
            continue;
        }
        // The longest window of at most `window` bits from bit i down that ends on a one.
        size_t j = i + 1 >= e.window ? i + 1 - e.window : 0;
        while (!mpz_tstbit(exponent, j))
            ++j;
        unsigned digit = 0;
        for (size_t b = i + 1; b-- > j;)
            digit = 2 * digit + static_cast<unsigned>(mpz_tstbit(exponent, b));
        e.squarings[e.steps] = static_cast<uint16_t>(pending + (i - j + 1));
        e.digits[e.steps] = static_cast<uint16_t>(digit);
        ++e.steps;
        pending = 0;
        i = j; // the loop's decrement moves below the window
    }
    e.final_squarings = pending;
    return true;
}

void montgomery_pow(MontWord *r, const MontWord *base, const WindowedExponent &e,
                    const Montgomery &m) {
    with_words(m, [&](auto L, auto lazy) {
        pow_fixed<decltype(L)::value, decltype(lazy)::value>(r, base, e, m);
    });
}

void montgomery_pow2(MontWord *r, const mpz_t exponent, const Montgomery &m) {
    with_words(m, [&](auto L, auto lazy) {
        pow2_fixed<decltype(L)::value, decltype(lazy)::value>(r, exponent, m);
    });
}

size_t fixed_base_words(size_t exponent_bits, unsigned window, const Montgomery &m) {
    size_t digits = (exponent_bits + window - 1) / window;
    size_t per_digit = (size_t(1) << window) - 1;
    if (digits != 0 && per_digit > SIZE_MAX / digits / m.words / sizeof(MontWord))
        return 0;
    return digits * per_digit * m.words;
}

bool fixed_base_setup(FixedBaseTable &t, const MontWord *base, size_t exponent_bits,
                      unsigned window, const Montgomery &m) {
    t.window = window;
    t.digits = (exponent_bits + window - 1) / window;
    t.entries = nullptr;
    size_t words = fixed_base_words(exponent_bits, window, m);
    if (words == 0 && t.digits != 0)
        return false;
    t.entries = static_cast<MontWord *>(memory_alloc(words * sizeof(MontWord)));
    if (!t.entries)
        return false;
    with_words(m, [&](auto L, auto lazy) {
        fill_table<decltype(L)::value, decltype(lazy)::value>(t, base, m);
    });
    return true;
}

void fixed_base_pow(MontWord *r, const FixedBaseTable &t, const MontWord *k, const Montgomery &m) {
    with_words(m, [&](auto L, auto lazy) {
        fixed_base_pow_fixed<decltype(L)::value, decltype(lazy)::value>(r, t, k, m);
    });
}

void fixed_base_release(FixedBaseTable &t) {
    memory_free(t.entries);
    t.entries = nullptr;
}
