// Lanczos modulo a prime q of up to 256 bits on A^T D A, A = [m | dense], the sparse matrix m in
// two packed copies (its rows and its columns) so that both products of a round split by rows, in
// chunks that the members of a team take as they come, and the dense columns' products by chunks
// of rows. Residues are fixed arrays of limbs, the limb count a template parameter chosen once per
// solve.
#include "lab/sparse_solve.h"

#include "engine/memory.h"
#include "engine/montgomery.h"
#include "lab/mul_wide.h"
#include "lab/splitmix.h"

#include <atomic>
#include <cstring>

// On x86-64 the sums of a row and the columns of a product run in chains of additions with carry,
// which keep them in registers; elsewhere each limb is summed apart in a double word.
#if defined(VORPELK_MONT_WIDE_WORDS) && defined(__x86_64__)
#define VORPELK_SOLVE_CARRY_CHAIN 1
#endif

namespace {

// ---- Limbs -----------------------------------------------------------------------------------

// The limb is the engine's Montgomery word: 64 bits where the compiler has a 128-bit product,
// else 32 bits (32-bit Windows, WebAssembly).
using Limb = MontWord;
constexpr unsigned LIMB_BITS = 8 * sizeof(Limb);
#if defined(VORPELK_MONT_WIDE_WORDS)
using Wide = unsigned __int128;
using SignedWide = __int128;
#else
using Wide = uint64_t;
using SignedWide = int64_t;
#endif
constexpr size_t MAX_LIMBS = SOLVE_MAX_BITS / LIMB_BITS;

// Limbs above the N of a residue that hold a signed sum of up to 2^31 entries of up to 2^31 times
// a residue: 64 bits.
constexpr size_t SPARE_LIMBS = 64 / LIMB_BITS;

// a -= b on n limbs; returns the borrow.
inline Limb limbs_sub(Limb *a, const Limb *b, size_t n) {
    Limb borrow = 0;
    for (size_t k = 0; k < n; ++k) {
        Limb d = a[k] - b[k];
        Limb below = a[k] < b[k];
        a[k] = d - borrow;
        borrow = below | (d < borrow);
    }
    return borrow;
}

void limbs_from_number(Limb *r, size_t n, const mpz_t x) {
    memset(r, 0, n * sizeof(Limb));
    mpz_export(r, nullptr, -1, sizeof(Limb), 0, 0, x);
}

void number_from_limbs(mpz_t x, const Limb *a, size_t n) {
    mpz_import(x, n, -1, sizeof(Limb), 0, 0, a);
}

// ---- The field -------------------------------------------------------------------------------

// The modulus and what its reductions need. A residue is N limbs, least significant first, below
// q; the vectors hold plain residues, and the scalars that multiply them are held times R =
// 2^(N * LIMB_BITS) modulo q, so that one Montgomery reduction gives a plain product.
template <size_t N> struct Field {
    Limb q[N];
    Limb inverse;        // -q^-1 mod 2^LIMB_BITS
    Limb r_inverse[N];   // R^-1 mod q
    bool wide;           // 2q > R: a reduction of a sum of two products may pass 2q
    unsigned low_bits;   // bits of q less one: the quotient estimate reads the bits above these
    uint64_t reciprocal; // floor(2^(low_bits + 64) / q), below 2^64 since q is not a power of 2
    Limb bias[N + 2];    // q * 2^62, where every sum of a row starts, so that it stays positive
};

template <size_t N> void field_setup(Field<N> &f, const mpz_t q) {
    limbs_from_number(f.q, N, q);
    Limb inv = f.q[0]; // correct modulo 8; each round doubles the correct bits
    for (int i = 0; i < 5; ++i)
        inv *= 2 - f.q[0] * inv;
    f.inverse = 0 - inv;
    mpz_t t;
    mpz_init_set_ui(t, 1);
    mpz_mul_2exp(t, t, N * LIMB_BITS);
    f.wide = mpz_sizeinbase(q, 2) == N * LIMB_BITS;
    mpz_invert(t, t, q);
    limbs_from_number(f.r_inverse, N, t);
    f.low_bits = static_cast<unsigned>(mpz_sizeinbase(q, 2)) - 1;
    mpz_set_ui(t, 1);
    mpz_mul_2exp(t, t, f.low_bits + 64);
    mpz_fdiv_q(t, t, q);
    uint64_t r = 0;
    mpz_export(&r, nullptr, -1, sizeof(r), 0, 0, t);
    f.reciprocal = r;
    mpz_mul_2exp(t, q, 62);
    limbs_from_number(f.bias, N + 2, t);
    mpz_clear(t);
}

// r = t - q when top (a limb above t's N) is set or t >= q, else t: without a branch, since the
// outcome is a coin toss.
template <size_t N> inline void subtract_once(Limb *r, const Limb *t, Limb top, const Limb *q) {
    Limb d[N];
    Limb borrow = 0;
    for (size_t k = 0; k < N; ++k) {
        Limb x = t[k] - q[k];
        Limb below = t[k] < q[k];
        d[k] = x - borrow;
        borrow = below | (x < borrow);
    }
    const Limb keep_difference = 0 - static_cast<Limb>((top != 0) | (borrow == 0));
    for (size_t k = 0; k < N; ++k)
        r[k] = (d[k] & keep_difference) | (t[k] & ~keep_difference);
}

// y (N + 1 limbs) -= q when y >= q, without a branch.
template <size_t N> inline void subtract_once_wide(Limb *y, const Limb *q) {
    Limb d[N + 1];
    Limb borrow = 0;
    for (size_t k = 0; k < N; ++k) {
        Limb x = y[k] - q[k];
        Limb below = y[k] < q[k];
        d[k] = x - borrow;
        borrow = below | (x < borrow);
    }
    d[N] = y[N] - borrow;
    const Limb keep_difference = 0 - static_cast<Limb>(y[N] >= borrow);
    for (size_t k = 0; k <= N; ++k)
        y[k] = (d[k] & keep_difference) | (y[k] & ~keep_difference);
}

// r = a + b mod q for residues a and b; r may be a or b.
template <size_t N> inline void mod_add(Limb *r, const Limb *a, const Limb *b, const Limb *q) {
    Limb t[N];
    Limb carry = 0;
    for (size_t k = 0; k < N; ++k) {
        Limb x = a[k] + carry;
        carry = x < carry;
        t[k] = x + b[k];
        carry += t[k] < b[k];
    }
    subtract_once<N>(r, t, carry, q);
}

// ---- Products of residues ------------------------------------------------------------------

// With N fixed, the loops over limbs unroll into straight code that keeps its sums in registers;
// the compilers leave loops whose bounds depend on an outer one rolled unless told.
#define VORPELK_UNROLL _Pragma("GCC unroll 16")

// A column sum of limb products: three limbs, the lowest first.
struct ColumnSum {
    Limb low, high, top;
};

// c += a * b. On x86-64 the product's two halves go straight into an addition chain: the
// compilers' own code for this keeps the carry in a byte register and spills the sums.
inline void column_add(ColumnSum &c, Limb a, Limb b) {
#if defined(VORPELK_SOLVE_CARRY_CHAIN)
    uint64_t high_half;
    asm("mulq %[b]\n\t"
        "addq %%rax, %[low]\n\t"
        "adcq %%rdx, %[high]\n\t"
        "adcq $0, %[top]"
        : [low] "+r"(c.low), [high] "+r"(c.high), [top] "+r"(c.top), "+a"(a), "=d"(high_half)
        : [b] "rm"(b)
        : "cc");
#else
    const Wide p = static_cast<Wide>(a) * b;
    const Wide low = ((static_cast<Wide>(c.high) << LIMB_BITS) | c.low) + p;
    c.top += low < p;
    c.low = static_cast<Limb>(low);
    c.high = static_cast<Limb>(low >> LIMB_BITS);
#endif
}

// c += 2 a b, from one product.
inline void column_add_twice(ColumnSum &c, Limb a, Limb b) {
#if defined(VORPELK_SOLVE_CARRY_CHAIN)
    uint64_t high_half;
    asm("mulq %[b]\n\t"
        "addq %%rax, %[low]\n\t"
        "adcq %%rdx, %[high]\n\t"
        "adcq $0, %[top]\n\t"
        "addq %%rax, %[low]\n\t"
        "adcq %%rdx, %[high]\n\t"
        "adcq $0, %[top]"
        : [low] "+r"(c.low), [high] "+r"(c.high), [top] "+r"(c.top), "+a"(a), "=d"(high_half)
        : [b] "rm"(b)
        : "cc");
#else
    const Wide p = static_cast<Wide>(a) * b;
    for (int twice = 0; twice < 2; ++twice) {
        const Wide low = ((static_cast<Wide>(c.high) << LIMB_BITS) | c.low) + p;
        c.top += low < p;
        c.low = static_cast<Limb>(low);
        c.high = static_cast<Limb>(low >> LIMB_BITS);
    }
#endif
}

// The column's lowest limb, the column shifted down by one limb.
inline Limb column_shift(ColumnSum &c) {
    const Limb out = c.low;
    c.low = c.high;
    c.high = c.top;
    c.top = 0;
    return out;
}

// p (2N limbs) = a * b, column by column.
template <size_t N> inline void full_product(Limb *p, const Limb *a, const Limb *b) {
    ColumnSum c = {0, 0, 0};
    VORPELK_UNROLL
    for (size_t k = 0; k < 2 * N - 1; ++k) {
        const size_t end = k < N ? k + 1 : N;
        VORPELK_UNROLL
        for (size_t i = k < N ? 0 : k - N + 1; i < end; ++i)
            column_add(c, a[i], b[k - i]);
        p[k] = column_shift(c);
    }
    p[2 * N - 1] = c.low;
}

// p (2N limbs) = a^2, column by column: each product of two different limbs once, added twice.
template <size_t N> inline void full_square(Limb *p, const Limb *a) {
    ColumnSum c = {0, 0, 0};
    VORPELK_UNROLL
    for (size_t k = 0; k < 2 * N - 1; ++k) {
        VORPELK_UNROLL
        for (size_t i = k < N ? 0 : k - N + 1; i < k - i; ++i)
            column_add_twice(c, a[i], a[k - i]);
        if (k % 2 == 0)
            column_add(c, a[k / 2], a[k / 2]);
        p[k] = column_shift(c);
    }
    p[2 * N - 1] = c.low;
}

// y (L + SPARE_LIMBS limbs) = a * d for a of L limbs and d below 2^64.
template <size_t L> inline void small_product(Limb *y, const Limb *a, uint64_t d) {
    Limb digits[SPARE_LIMBS];
    VORPELK_UNROLL
    for (size_t j = 0; j < SPARE_LIMBS; ++j)
        digits[j] = static_cast<Limb>(d >> (j * LIMB_BITS % 64));
    VORPELK_UNROLL
    for (size_t j = 0; j < SPARE_LIMBS; ++j) {
        Wide carry = 0;
        VORPELK_UNROLL
        for (size_t k = 0; k < L; ++k) {
            const Wide t = static_cast<Wide>(a[k]) * digits[j] + (j == 0 ? 0 : y[j + k]) + carry;
            y[j + k] = static_cast<Limb>(t);
            carry = t >> LIMB_BITS;
        }
        y[j + L] = static_cast<Limb>(carry);
    }
}

// r = y / 2^(K LIMB_BITS) modulo q, fully reduced, for y of N + K + 1 limbs (overwritten, the top
// one 0) below 2^(K LIMB_BITS) q. Each of K steps of Montgomery's reduction adds the multiple of q
// that clears the lowest limb, so that the shifted y is below y / 2^(K LIMB_BITS) + q < 2q: one
// subtraction, on N + 1 limbs since 2q may pass R. A sum of a row reduced this way is a constant
// times its value, and Lanczos on a constant times A is Lanczos on A.
template <size_t N, size_t K> inline void shift_reduce(Limb *r, Limb *y, const Field<N> &f) {
    VORPELK_UNROLL
    for (size_t s = 0; s < K; ++s) {
        const Limb m = y[s] * f.inverse;
        Wide carry = 0;
        VORPELK_UNROLL
        for (size_t k = 0; k < N; ++k) {
            carry += static_cast<Wide>(m) * f.q[k] + y[s + k];
            y[s + k] = static_cast<Limb>(carry);
            carry >>= LIMB_BITS;
        }
        VORPELK_UNROLL
        for (size_t k = s + N; k <= N + K; ++k) {
            carry += y[k];
            y[k] = static_cast<Limb>(carry);
            carry >>= LIMB_BITS;
        }
    }
    subtract_once<N>(r, y + K, y[N + K], f.q);
}

// r = (a x + b y) / R mod q, fully reduced, for residues x, y and a, b below q: with a and b held
// times R, r is the plain a x + b y. The columns of both products and of the reduction are summed
// together, so that the two products take one reduction.
template <size_t N>
inline void mont_combine(Limb *r, const Limb *a, const Limb *x, const Limb *b, const Limb *y,
                         const Field<N> &f) {
    Limb m[N];
    ColumnSum c = {0, 0, 0};
    VORPELK_UNROLL
    for (size_t k = 0; k < N; ++k) {
        VORPELK_UNROLL
        for (size_t i = 0; i < k; ++i) {
            column_add(c, a[i], x[k - i]);
            column_add(c, b[i], y[k - i]);
            column_add(c, m[i], f.q[k - i]);
        }
        column_add(c, a[k], x[0]);
        column_add(c, b[k], y[0]);
        m[k] = c.low * f.inverse;
        column_add(c, m[k], f.q[0]); // the column's low limb becomes 0
        column_shift(c);
    }
    Limb t[N + 1];
    VORPELK_UNROLL
    for (size_t k = N; k < 2 * N - 1; ++k) {
        VORPELK_UNROLL
        for (size_t i = k - N + 1; i < N; ++i) {
            column_add(c, a[i], x[k - i]);
            column_add(c, b[i], y[k - i]);
            column_add(c, m[i], f.q[k - i]);
        }
        t[k - N] = column_shift(c);
    }
    t[N - 1] = column_shift(c);
    t[N] = c.low;
    // t < (2q^2 + Rq) / R = q (1 + 2q / R): below 2q, or below 3q where 2q > R.
    if (f.wide)
        subtract_once_wide<N>(t, f.q);
    subtract_once<N>(r, t, t[N], f.q);
}

// s (2N + SPARE_LIMBS limbs) += p (2N limbs): a sum of fewer than 2^64 products of residues.
template <size_t N> inline void sum_add(Limb *s, const Limb *p) {
    Wide carry = 0;
    VORPELK_UNROLL
    for (size_t k = 0; k < 2 * N; ++k) {
        carry += static_cast<Wide>(s[k]) + p[k];
        s[k] = static_cast<Limb>(carry);
        carry >>= LIMB_BITS;
    }
    VORPELK_UNROLL
    for (size_t k = 2 * N; k < 2 * N + SPARE_LIMBS; ++k) {
        carry += s[k];
        s[k] = static_cast<Limb>(carry);
        carry >>= LIMB_BITS;
    }
}

// ---- Sums of a row -------------------------------------------------------------------------

#if defined(VORPELK_SOLVE_CARRY_CHAIN)
// A row's sum before its one reduction: N + 1 limbs in two's complement, l0 to l(N-1) and top,
// the limbs above N unused. Scalars rather than an array, which the compiler would keep in memory.
template <size_t N> struct RowSum { uint64_t l0, l1, l2, l3, top; };

template <size_t N> inline void row_sum_clear(RowSum<N> &s, const Field<N> &f) {
    uint64_t l[4] = {};
    for (size_t k = 0; k < N; ++k)
        l[k] = f.bias[k];
    s = {l[0], l[1], l[2], l[3], f.bias[N]};
}

// y (N + 1 limbs) = the sum in two's complement.
template <size_t N> inline void row_sum_limbs(Limb *y, const RowSum<N> &s) {
    const uint64_t l[4] = {s.l0, s.l1, s.l2, s.l3};
    for (size_t k = 0; k < N; ++k)
        y[k] = l[k];
    y[N] = s.top;
}

template <size_t N> inline void row_sum_add_int(RowSum<N> &s, int64_t v) {
    uint64_t y[5];
    row_sum_limbs(y, s);
    const uint64_t extend = v < 0 ? ~uint64_t(0) : 0;
    Wide t = static_cast<Wide>(y[0]) + static_cast<uint64_t>(v);
    y[0] = static_cast<uint64_t>(t);
    for (size_t k = 1; k <= N; ++k) {
        t = static_cast<Wide>(y[k]) + extend + static_cast<uint64_t>(t >> 64);
        y[k] = static_cast<uint64_t>(t);
    }
    uint64_t *l[4] = {&s.l0, &s.l1, &s.l2, &s.l3};
    for (size_t k = 0; k < N; ++k)
        *l[k] = y[k];
    s.top = y[N];
}

// s += e and s -= e for a residue e; s += p and s -= p for p of N + 1 limbs.
#define VORPELK_CHAIN_1(op, opc) op " %2, %0\n\t" opc " $0, %1"
#define VORPELK_CHAIN_2(op, opc) op " %3, %0\n\t" opc " %4, %1\n\t" opc " $0, %2"
#define VORPELK_CHAIN_3(op, opc) op " %4, %0\n\t" opc " %5, %1\n\t" opc " %6, %2\n\t" opc " $0, %3"
#define VORPELK_CHAIN_4(op, opc)                                                                   \
    op " %5, %0\n\t" opc " %6, %1\n\t" opc " %7, %2\n\t" opc " %8, %3\n\t" opc " $0, %4"
#define VORPELK_WIDE_1(op, opc) op " %2, %0\n\t" opc " %3, %1"
#define VORPELK_WIDE_2(op, opc) op " %3, %0\n\t" opc " %4, %1\n\t" opc " %5, %2"
#define VORPELK_WIDE_3(op, opc) op " %4, %0\n\t" opc " %5, %1\n\t" opc " %6, %2\n\t" opc " %7, %3"
#define VORPELK_WIDE_4(op, opc)                                                                    \
    op " %5, %0\n\t" opc " %6, %1\n\t" opc " %7, %2\n\t" opc " %8, %3\n\t" opc " %9, %4"

template <size_t N> inline void chain(RowSum<N> &s, const uint64_t *e, bool subtract);
template <size_t N> inline void chain_wide(RowSum<N> &s, const uint64_t *p, bool subtract);

// s += e for a residue e.
template <size_t N> inline void row_sum_add_residue(RowSum<N> &s, const Limb *e) {
    chain<N>(s, e, false);
}

template <> inline void chain<1>(RowSum<1> &s, const uint64_t *e, bool subtract) {
    if (subtract)
        asm(VORPELK_CHAIN_1("subq", "sbbq") : "+r"(s.l0), "+r"(s.top) : "m"(e[0]) : "cc");
    else
        asm(VORPELK_CHAIN_1("addq", "adcq") : "+r"(s.l0), "+r"(s.top) : "m"(e[0]) : "cc");
}
template <> inline void chain<2>(RowSum<2> &s, const uint64_t *e, bool subtract) {
    if (subtract)
        asm(VORPELK_CHAIN_2("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.top)
            : "m"(e[0]), "m"(e[1])
            : "cc");
    else
        asm(VORPELK_CHAIN_2("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.top)
            : "m"(e[0]), "m"(e[1])
            : "cc");
}
template <> inline void chain<3>(RowSum<3> &s, const uint64_t *e, bool subtract) {
    if (subtract)
        asm(VORPELK_CHAIN_3("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.top)
            : "m"(e[0]), "m"(e[1]), "m"(e[2])
            : "cc");
    else
        asm(VORPELK_CHAIN_3("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.top)
            : "m"(e[0]), "m"(e[1]), "m"(e[2])
            : "cc");
}
template <> inline void chain<4>(RowSum<4> &s, const uint64_t *e, bool subtract) {
    if (subtract)
        asm(VORPELK_CHAIN_4("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.l3), "+r"(s.top)
            : "m"(e[0]), "m"(e[1]), "m"(e[2]), "m"(e[3])
            : "cc");
    else
        asm(VORPELK_CHAIN_4("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.l3), "+r"(s.top)
            : "m"(e[0]), "m"(e[1]), "m"(e[2]), "m"(e[3])
            : "cc");
}
template <> inline void chain_wide<1>(RowSum<1> &s, const uint64_t *p, bool subtract) {
    if (subtract)
        asm(VORPELK_WIDE_1("subq", "sbbq") : "+r"(s.l0), "+r"(s.top) : "m"(p[0]), "m"(p[1]) : "cc");
    else
        asm(VORPELK_WIDE_1("addq", "adcq") : "+r"(s.l0), "+r"(s.top) : "m"(p[0]), "m"(p[1]) : "cc");
}
template <> inline void chain_wide<2>(RowSum<2> &s, const uint64_t *p, bool subtract) {
    if (subtract)
        asm(VORPELK_WIDE_2("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2])
            : "cc");
    else
        asm(VORPELK_WIDE_2("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2])
            : "cc");
}
template <> inline void chain_wide<3>(RowSum<3> &s, const uint64_t *p, bool subtract) {
    if (subtract)
        asm(VORPELK_WIDE_3("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2]), "m"(p[3])
            : "cc");
    else
        asm(VORPELK_WIDE_3("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2]), "m"(p[3])
            : "cc");
}
template <> inline void chain_wide<4>(RowSum<4> &s, const uint64_t *p, bool subtract) {
    if (subtract)
        asm(VORPELK_WIDE_4("subq", "sbbq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.l3), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2]), "m"(p[3]), "m"(p[4])
            : "cc");
    else
        asm(VORPELK_WIDE_4("addq", "adcq")
            : "+r"(s.l0), "+r"(s.l1), "+r"(s.l2), "+r"(s.l3), "+r"(s.top)
            : "m"(p[0]), "m"(p[1]), "m"(p[2]), "m"(p[3]), "m"(p[4])
            : "cc");
}
#else
// A row's sum before its one reduction: limb k of the entries summed apart in a signed double
// word, so that the additions carry no chain from limb to limb; sum[N] takes the limb that a
// coefficient's product adds.
template <size_t N> struct RowSum { SignedWide sum[N + 1]; };

template <size_t N> inline void row_sum_clear(RowSum<N> &s, const Field<N> &f) {
    for (size_t k = 0; k <= N; ++k)
        s.sum[k] = f.bias[k];
    if (SPARE_LIMBS > 1)
        s.sum[N] += static_cast<SignedWide>(f.bias[N + 1]) << (LIMB_BITS % 64);
}

template <size_t N> inline void row_sum_add_int(RowSum<N> &s, int64_t v) {
    if (LIMB_BITS == 64) {
        s.sum[0] += v;
    } else {
        s.sum[0] += static_cast<int64_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
        s.sum[1] += v >> 32;
    }
}

// s += e for a residue e.
template <size_t N> inline void row_sum_add_residue(RowSum<N> &s, const Limb *e) {
    for (size_t l = 0; l < N; ++l)
        s.sum[l] += e[l];
}

// y (N + SPARE_LIMBS limbs) = the sum in two's complement.
template <size_t N> inline void row_sum_limbs(Limb *y, const RowSum<N> &s) {
    SignedWide carry = 0;
    for (size_t k = 0; k <= N; ++k) {
        SignedWide t = s.sum[k] + carry;
        y[k] = static_cast<Limb>(t);
        carry = t >> LIMB_BITS;
    }
    for (size_t k = N + 1; k < N + SPARE_LIMBS; ++k) {
        y[k] = static_cast<Limb>(carry);
        carry >>= LIMB_BITS;
    }
}
#endif

// r = the sum modulo q, fully reduced. Started at the bias q 2^62, the sum of a row of fewer than
// 2^31 entries of magnitude at most 2^31 (or of one right-hand side) lies in 0 .. 2^63 q, so that
// a quotient estimated from its 64 bits above q's top bit falls at most 2 short. The rounds reduce
// their sums by Montgomery's shifts instead; this serves the check.
template <size_t N> void row_sum_reduce(Limb *r, const RowSum<N> &s, const Field<N> &f) {
    constexpr size_t L = N + SPARE_LIMBS;
    Limb y[L + 1];
    row_sum_limbs(y, s);
    y[L] = 0;
    const size_t at = f.low_bits / LIMB_BITS, shift = f.low_bits % LIMB_BITS;
    uint64_t top;
    if (LIMB_BITS == 64) {
        top = static_cast<uint64_t>(y[at]) >> shift;
        if (shift != 0)
            top |= static_cast<uint64_t>(y[at + 1]) << (64 - shift);
    } else {
        uint64_t low = static_cast<uint64_t>(y[at]) | static_cast<uint64_t>(y[at + 1]) << 32;
        top = low >> shift;
        if (shift != 0)
            top |= static_cast<uint64_t>(y[at + 2]) << (64 - shift);
    }
    uint64_t ignored, quotient = mul_wide(top, f.reciprocal, &ignored);
    // y -= quotient * q on N + 1 limbs: the difference is below 3q, so the limbs above drop out.
    Limb product[N + 1];
    if (LIMB_BITS == 64) {
        Wide c = 0;
        for (size_t k = 0; k < N; ++k) {
            Wide p = static_cast<Wide>(quotient) * f.q[k] + c;
            product[k] = static_cast<Limb>(p);
            c = p >> LIMB_BITS;
        }
        product[N] = static_cast<Limb>(c);
    } else {
        const Limb halves[2] = {static_cast<Limb>(quotient), static_cast<Limb>(quotient >> 32)};
        memset(product, 0, sizeof(product));
        for (size_t i = 0; i < 2; ++i) {
            Wide c = 0;
            for (size_t k = 0; k < N && i + k <= N; ++k) {
                Wide p = static_cast<Wide>(halves[i]) * f.q[k] + product[i + k] + c;
                product[i + k] = static_cast<Limb>(p);
                c = p >> LIMB_BITS;
            }
            if (i + N <= N)
                product[i + N] += static_cast<Limb>(c);
        }
    }
    limbs_sub(y, product, N + 1);
    // y < 3q: twice at most, on N + 1 limbs, since 2q may pass R.
    subtract_once_wide<N>(y, f.q);
    subtract_once_wide<N>(y, f.q);
    memcpy(r, y, N * sizeof(Limb));
}

// ---- The packed matrix -----------------------------------------------------------------------

// How many entries ahead a product asks for the vector's entry it will read. On one thread the
// entries mostly come from the second-level cache and this changes nothing; on many, the vector
// was last written by the other members, each entry is a transfer from another core's cache, and
// the requests made ahead save a tenth of a round (measured on 13 threads).
constexpr size_t PREFETCH_AHEAD = 12;

// Rows with their entries grouped by coefficient, so that the loops of a product take no branch
// on a sign: first those of +1, then -1, then the other positive ones, then the other negative
// ones (with their magnitudes). Within a group the columns ascend.
struct Packed {
    size_t rows;
    size_t *start;    // rows + 1 offsets
    uint32_t *groups; // 3 per row: the ends of the first three groups, from the row's start
    uint32_t *col;
    uint32_t *magnitude; // for the entries of the last two groups
};

void packed_release(Packed &p) {
    memory_free(p.start);
    memory_free(p.groups);
    memory_free(p.col);
    memory_free(p.magnitude);
    p = {};
}

// The group of a coefficient.
inline unsigned coefficient_group(int32_t c) {
    return c == 1 ? 0 : c == -1 ? 1 : c > 0 ? 2 : 3;
}

inline uint32_t coefficient_magnitude(int32_t c) {
    return c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
}

bool packed_obtain(Packed &p, size_t rows, size_t entries) {
    p = {};
    p.rows = rows;
    if (rows >= SIZE_MAX / (3 * sizeof(uint32_t)) ||
        entries >= SIZE_MAX / sizeof(uint32_t) - PREFETCH_AHEAD) {
        return false;
    }
    p.start = static_cast<size_t *>(memory_alloc((rows + 1) * sizeof(size_t)));
    p.groups = static_cast<uint32_t *>(memory_alloc(3 * rows * sizeof(uint32_t)));
    // The products read PREFETCH_AHEAD columns past the last row's end.
    p.col = static_cast<uint32_t *>(memory_alloc((entries + PREFETCH_AHEAD) * sizeof(uint32_t)));
    p.magnitude = static_cast<uint32_t *>(memory_alloc(entries * sizeof(uint32_t)));
    if (!p.start || !p.groups || !p.col || !p.magnitude) {
        packed_release(p);
        return false;
    }
    memset(p.col + entries, 0, PREFETCH_AHEAD * sizeof(uint32_t));
    return true;
}

// Packs m's rows into by_row and its columns into by_col; the entries of coefficient 0 are left
// out. False, nothing obtained, when the memory cannot be obtained (*no_memory set) or a column
// is out of range or a row or column has 2^31 entries or more.
bool pack_matrix(Packed &by_row, Packed &by_col, const SparseMatrix &m, bool *no_memory) {
    *no_memory = false;
    size_t entries = 0;
    for (size_t i = 0; i < m.rows; ++i) {
        const size_t row_entries = m.row_start[i + 1] - m.row_start[i];
        if (m.row_start[i + 1] < m.row_start[i] || row_entries >= (size_t(1) << 31))
            return false;
        for (size_t k = m.row_start[i]; k < m.row_start[i + 1]; ++k) {
            if (m.col[k] >= m.cols)
                return false;
            entries += m.coef[k] != 0;
        }
    }
    if (!packed_obtain(by_row, m.rows, entries)) {
        *no_memory = true;
        return false;
    }
    if (!packed_obtain(by_col, m.cols, entries)) {
        packed_release(by_row);
        *no_memory = true;
        return false;
    }
    // The rows: one pass per group keeps each group's columns ascending.
    size_t at = 0;
    for (size_t i = 0; i < m.rows; ++i) {
        by_row.start[i] = at;
        for (unsigned g = 0; g < 4; ++g) {
            for (size_t k = m.row_start[i]; k < m.row_start[i + 1]; ++k) {
                if (m.coef[k] == 0 || coefficient_group(m.coef[k]) != g)
                    continue;
                by_row.col[at] = m.col[k];
                by_row.magnitude[at] = coefficient_magnitude(m.coef[k]);
                ++at;
            }
            if (g < 3)
                by_row.groups[3 * i + g] = static_cast<uint32_t>(at - by_row.start[i]);
        }
    }
    by_row.start[m.rows] = at;
    // The columns: counts per column and group (in groups, as running ends), then a fill in row
    // order, so that each group's rows ascend.
    size_t *start = by_col.start;
    uint32_t *groups = by_col.groups;
    for (size_t i = 0; i < m.rows; ++i)
        for (size_t k = by_row.start[i]; k < by_row.start[i + 1]; ++k) {
            const uint32_t j = by_row.col[k];
            const size_t offset = k - by_row.start[i];
            unsigned g = offset < by_row.groups[3 * i]       ? 0
                         : offset < by_row.groups[3 * i + 1] ? 1
                         : offset < by_row.groups[3 * i + 2] ? 2
                                                             : 3;
            if (g < 3)
                ++groups[3 * j + g];
            ++start[j + 1];
        }
    for (size_t j = 0; j < m.cols; ++j) {
        if (start[j + 1] >= (size_t(1) << 31)) {
            packed_release(by_row);
            packed_release(by_col);
            return false;
        }
        groups[3 * j + 1] += groups[3 * j];
        groups[3 * j + 2] += groups[3 * j + 1];
        start[j + 1] += start[j];
    }
    // Cursors per column and group, then a fill in row order, so that each group's rows ascend.
    uint32_t *cursor = m.cols < SIZE_MAX / (4 * sizeof(uint32_t))
                           ? static_cast<uint32_t *>(memory_alloc(4 * m.cols * sizeof(uint32_t)))
                           : nullptr;
    if (!cursor) {
        memory_free(cursor);
        packed_release(by_row);
        packed_release(by_col);
        *no_memory = true;
        return false;
    }
    for (size_t j = 0; j < m.cols; ++j) {
        cursor[4 * j] = 0;
        for (unsigned g = 1; g < 4; ++g)
            cursor[4 * j + g] = groups[3 * j + g - 1];
    }
    for (size_t i = 0; i < m.rows; ++i)
        for (size_t k = by_row.start[i]; k < by_row.start[i + 1]; ++k) {
            const uint32_t j = by_row.col[k];
            const size_t offset = k - by_row.start[i];
            unsigned g = offset < by_row.groups[3 * i]       ? 0
                         : offset < by_row.groups[3 * i + 1] ? 1
                         : offset < by_row.groups[3 * i + 2] ? 2
                                                             : 3;
            const size_t place = start[j] + cursor[4 * j + g]++;
            by_col.col[place] = static_cast<uint32_t>(i);
            by_col.magnitude[place] = by_row.magnitude[k];
        }
    memory_free(cursor);
    return true;
}

// ---- Products --------------------------------------------------------------------------------

#if defined(VORPELK_SOLVE_CARRY_CHAIN)
// s += row i of p times the vector v (N limbs an entry).
template <size_t N>
inline void row_product(RowSum<N> &s, const Packed &p, size_t i, const Limb *__restrict v) {
    const size_t first = p.start[i], n = p.start[i + 1] - first;
    const uint32_t *__restrict col = p.col + first;
    const uint32_t *__restrict magnitude = p.magnitude + first;
    const uint32_t *ends = p.groups + 3 * i;
    RowSum<N> a = s;
    size_t k = 0;
    for (; k < ends[0]; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        chain<N>(a, v + static_cast<size_t>(col[k]) * N, false);
    }
    for (; k < ends[1]; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        chain<N>(a, v + static_cast<size_t>(col[k]) * N, true);
    }
    for (; k < n; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        const Limb *e = v + static_cast<size_t>(col[k]) * N;
        uint64_t product[N + 1];
        Wide carry = 0;
        for (size_t l = 0; l < N; ++l) {
            Wide t = static_cast<Wide>(magnitude[k]) * e[l] + carry;
            product[l] = static_cast<Limb>(t);
            carry = t >> LIMB_BITS;
        }
        product[N] = static_cast<Limb>(carry);
        chain_wide<N>(a, product, k >= ends[2]);
    }
    s = a;
}
#else
// s += row i of p times the vector v (N limbs an entry).
template <size_t N>
inline void row_product(RowSum<N> &s, const Packed &p, size_t i, const Limb *__restrict v) {
    const size_t first = p.start[i], n = p.start[i + 1] - first;
    const uint32_t *__restrict col = p.col + first;
    const uint32_t *__restrict magnitude = p.magnitude + first;
    const uint32_t *ends = p.groups + 3 * i;
    size_t k = 0;
    for (; k < ends[0]; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        const Limb *e = v + static_cast<size_t>(col[k]) * N;
        for (size_t l = 0; l < N; ++l)
            s.sum[l] += e[l];
    }
    for (; k < ends[1]; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        const Limb *e = v + static_cast<size_t>(col[k]) * N;
        for (size_t l = 0; l < N; ++l)
            s.sum[l] -= e[l];
    }
    for (; k < ends[2]; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        const Limb *e = v + static_cast<size_t>(col[k]) * N;
        Wide carry = 0;
        for (size_t l = 0; l < N; ++l) {
            Wide t = static_cast<Wide>(magnitude[k]) * e[l] + carry;
            s.sum[l] += static_cast<Limb>(t);
            carry = t >> LIMB_BITS;
        }
        s.sum[N] += static_cast<Limb>(carry);
    }
    for (; k < n; ++k) {
        __builtin_prefetch(v + static_cast<size_t>(col[k + PREFETCH_AHEAD]) * N);
        const Limb *e = v + static_cast<size_t>(col[k]) * N;
        Wide carry = 0;
        for (size_t l = 0; l < N; ++l) {
            Wide t = static_cast<Wide>(magnitude[k]) * e[l] + carry;
            s.sum[l] -= static_cast<Limb>(t);
            carry = t >> LIMB_BITS;
        }
        s.sum[N] -= static_cast<Limb>(carry);
    }
}

#endif

// ---- The solve -------------------------------------------------------------------------------

struct Range {
    size_t begin, end;
};

// What the work of a row beside its entries costs, in entries (measured at 200 bits): the rows of
// each member are chosen so that their entries plus this much a row are about equal. A row of m
// has two reductions and its product by D; a column, its reduction and two dot products.
constexpr size_t ROW_WEIGHT = 6, COLUMN_WEIGHT = 12;
// A row's share of the dense block's product, per dense column, in entries: half a product and
// half a reduction, for what they cost beside the sums of small multiples.
constexpr size_t DENSE_WEIGHT = 8;

// The rows of p that member index of members takes, each row weighing its entries and weight.
Range member_rows(const Packed &p, size_t weight, unsigned index, unsigned members) {
    const double total = static_cast<double>(p.start[p.rows] + weight * p.rows);
    auto bound = [&](unsigned k) {
        if (k >= members)
            return p.rows;
        const double target = total * k / members;
        size_t low = 0, high = p.rows;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (static_cast<double>(p.start[middle] + weight * middle) < target)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    return {bound(index), bound(index + 1)};
}

// The limbs of a sum of products of residues (a dot product, or an x before its reduction):
// fewer than 2^64 terms.
template <size_t N> constexpr size_t SUM_LIMBS = 2 * N + SPARE_LIMBS;

// The dot products of a round, w . Aw and Aw . Aw; the first also takes b . b before the rounds.
enum { DOT_WAV, DOT_AVAV, DOT_PARTS };

// The limbs of one member's dot products, rounded up to whole cache lines so that no two members
// write the same line.
template <size_t N>
constexpr size_t PARTIAL_LIMBS = (DOT_PARTS * SUM_LIMBS<N> * sizeof(Limb) + 63) / 64 * 64 /
                                 sizeof(Limb);

// The phases of a round: the product by m's rows, by its columns, by the dense columns (in chunks
// of rows, after the sparse columns and before the same meeting), and the update of the vectors.
enum { PHASE_ROWS, PHASE_COLUMNS, PHASE_DENSE, PHASE_UPDATE, PHASES };

// A phase's work comes in chunks that the members take as they come, so that a member slowed by
// its share of the cache or by another program on its processor takes fewer: a balance that no
// split fixed in advance gives. A phase of n chunks hands out a ticket for each and one more to
// each member, which then stops, so that its tickets in round r start at r (n + members).
struct PhaseTickets {
    alignas(64) std::atomic<uint64_t> next;
};

// Chunks of at least this many rows or columns, and about this many a member: enough to even out
// the members, few enough that taking one costs nothing beside its work.
constexpr size_t CHUNK_MIN = 64, CHUNKS_PER_MEMBER = 16;

size_t phase_chunks(size_t count, unsigned members) {
    const size_t most = count / CHUNK_MIN;
    const size_t wanted = static_cast<size_t>(members) * CHUNKS_PER_MEMBER;
    return most < 1 ? 1 : most < wanted ? most : wanted;
}

// Runs work(chunk) for each chunk of phase this member takes; base is the phase's first ticket of
// the round, moved on to the next round's.
template <class F>
void take_chunks(PhaseTickets &t, uint64_t &base, size_t chunks, unsigned members, F work) {
    for (;;) {
        const uint64_t chunk = t.next.fetch_add(1, std::memory_order_relaxed) - base;
        if (chunk >= chunks)
            break;
        work(static_cast<size_t>(chunk));
    }
    base += chunks + members;
}

// Everything the members of a solve share. A = [m | dense], cols sparse columns and dense dense
// ones, all = cols + dense. The vectors of length all are the two latest w (w[round & 1] the
// current one) and v = A w; x_sum[j] is x[j] times R before its reduction, a sum of products; u
// (rows) is D A w. The dense entries of v are written and read by member 0 alone (the others
// hold them in their own numbers), as are those of x_sum and of the next w.
template <size_t N> struct Solve {
    Field<N> f;
    mpz_srcptr q;
    Packed by_row, by_col;
    const int64_t *rhs;
    size_t rows, cols, dense, all, max_rounds;
    uint64_t *diag; // rows: D, each below 2^62 and below q
    Limb *u, *x, *w[2], *v;
    Limb *x_sum;   // SUM_LIMBS<N> per column
    Limb *partial; // PARTIAL_LIMBS<N> per member
    // The dense block: entry k of row i times R modulo q at dense_mont[(i * dense + k) * N], and
    // per member the sums of a product by its columns, dense_stride limbs apart.
    Limb *dense_mont;
    Limb *dense_partial;
    size_t dense_stride;
    Limb dense_factor[N]; // 1 / (R 2^64) modulo q: from a dense sum to its column's entry of v
    bool *bad;            // per member: a row of its check failed
    WorkControl *control;
    PhaseTickets tickets[PHASES];
    bool stop_seen;     // set by one member between the barriers of a round's products
    SolveStatus status; // SOLVE_STOPPED, or SOLVE_FOUND pending the check
};

// The limbs of a row's sum before its reduction, in two's complement: N + SPARE_LIMBS.
template <size_t N> constexpr size_t SUM_ROW_LIMBS = N + SPARE_LIMBS;

// u = D times the row's sum over 2^128, modulo q: the sum (from its bias, below 2^63 q) times D
// (below 2^62) is below 2^125 q, so that 128 bits of Montgomery's reduction bring it below q. One
// product by a word and one reduction, where D drawn from all of 1 .. q - 1 would take a modular
// product.
template <size_t N>
inline void diagonal_product(Limb *u, const RowSum<N> &sum, uint64_t d, const Field<N> &f) {
    constexpr size_t K = 2 * SPARE_LIMBS;
    Limb y[SUM_ROW_LIMBS<N>], z[N + K + 1];
    row_sum_limbs(y, sum);
    small_product<SUM_ROW_LIMBS<N>>(z, y, d);
    z[N + K] = 0;
    shift_reduce<N, K>(u, z, f);
}

// v = the column's sum over 2^64, modulo q: the sum is below 2^63 q.
template <size_t N> inline void column_reduce(Limb *v, const RowSum<N> &sum, const Field<N> &f) {
    Limb y[SUM_ROW_LIMBS<N> + 1];
    row_sum_limbs(y, sum);
    y[SUM_ROW_LIMBS<N>] = 0;
    shift_reduce<N, SPARE_LIMBS>(v, y, f);
}

// sum += the dense part of row i times v (the dense entries of v after the sparse ones): two
// products of the block's entries (held times R) by v's in each reduction, which gives their
// plain sum, a residue, and a last one alone, below R q, in a reduction of its own. The residues,
// fewer than 2^30, keep the sum of a row inside its bound, which its fewer than 2^31 entries of
// at most 2^31 leave 2^31 q below.
template <size_t N>
inline void dense_row_add(RowSum<N> &sum, const Solve<N> &s, size_t i, const Limb *v) {
    const Limb *d = s.dense_mont + i * s.dense * N, *e = v + s.cols * N;
    Limb t[N];
    size_t k = 0;
    for (; k + 1 < s.dense; k += 2) {
        mont_combine<N>(t, d + k * N, e + k * N, d + (k + 1) * N, e + (k + 1) * N, s.f);
        row_sum_add_residue<N>(sum, t);
    }
    if (k < s.dense) {
        Limb y[2 * N + 1];
        full_product<N>(y, d + k * N, e + k * N);
        y[2 * N] = 0;
        shift_reduce<N, N>(t, y, s.f);
        row_sum_add_residue<N>(sum, t);
    }
}

// The sums of the rows of range for the dense columns' entries of A^T u: sums (dense sums of
// SUM_LIMBS<N> limbs) += the block's entries (times R) times u, exactly.
template <size_t N> void dense_columns_product(const Solve<N> &s, Range range, Limb *sums) {
    for (size_t i = range.begin; i < range.end; ++i) {
        const Limb *d = s.dense_mont + i * s.dense * N, *ui = s.u + i * N;
        for (size_t k = 0; k < s.dense; ++k) {
            Limb p[2 * N];
            full_product<N>(p, d + k * N, ui);
            sum_add<N>(sums + k * SUM_LIMBS<N>, p);
        }
    }
}

// u[i] = D[i] * (row i of A times w) / 2^128 for the rows of range.
template <size_t N> void rows_product(Solve<N> &s, Range range, const Limb *w) {
    for (size_t i = range.begin; i < range.end; ++i) {
        RowSum<N> sum;
        row_sum_clear(sum, s.f);
        row_product(sum, s.by_row, i, w);
        if (s.dense != 0)
            dense_row_add(sum, s, i, w);
        diagonal_product(s.u + i * N, sum, s.diag[i], s.f);
    }
}

// v[j] = column j of m times u for the columns of range, and their terms of the round's dot
// products w . v and v . v added to dots (DOT_PARTS sums of SUM_LIMBS<N> limbs).
template <size_t N> void columns_product(Solve<N> &s, Range range, const Limb *w, Limb *dots) {
    Limb *wav = dots + DOT_WAV * SUM_LIMBS<N>, *avav = dots + DOT_AVAV * SUM_LIMBS<N>;
    for (size_t j = range.begin; j < range.end; ++j) {
        RowSum<N> sum;
        row_sum_clear(sum, s.f);
        row_product(sum, s.by_col, j, s.u);
        Limb *vj = s.v + j * N;
        column_reduce(vj, sum, s.f);
        Limb p[2 * N];
        full_product<N>(p, w + j * N, vj);
        sum_add<N>(wav, p);
        full_square<N>(p, vj);
        sum_add<N>(avav, p);
    }
}

// The scalars of a round's update, each times R modulo q.
template <size_t N> struct Update {
    Limb alpha[N]; // -(Aw . Aw) / (w . Aw)
    Limb beta[N];  // -(w . Aw) / (its value a round before); 0 in the first round
    Limb gamma[N]; // (w . b) / (w . Aw)
};

// For the columns of range, in one pass: x += gamma w, and w_prev = Aw + alpha w + beta w_prev,
// the next w. Three products and one reduction a column: x is summed unreduced.
template <size_t N>
void columns_update(Solve<N> &s, Range range, const Update<N> &c, const Limb *w, Limb *w_prev) {
    for (size_t j = range.begin; j < range.end; ++j) {
        const Limb *wj = w + j * N;
        Limb *next = w_prev + j * N;
        Limb p[2 * N];
        full_product<N>(p, c.gamma, wj);
        sum_add<N>(s.x_sum + j * SUM_LIMBS<N>, p);
        Limb t[N];
        mont_combine<N>(t, c.alpha, wj, c.beta, next, s.f);
        mod_add<N>(next, t, s.v + j * N, s.f.q);
    }
}

// z = the sum of the members' sums at base, stride limbs apart, modulo q.
template <size_t N>
void sum_total(mpz_t z, const Solve<N> &s, const Limb *base, size_t stride, unsigned members) {
    constexpr size_t L = SUM_LIMBS<N> + 1; // a sum of up to 2^LIMB_BITS members' sums
    Limb at[L] = {};
    for (unsigned m = 0; m < members; ++m) {
        const Limb *p = base + m * stride;
        Wide carry = 0;
        for (size_t k = 0; k < SUM_LIMBS<N>; ++k) {
            carry += static_cast<Wide>(at[k]) + p[k];
            at[k] = static_cast<Limb>(carry);
            carry >>= LIMB_BITS;
        }
        at[L - 1] += static_cast<Limb>(carry);
    }
    number_from_limbs(z, at, L);
    mpz_mod(z, z, s.q);
}

// z = the sum of every member's part of dot product part, modulo q.
template <size_t N> void dot_total(mpz_t z, const Solve<N> &s, size_t part, unsigned members) {
    sum_total(z, s, s.partial + part * SUM_LIMBS<N>, PARTIAL_LIMBS<N>, members);
}

// z = dense column k's entry of the product whose sums the members left in dense_partial
// (factor: dense_factor as a number), modulo q.
template <size_t N>
void dense_total(mpz_t z, const Solve<N> &s, size_t k, const mpz_t factor, unsigned members) {
    sum_total(z, s, s.dense_partial + k * SUM_LIMBS<N>, s.dense_stride, members);
    mpz_mul(z, z, factor);
    mpz_mod(z, z, s.q);
}

// r = z * R modulo q; z is overwritten.
template <size_t N> void scalar_limbs(Limb *r, mpz_t z, const mpz_t q) {
    mpz_mul_2exp(z, z, N * LIMB_BITS);
    mpz_mod(z, z, q);
    limbs_from_number(r, N, z);
}

// The rounds of every member: w_0 = b, then w_{i+1} = Aw_i + alpha w_i + beta w_{i-1}, which is
// A-orthogonal to every earlier w, and x = the sum of gamma_i w_i, until w_i . Aw_i = 0 (w_i = 0
// at the end of the Krylov space, else a breakdown, which the check then finds). Since the w are
// A-orthogonal and w_0 = b, (Aw_i) . b = w_i . A w_0 is 0 for i > 0, so that w_{i+1} . b follows
// from the scalars of the round alone, with no dot product: b . b, then w_1 . b = w_0 . Aw_0 +
// alpha_0 b . b, then w_{i+1} . b = alpha_i w_i . b + beta_i w_{i-1} . b. The members take chunks
// of the rows of m for the first product, of its columns for the second and its two dot products,
// and of the columns for the update, and meet after each of the three; the sums are exact, so
// that who took which chunk changes nothing.
template <size_t N>
void solve_member(void *context, unsigned index, unsigned members, WorkTeam &team) {
    Solve<N> &s = *static_cast<Solve<N> *>(context);
    const size_t row_weight = ROW_WEIGHT + s.dense * DENSE_WEIGHT;
    const Range rows = member_rows(s.by_row, row_weight, index, members);
    const Range cols = member_rows(s.by_col, COLUMN_WEIGHT, index, members);
    const Range share = {s.all * index / members, s.all * (index + 1) / members};
    Limb *dots = s.partial + index * PARTIAL_LIMBS<N>;
    Limb *dense_sums = s.dense_partial ? s.dense_partial + index * s.dense_stride : nullptr;
    const size_t dense_limbs = s.dense * SUM_LIMBS<N>;

    // b = m^T D rhs, the first w, and b . b.
    for (size_t i = rows.begin; i < rows.end; ++i) {
        RowSum<N> sum;
        row_sum_clear(sum, s.f);
        row_sum_add_int(sum, s.rhs[i]);
        diagonal_product(s.u + i * N, sum, s.diag[i], s.f);
    }
    team_barrier(team);
    {
        Limb bb[SUM_LIMBS<N>] = {};
        for (size_t j = cols.begin; j < cols.end; ++j) {
            RowSum<N> sum;
            row_sum_clear(sum, s.f);
            row_product(sum, s.by_col, j, s.u);
            Limb *bj = s.w[0] + j * N;
            column_reduce(bj, sum, s.f);
            Limb p[2 * N];
            full_square<N>(p, bj);
            sum_add<N>(bb, p);
        }
        memcpy(dots + DOT_WAV * SUM_LIMBS<N>, bb, sizeof(bb));
        if (s.dense != 0) {
            memset(dense_sums, 0, dense_limbs * sizeof(Limb));
            dense_columns_product(s, rows, dense_sums);
        }
    }
    team_barrier(team);

    mpz_t wav, avav, wb, wb_prev, inverse, previous, t, factor;
    mpz_inits(wav, avav, wb, wb_prev, inverse, previous, t, factor, nullptr);
    dot_total(wb, s, DOT_WAV, members);
    if (s.dense != 0) {
        // The dense entries of b, into w_0 by member 0, and their squares into b . b; the others
        // read them after one more meeting.
        number_from_limbs(factor, s.dense_factor, N);
        for (size_t k = 0; k < s.dense; ++k) {
            dense_total(t, s, k, factor, members);
            if (index == 0)
                limbs_from_number(s.w[0] + (s.cols + k) * N, N, t);
            mpz_addmul(wb, t, t);
        }
        mpz_mod(wb, wb, s.q);
        team_barrier(team);
    }
    Update<N> c;
    size_t chunks[PHASES];
    chunks[PHASE_ROWS] = phase_chunks(s.rows, members);
    chunks[PHASE_COLUMNS] = phase_chunks(s.cols, members);
    chunks[PHASE_DENSE] = phase_chunks(s.rows, members);
    chunks[PHASE_UPDATE] = phase_chunks(s.cols, members);
    uint64_t base[PHASES] = {};
    auto take = [&](int phase, auto work) {
        take_chunks(s.tickets[phase], base[phase], chunks[phase], members, work);
    };
    bool stopped = false;
    for (size_t round = 0;; ++round) {
        Limb *w = s.w[round & 1], *w_prev = s.w[(round + 1) & 1];
        take(PHASE_ROWS, [&](size_t chunk) {
            rows_product(s, member_rows(s.by_row, row_weight, chunk, chunks[PHASE_ROWS]), w);
        });
        if (team_barrier(team)) {
            s.stop_seen = s.control->stop.load();
            work_add(*s.control, 1);
        }
        Limb sums[DOT_PARTS * SUM_LIMBS<N>] = {};
        take(PHASE_COLUMNS, [&](size_t chunk) {
            const Range range = member_rows(s.by_col, COLUMN_WEIGHT, chunk, chunks[PHASE_COLUMNS]);
            columns_product(s, range, w, sums);
        });
        memcpy(dots, sums, sizeof(sums));
        if (s.dense != 0) {
            memset(dense_sums, 0, dense_limbs * sizeof(Limb));
            take(PHASE_DENSE, [&](size_t chunk) {
                const size_t n = chunks[PHASE_DENSE];
                dense_columns_product(s, {s.rows * chunk / n, s.rows * (chunk + 1) / n},
                                      dense_sums);
            });
        }
        team_barrier(team);
        // Every member reads the same sums and the same flag, so all leave at the same round.
        if (s.stop_seen) {
            stopped = true;
            break;
        }
        dot_total(wav, s, DOT_WAV, members);
        dot_total(avav, s, DOT_AVAV, members);
        // The dense entries of Aw, each member its own copy (member 0 keeps them in v too), and
        // their terms of the dot products.
        for (size_t k = 0; k < s.dense; ++k) {
            dense_total(t, s, k, factor, members);
            if (index == 0)
                limbs_from_number(s.v + (s.cols + k) * N, N, t);
            number_from_limbs(inverse, w + (s.cols + k) * N, N);
            mpz_addmul(wav, inverse, t);
            mpz_addmul(avav, t, t);
        }
        if (s.dense != 0) {
            mpz_mod(wav, wav, s.q);
            mpz_mod(avav, avav, s.q);
        }
        if (mpz_sgn(wav) == 0 || round >= s.max_rounds)
            break;
        mpz_invert(inverse, wav, s.q);
        // alpha = -avav / wav.
        mpz_mul(avav, avav, inverse);
        mpz_neg(avav, avav);
        mpz_mod(avav, avav, s.q);
        // gamma = wb / wav.
        mpz_mul(t, wb, inverse);
        scalar_limbs<N>(c.gamma, t, s.q);
        // beta = -wav / previous wav, and the next w . b.
        mpz_mul(t, avav, wb);
        if (round == 0) {
            memset(c.beta, 0, sizeof(c.beta));
            mpz_add(t, t, wav);
        } else {
            mpz_mul(wav, wav, previous);
            mpz_neg(wav, wav);
            mpz_mod(wav, wav, s.q);
            mpz_addmul(t, wav, wb_prev);
            scalar_limbs<N>(c.beta, wav, s.q);
        }
        mpz_swap(wb_prev, wb);
        mpz_mod(wb, t, s.q);
        scalar_limbs<N>(c.alpha, avav, s.q);
        mpz_swap(previous, inverse);
        take(PHASE_UPDATE, [&](size_t chunk) {
            const size_t n = chunks[PHASE_UPDATE];
            columns_update(s, {s.cols * chunk / n, s.cols * (chunk + 1) / n}, c, w, w_prev);
        });
        if (index == 0 && s.dense != 0)
            columns_update(s, {s.cols, s.all}, c, w, w_prev);
        team_barrier(team);
    }
    if (stopped) {
        mpz_clears(wav, avav, wb, wb_prev, inverse, previous, t, factor, nullptr);
        if (index == 0)
            s.status = SOLVE_STOPPED;
        return;
    }
    // x = x_sum / R modulo q, each member its share; then the check: row i of m x less rhs[i] is 0
    // modulo q, and run_team's return shows the flags.
    number_from_limbs(inverse, s.f.r_inverse, N);
    for (size_t j = share.begin; j < share.end; ++j) {
        number_from_limbs(t, s.x_sum + j * SUM_LIMBS<N>, SUM_LIMBS<N>);
        mpz_mul(t, t, inverse);
        mpz_mod(t, t, s.q);
        limbs_from_number(s.x + j * N, N, t);
    }
    mpz_clears(wav, avav, wb, wb_prev, inverse, previous, t, factor, nullptr);
    team_barrier(team);
    bool bad = false;
    for (size_t i = rows.begin; i < rows.end && !bad; ++i) {
        RowSum<N> sum;
        row_sum_clear(sum, s.f);
        row_product(sum, s.by_row, i, s.x);
        if (s.dense != 0)
            dense_row_add(sum, s, i, s.x);
        Limb r[N], expected[N];
        row_sum_reduce(r, sum, s.f);
        row_sum_clear(sum, s.f);
        row_sum_add_int(sum, s.rhs[i]);
        row_sum_reduce(expected, sum, s.f);
        bad = memcmp(r, expected, sizeof(r)) != 0;
    }
    s.bad[index] = bad;
}

// The diagonal's entries are drawn from 1 .. min(q, 2^62) - 1. Why so few bits suffice: for m of
// full column rank, det(m^T D m) = sum over the column-sized sets S of rows of det(m_S)^2 times the
// product of D over S (Cauchy-Binet), a nonzero polynomial of degree cols in the D_i, and a
// breakdown of Lanczos is the vanishing of one of its Hankel determinants, of degree O(cols^2);
// so by Schwartz and Zippel the draw fails with probability at most about cols^2 / 2^62, below
// 10^-9 for 60,000 columns, where a draw from all of 1 .. q - 1 gives cols^2 / q. Fewer than 63
// bits keep D times a residue inside the range of one reduction.
constexpr unsigned DIAGONAL_BITS = 62;

// diag[i] = D_i for the rows, uniform in 1 .. min(q, 2^DIAGONAL_BITS) - 1 from seed: the same
// numbers with either limb size.
template <size_t N>
void draw_diagonal(uint64_t *diag, size_t rows, const Field<N> &f, uint64_t seed) {
    const bool small = f.low_bits < DIAGONAL_BITS; // q below 2^DIAGONAL_BITS
    const unsigned bits = small ? f.low_bits + 1 : DIAGONAL_BITS;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    uint64_t q = 0; // its low 64 bits, all of it when it is below 2^62
    for (size_t k = 0; k < N && k * LIMB_BITS < 64; ++k)
        q |= static_cast<uint64_t>(f.q[k]) << (k * LIMB_BITS);
    const uint64_t limit = small ? q : mask + 1;
    uint64_t state = seed;
    for (size_t i = 0; i < rows; ++i) {
        uint64_t d;
        do
            d = splitmix_next(state) & mask;
        while (d == 0 || d >= limit);
        diag[i] = d;
    }
}

// count * size bytes from memory_alloc; nullptr when the product overflows.
void *obtain(size_t count, size_t size) {
    if (size != 0 && count > (SIZE_MAX - 64) / size)
        return nullptr;
    return memory_alloc(count * size);
}

template <size_t N> void solve_release(Solve<N> &s) {
    packed_release(s.by_row);
    packed_release(s.by_col);
    memory_free(s.diag);
    memory_free(s.u);
    memory_free(s.x);
    memory_free(s.w[0]);
    memory_free(s.w[1]);
    memory_free(s.v);
    memory_free(s.x_sum);
    memory_free(s.partial);
    memory_free(s.dense_mont);
    memory_free(s.dense_partial);
    memory_free(s.bad);
}

// Packs m and obtains the vectors for up to threads members; SOLVE_FOUND when s is ready, else
// nothing is left obtained.
template <size_t N>
SolveStatus solve_setup(Solve<N> &s, const SparseMatrix &m, const DenseColumns &dense,
                        const int64_t *rhs, const mpz_t q, unsigned threads) {
    field_setup(s.f, q);
    s.q = q;
    s.rhs = rhs;
    s.rows = m.rows;
    s.cols = m.cols;
    s.dense = dense.count;
    s.all = m.cols + dense.count;
    // Rounds 0 .. max_rounds: sparse_solve_most_rounds counts them, and the dense columns.
    s.max_rounds = s.all + 1;
    bool no_memory = false;
    if (!pack_matrix(s.by_row, s.by_col, m, &no_memory))
        return no_memory ? SOLVE_NO_MEMORY : SOLVE_SINGULAR;
    const size_t limb_size = N * sizeof(Limb);
    s.diag = static_cast<uint64_t *>(obtain(m.rows, sizeof(uint64_t)));
    s.u = static_cast<Limb *>(obtain(m.rows, limb_size));
    s.x = static_cast<Limb *>(obtain(s.all, limb_size));
    s.w[0] = static_cast<Limb *>(obtain(s.all, limb_size));
    s.w[1] = static_cast<Limb *>(obtain(s.all, limb_size));
    s.v = static_cast<Limb *>(obtain(s.all, limb_size));
    s.x_sum = static_cast<Limb *>(obtain(s.all, SUM_LIMBS<N> * sizeof(Limb)));
    s.partial = static_cast<Limb *>(obtain(threads, PARTIAL_LIMBS<N> * sizeof(Limb)));
    s.bad = static_cast<bool *>(obtain(threads, sizeof(bool)));
    bool dense_ready = true;
    if (s.dense != 0) {
        // Whole cache lines per member, so that no two members write the same one.
        const size_t line = 64 / sizeof(Limb);
        s.dense_stride = (s.dense * SUM_LIMBS<N> + line - 1) / line * line;
        s.dense_partial = static_cast<Limb *>(obtain(threads, s.dense_stride * sizeof(Limb)));
        s.dense_mont = m.rows <= SIZE_MAX / s.dense
                           ? static_cast<Limb *>(obtain(m.rows * s.dense, limb_size))
                           : nullptr;
        dense_ready = s.dense_partial && s.dense_mont;
    }
    if (!s.diag || !s.u || !s.x || !s.w[0] || !s.w[1] || !s.v || !s.x_sum || !s.partial || !s.bad ||
        !dense_ready) {
        solve_release(s);
        return SOLVE_NO_MEMORY;
    }
    // The first round's update multiplies w[1] by a beta of 0, and x starts at 0.
    memset(s.w[1], 0, s.all * limb_size);
    memset(s.x_sum, 0, s.all * SUM_LIMBS<N> * sizeof(Limb));
    if (s.dense != 0) {
        mpz_t t;
        mpz_init(t);
        for (size_t e = 0; e < m.rows * s.dense; ++e) {
            mpz_mul_2exp(t, dense.value[e], N * LIMB_BITS);
            mpz_mod(t, t, q);
            limbs_from_number(s.dense_mont + e * N, N, t);
        }
        // 1 / (R 2^64): the entries held times R, and the shift of a column's reduction.
        mpz_set_ui(t, 1);
        mpz_mul_2exp(t, t, N * LIMB_BITS + 64);
        mpz_invert(t, t, q);
        limbs_from_number(s.dense_factor, N, t);
        mpz_clear(t);
    }
    return SOLVE_FOUND;
}

template <size_t N>
SolveStatus solve_limbs(mpz_t *x, const SparseMatrix &m, const DenseColumns &dense,
                        const int64_t *rhs, const mpz_t q, uint64_t seed, unsigned threads,
                        WorkControl &control) {
    Solve<N> s = {};
    SolveStatus status = solve_setup(s, m, dense, rhs, q, threads);
    if (status != SOLVE_FOUND)
        return status;
    draw_diagonal(s.diag, m.rows, s.f, seed);
    s.control = &control;
    s.status = SOLVE_FOUND;
    const unsigned members = run_team(threads, solve_member<N>, &s);
    status = s.status;
    for (unsigned i = 0; status == SOLVE_FOUND && i < members; ++i)
        if (s.bad[i])
            status = SOLVE_SINGULAR;
    if (status == SOLVE_FOUND)
        for (size_t j = 0; j < s.all; ++j)
            number_from_limbs(x[j], s.x + j * N, N);
    solve_release(s);
    return status;
}

// Runs solve_limbs with N = limbs.
template <size_t N>
SolveStatus solve_dispatch(size_t limbs, mpz_t *x, const SparseMatrix &m, const DenseColumns &dense,
                           const int64_t *rhs, const mpz_t q, uint64_t seed, unsigned threads,
                           WorkControl &control) {
    if constexpr (N > MAX_LIMBS) {
        (void)limbs, (void)x, (void)m, (void)dense, (void)rhs, (void)q, (void)seed, (void)threads,
            (void)control;
        return SOLVE_SINGULAR;
    } else {
        if (limbs == N)
            return solve_limbs<N>(x, m, dense, rhs, q, seed, threads, control);
        return solve_dispatch<N + 1>(limbs, x, m, dense, rhs, q, seed, threads, control);
    }
}

// ---- The cost -------------------------------------------------------------------------------

// The calibration's matrices: square, COST_COLS columns, entries from a fixed stream with the
// coefficients of a filtered system (mostly +-1), at two densities, so that the costs per entry
// and per row separate.
//
// How well it predicts, on a 15-core EPYC shared with other work (rounds of systems shaped like
// the filter's, q of 127 and 199 bits): on one thread a round took 0.7 to 1.4 times the prediction
// at 2,000 and 5,000 columns, 1.2 to 1.5 times at 16,000 with 30 entries a row and 1.1 to 1.9
// times with 90, as the randomly read vectors outgrow the second-level cache, which the
// calibration's small vectors fit. On 13 threads a round took a fifth to a tenth of the
// one-thread time at 16,000 columns, about 6 times faster at 30 entries a row (the plan's share of
// a further thread, SOLVE_THREAD_SHARE in index_calculus.cpp, comes from such runs), and a half to
// a third at 2,000 and 5,000: each member's
// random reads come from the other cores' caches, and a member that another program preempts
// holds its chunk while the others wait. Read the one-thread figure as a lower bound. Three dense
// columns beside 20,000 sparse ones (30 entries a row, q of 255 bits) made a round 1.45 times as
// long on one thread, where the calibration's dense_seconds predicted it within a few per cent,
// and 1.15 times on 4 threads.
constexpr size_t COST_COLS = 3000;
constexpr size_t COST_LIGHT = 10, COST_HEAVY = 50; // entries a row
constexpr size_t COST_DENSE = 2;                   // dense columns beside the light matrix

// Fills m (set up for COST_COLS rows and columns and COST_COLS * per_row entries).
void cost_matrix(SparseMatrix &m, size_t per_row, uint64_t &state) {
    size_t at = 0;
    for (size_t i = 0; i < m.rows; ++i) {
        m.row_start[i] = at;
        // Columns ascending with random gaps.
        size_t j = splitmix_next(state) % (2 * m.cols / per_row);
        for (size_t k = 0; k < per_row && j < m.cols; ++k) {
            m.col[at] = static_cast<uint32_t>(j);
            const uint64_t r = splitmix_next(state);
            m.coef[at] = (r & 1 ? -1 : 1) * (r % 16 < 13 ? 1 : static_cast<int32_t>(2 + r % 5));
            ++at;
            j += 1 + splitmix_next(state) % (2 * m.cols / per_row);
        }
    }
    m.row_start[m.rows] = at;
}

// The best of three runs of f, in seconds.
template <class F> double best_of_three(F f) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        const double start = steady_seconds();
        f();
        const double took = steady_seconds() - start;
        best = took < best ? took : best;
    }
    return best;
}

// One thread's time for the products of a round of s, and for its update.
template <size_t N> void time_round(double *products, double *update, Solve<N> &s) {
    const Range rows = {0, s.rows}, cols = {0, s.cols};
    // Residues for w: the diagonal's numbers, which are below q.
    for (size_t j = 0; j < s.cols; ++j) {
        Limb *wj = s.w[0] + j * N;
        memset(wj, 0, N * sizeof(Limb));
        const uint64_t d = s.diag[j % s.rows];
        for (size_t k = 0; k < N && k * LIMB_BITS < 64; ++k)
            wj[k] = static_cast<Limb>(d >> (k * LIMB_BITS));
    }
    Limb dots[PARTIAL_LIMBS<N>] = {};
    *products = best_of_three([&] {
        rows_product(s, rows, s.w[0]);
        columns_product(s, cols, s.w[0], dots);
    });
    Update<N> c;
    memcpy(c.alpha, s.w[0], sizeof(c.alpha));
    memcpy(c.beta, s.w[0] + N, sizeof(c.beta));
    memcpy(c.gamma, s.w[0] + 2 * N, sizeof(c.gamma));
    *update = best_of_three([&] { columns_update(s, cols, c, s.w[0], s.w[1]); });
}

// One thread's time for the dense block's part of the products of a round of s, per row and
// dense column: the rows' sums (reduced as a column's are, so that they are used) and the
// columns' sums.
template <size_t N> double time_dense(Solve<N> &s) {
    Limb *sums = s.dense_partial;
    const double took = best_of_three([&] {
        for (size_t i = 0; i < s.rows; ++i) {
            RowSum<N> sum;
            row_sum_clear(sum, s.f);
            dense_row_add(sum, s, i, s.w[1]);
            column_reduce(s.u + i * N, sum, s.f);
        }
        dense_columns_product(s, {0, s.rows}, sums);
    });
    return took / static_cast<double>(s.rows * s.dense);
}

// The dense block's cost on the light matrix m: its entries residues from state.
template <size_t N> double dense_cost(const SparseMatrix &m, const mpz_t q, uint64_t &state) {
    const size_t count = m.rows * COST_DENSE;
    mpz_t *value = static_cast<mpz_t *>(obtain(count, sizeof(mpz_t)));
    if (!value)
        return 0;
    for (size_t e = 0; e < count; ++e) {
        mpz_init(value[e]);
        for (size_t k = 0; k < N * LIMB_BITS / 32; ++k) {
            mpz_mul_2exp(value[e], value[e], 32);
            mpz_add_ui(value[e], value[e], static_cast<unsigned long>(splitmix_next(state) >> 32));
        }
        mpz_mod(value[e], value[e], q);
    }
    Solve<N> s = {};
    const SolveStatus status = solve_setup(s, m, {COST_DENSE, value}, nullptr, q, 1);
    for (size_t e = 0; e < count; ++e)
        mpz_clear(value[e]);
    memory_free(value);
    if (status != SOLVE_FOUND)
        return 0;
    const double seconds = time_dense(s);
    solve_release(s);
    return seconds;
}

template <size_t N> SolveCost cost_limbs(const mpz_t q) {
    double products[2] = {}, update = 0, dense = 0;
    size_t entries[2] = {};
    uint64_t state = 1;
    for (int heavy = 0; heavy < 2; ++heavy) {
        const size_t per_row = heavy ? COST_HEAVY : COST_LIGHT;
        SparseMatrix m;
        if (!sparse_matrix_setup(m, COST_COLS, COST_COLS, COST_COLS * per_row))
            return {0, 0, 0};
        cost_matrix(m, per_row, state);
        entries[heavy] = m.row_start[m.rows];
        Solve<N> s = {};
        const SolveStatus status = solve_setup(s, m, {0, nullptr}, nullptr, q, 1);
        if (status == SOLVE_FOUND && !heavy) {
            uint64_t dense_state = 2;
            dense = dense_cost<N>(m, q, dense_state);
        }
        sparse_matrix_release(m);
        if (status != SOLVE_FOUND || (!heavy && dense == 0)) {
            if (status == SOLVE_FOUND)
                solve_release(s);
            return {0, 0, 0};
        }
        draw_diagonal(s.diag, s.rows, s.f, state);
        time_round(&products[heavy], &update, s);
        solve_release(s);
    }
    // products = entries * per_entry + COST_COLS * per_row_and_column.
    const double per_entry =
        (products[1] - products[0]) / static_cast<double>(entries[1] - entries[0]);
    double per_column = (products[0] - per_entry * static_cast<double>(entries[0])) / COST_COLS;
    if (per_column < 0)
        per_column = 0;
    return {per_entry, per_column + update / COST_COLS, dense};
}

template <size_t N> SolveCost cost_dispatch(size_t limbs, const mpz_t q) {
    if constexpr (N > MAX_LIMBS) {
        (void)limbs, (void)q;
        return {0, 0, 0};
    } else {
        return limbs == N ? cost_limbs<N>(q) : cost_dispatch<N + 1>(limbs, q);
    }
}

} // namespace

bool sparse_matrix_setup(SparseMatrix &m, size_t rows, size_t cols, size_t entries) {
    m = {};
    m.rows = rows;
    m.cols = cols;
    m.row_start =
        rows < SIZE_MAX ? static_cast<size_t *>(obtain(rows + 1, sizeof(size_t))) : nullptr;
    m.col = static_cast<uint32_t *>(obtain(entries, sizeof(uint32_t)));
    m.coef = static_cast<int32_t *>(obtain(entries, sizeof(int32_t)));
    if (!m.row_start || !m.col || !m.coef) {
        sparse_matrix_release(m);
        return false;
    }
    return true;
}

void sparse_matrix_release(SparseMatrix &m) {
    memory_free(m.row_start);
    memory_free(m.col);
    memory_free(m.coef);
    m.row_start = nullptr;
    m.col = nullptr;
    m.coef = nullptr;
}

SolveStatus sparse_solve_dense(mpz_t *x, const SparseMatrix &m, const DenseColumns &dense,
                               const int64_t *rhs, const mpz_t q, uint64_t seed, unsigned threads,
                               WorkControl &control) {
    control.total = sparse_solve_most_rounds(m) + dense.count;
    const size_t bits = mpz_sizeinbase(q, 2);
    if (mpz_cmp_ui(q, 3) < 0 || mpz_even_p(q) || bits > SOLVE_MAX_BITS)
        return SOLVE_SINGULAR;
    if (dense.count > SOLVE_MAX_DENSE || (dense.count != 0 && !dense.value))
        return SOLVE_SINGULAR;
    if (threads < 1)
        threads = 1;
    if (threads > MAX_WORK_THREADS)
        threads = MAX_WORK_THREADS;
    return solve_dispatch<1>((bits + LIMB_BITS - 1) / LIMB_BITS, x, m, dense, rhs, q, seed, threads,
                             control);
}

SolveStatus sparse_solve(mpz_t *x, const SparseMatrix &m, const int64_t *rhs, const mpz_t q,
                         uint64_t seed, unsigned threads, WorkControl &control) {
    return sparse_solve_dense(x, m, {0, nullptr}, rhs, q, seed, threads, control);
}

SolveCost sparse_solve_cost(const mpz_t q) {
    const size_t bits = mpz_sizeinbase(q, 2);
    if (mpz_cmp_ui(q, 3) < 0 || mpz_even_p(q) || bits > SOLVE_MAX_BITS)
        return {0, 0, 0};
    return cost_dispatch<1>((bits + LIMB_BITS - 1) / LIMB_BITS, q);
}
