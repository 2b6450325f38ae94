// Schirokauer's maps: f factored modulo q and lifted to q^2, and the power x^(q^k - 1) computed in
// each factor's Galois ring with one q-th power there in place of k, on limbs in Montgomery's form.
#include "lab/unit_maps.h"

#include "engine/memory.h"
#include "lab/ic_arith.h"
#include "lab/splitmix.h"

#include <algorithm>

namespace {

// Polynomials of degree up to twice the field's, for the factoring in setup and the reduction of
// an element: coefficients c[0 .. deg], deg -1 for zero.
constexpr int POLY_SIZE = 2 * IC_MAX_DEGREE + 1;
struct Poly {
    int deg;
    mpz_t c[POLY_SIZE];
};

void poly_init(Poly &a) {
    a.deg = -1;
    for (mpz_t &x : a.c)
        mpz_init(x);
}

void poly_clear(Poly &a) {
    for (mpz_t &x : a.c)
        mpz_clear(x);
}

void poly_trim(Poly &a) {
    while (a.deg >= 0 && mpz_sgn(a.c[a.deg]) == 0)
        --a.deg;
}

void poly_set(Poly &r, const Poly &a) {
    if (&r == &a)
        return;
    r.deg = a.deg;
    for (int i = 0; i <= a.deg; ++i)
        mpz_set(r.c[i], a.c[i]);
}

// r = x^e.
void poly_monomial(Poly &r, int e) {
    for (int i = 0; i < e; ++i)
        mpz_set_ui(r.c[i], 0);
    mpz_set_ui(r.c[e], 1);
    r.deg = e;
}

// a's coefficients modulo m, in 0 .. m - 1.
void poly_reduce(Poly &a, const mpz_t m) {
    for (int i = 0; i <= a.deg; ++i)
        mpz_mod(a.c[i], a.c[i], m);
    poly_trim(a);
}

// r = a - b, modulo m; r may be a or b.
void poly_sub(Poly &r, const Poly &a, const Poly &b, const mpz_t m) {
    const int deg = std::max(a.deg, b.deg);
    for (int i = 0; i <= deg; ++i) {
        if (i > b.deg)
            mpz_set(r.c[i], a.c[i]);
        else if (i > a.deg)
            mpz_neg(r.c[i], b.c[i]);
        else
            mpz_sub(r.c[i], a.c[i], b.c[i]);
    }
    r.deg = deg;
    poly_reduce(r, m);
}

// r = a b, modulo m unless m is null; r may be a or b.
void poly_mul(Poly &r, const Poly &a, const Poly &b, const mpz_t m) {
    Poly t;
    poly_init(t);
    if (a.deg >= 0 && b.deg >= 0) {
        t.deg = a.deg + b.deg;
        for (int i = 0; i <= a.deg; ++i)
            for (int j = 0; j <= b.deg; ++j)
                mpz_addmul(t.c[i + j], a.c[i], b.c[j]);
    }
    if (m)
        poly_reduce(t, m);
    else
        poly_trim(t);
    poly_set(r, t);
    poly_clear(t);
}

// rem = a mod b and, unless quo is null, quo = a / b, modulo m; b's leading coefficient is a unit
// modulo m. rem may be a.
void poly_divrem(Poly *quo, Poly &rem, const Poly &a, const Poly &b, const mpz_t m) {
    mpz_t inv, k;
    mpz_inits(inv, k, nullptr);
    mpz_invert(inv, b.c[b.deg], m);
    poly_set(rem, a);
    poly_reduce(rem, m);
    if (quo) {
        quo->deg = std::max(rem.deg - b.deg, -1);
        for (int i = 0; i <= quo->deg; ++i)
            mpz_set_ui(quo->c[i], 0);
    }
    while (rem.deg >= b.deg) {
        const int shift = rem.deg - b.deg;
        mpz_mul(k, rem.c[rem.deg], inv);
        mpz_mod(k, k, m);
        if (quo)
            mpz_set(quo->c[shift], k);
        for (int i = 0; i <= b.deg; ++i) {
            mpz_submul(rem.c[shift + i], k, b.c[i]);
            mpz_mod(rem.c[shift + i], rem.c[shift + i], m);
        }
        poly_trim(rem);
    }
    if (quo)
        poly_trim(*quo);
    mpz_clears(inv, k, nullptr);
}

// r = a^e mod (F, m), for e >= 0.
void poly_powmod(Poly &r, const Poly &a, const mpz_t e, const Poly &F, const mpz_t m) {
    Poly base;
    poly_init(base);
    poly_divrem(nullptr, base, a, F, m);
    poly_monomial(r, 0);
    for (size_t bit = mpz_sizeinbase(e, 2); bit-- > 0;) {
        poly_mul(r, r, r, m);
        poly_divrem(nullptr, r, r, F, m);
        if (mpz_tstbit(e, bit)) {
            poly_mul(r, r, base, m);
            poly_divrem(nullptr, r, r, F, m);
        }
    }
    poly_clear(base);
}

// a made monic modulo the prime m (a nonzero).
void poly_make_monic(Poly &a, const mpz_t m) {
    mpz_t inv;
    mpz_init(inv);
    mpz_invert(inv, a.c[a.deg], m);
    for (int i = 0; i <= a.deg; ++i) {
        mpz_mul(a.c[i], a.c[i], inv);
        mpz_mod(a.c[i], a.c[i], m);
    }
    mpz_clear(inv);
}

// g = the monic gcd of a and b modulo the prime m (zero when both are).
void poly_gcd(Poly &g, const Poly &a, const Poly &b, const mpz_t m) {
    Poly x, y;
    poly_init(x);
    poly_init(y);
    poly_set(x, a);
    poly_reduce(x, m);
    poly_set(y, b);
    poly_reduce(y, m);
    while (y.deg >= 0) {
        poly_divrem(nullptr, x, x, y, m);
        for (int i = 0; i < POLY_SIZE; ++i)
            mpz_swap(x.c[i], y.c[i]);
        std::swap(x.deg, y.deg);
    }
    if (x.deg >= 0)
        poly_make_monic(x, m);
    poly_set(g, x);
    poly_clear(x);
    poly_clear(y);
}

// inv = a^-1 mod (F, m) for the prime m; false when a is not prime to F modulo m.
bool poly_inverse(Poly &inv, const Poly &a, const Poly &F, const mpz_t m) {
    // Invariants: r0 = s0 a mod F, r1 = s1 a mod F.
    Poly r0, r1, s0, s1, quo, t;
    Poly *all[] = {&r0, &r1, &s0, &s1, &quo, &t};
    for (Poly *p : all)
        poly_init(*p);
    poly_set(r0, F);
    poly_reduce(r0, m);
    poly_divrem(nullptr, r1, a, F, m);
    s0.deg = -1;
    poly_monomial(s1, 0);
    while (r1.deg > 0) {
        poly_divrem(&quo, r0, r0, r1, m);
        poly_mul(t, quo, s1, m);
        poly_sub(s0, s0, t, m);
        for (int i = 0; i < POLY_SIZE; ++i) {
            mpz_swap(r0.c[i], r1.c[i]);
            mpz_swap(s0.c[i], s1.c[i]);
        }
        std::swap(r0.deg, r1.deg);
        std::swap(s0.deg, s1.deg);
    }
    const bool unit = r1.deg == 0;
    if (unit) {
        mpz_t k;
        mpz_init(k);
        mpz_invert(k, r1.c[0], m);
        for (int i = 0; i <= s1.deg; ++i) {
            mpz_mul(s1.c[i], s1.c[i], k);
            mpz_mod(s1.c[i], s1.c[i], m);
        }
        mpz_clear(k);
        poly_divrem(nullptr, inv, s1, F, m);
    }
    for (Poly *p : all)
        poly_clear(*p);
    return unit;
}

// A residue modulo m from the fixed pseudo-random sequence of state.
void random_residue(mpz_t r, uint64_t &state, const mpz_t m) {
    uint64_t words[8];
    const size_t count = std::min<size_t>(mpz_sizeinbase(m, 2) / 64 + 2, 8);
    for (size_t i = 0; i < count; ++i)
        words[i] = splitmix_next(state);
    mpz_import(r, count, -1, sizeof(words[0]), 0, 0, words);
    mpz_mod(r, r, m);
}

// Splits P, a product of distinct monic irreducible factors of degree k modulo the odd prime q,
// into those factors, appended to out[*found ..] (Cantor and Zassenhaus: a random a has
// a^((q^k - 1) / 2) = +-1 in each factor's field, independently). False when no split is found.
bool split_equal_degree(Poly *out, unsigned *found, const Poly &P, unsigned k, const mpz_t q,
                        uint64_t &state) {
    if (P.deg == static_cast<int>(k)) {
        poly_set(out[*found], P);
        ++*found;
        return true;
    }
    Poly a, b, g, rest;
    Poly *all[] = {&a, &b, &g, &rest};
    for (Poly *p : all)
        poly_init(*p);
    mpz_t e;
    mpz_init(e);
    mpz_pow_ui(e, q, k);
    mpz_sub_ui(e, e, 1);
    mpz_tdiv_q_2exp(e, e, 1);
    bool split = false;
    for (int attempt = 0; attempt < 200 && !split; ++attempt) {
        a.deg = P.deg - 1;
        for (int i = 0; i <= a.deg; ++i)
            random_residue(a.c[i], state, q);
        poly_trim(a);
        if (a.deg < 1)
            continue;
        poly_powmod(b, a, e, P, q);
        if (b.deg < 0)
            continue;
        mpz_sub_ui(b.c[0], b.c[0], 1);
        poly_reduce(b, q);
        poly_gcd(g, P, b, q);
        split = g.deg > 0 && g.deg < P.deg;
    }
    if (split) {
        poly_divrem(&rest, b, P, g, q);
        split = split_equal_degree(out, found, g, k, q, state) &&
                split_equal_degree(out, found, rest, k, q, state);
    }
    mpz_clear(e);
    for (Poly *p : all)
        poly_clear(*p);
    return split;
}

// Factors the monic squarefree F modulo the odd prime q into out[0 .. *found - 1], monic: the
// distinct-degree split by gcd(F, x^(q^k) - x), then each part's equal-degree split.
bool factor_mod_q(Poly *out, unsigned *found, const Poly &F, const mpz_t q) {
    Poly rest, h, g, t;
    Poly *all[] = {&rest, &h, &g, &t};
    for (Poly *p : all)
        poly_init(*p);
    uint64_t state = 0x5C1A0C5E1D0F0A17ull;
    bool ok = true;
    *found = 0;
    poly_set(rest, F);
    poly_monomial(h, 1);
    for (unsigned k = 1; ok && 2 * static_cast<int>(k) <= rest.deg; ++k) {
        poly_powmod(h, h, q, rest, q);
        poly_monomial(t, 1);
        poly_sub(t, h, t, q);
        poly_gcd(g, rest, t, q);
        if (g.deg > 0) {
            ok = split_equal_degree(out, found, g, k, q, state);
            poly_divrem(&t, h, rest, g, q);
            poly_set(rest, t);
            poly_divrem(nullptr, h, h, rest, q);
            // h was x^(q^k) mod the old rest; its residue modulo the new one is the same power.
        }
    }
    if (ok && rest.deg > 0) {
        poly_set(out[*found], rest);
        ++*found;
    }
    for (Poly *p : all)
        poly_clear(*p);
    return ok;
}

void poly_swap(Poly &a, Poly &b) {
    for (int i = 0; i < POLY_SIZE; ++i)
        mpz_swap(a.c[i], b.c[i]);
    std::swap(a.deg, b.deg);
}

bool poly_less(const Poly &a, const Poly &b) {
    if (a.deg != b.deg)
        return a.deg < b.deg;
    for (int i = 0; i <= a.deg; ++i) {
        int c = mpz_cmp(a.c[i], b.c[i]);
        if (c != 0)
            return c < 0;
    }
    return false;
}

// ---- One factor's ring (Z/m)[x]/(G), G monic of degree k ----------------------------------
// The q-th power modulo q^2 on limbs in Montgomery's form; the last product modulo q with GMP's
// numbers.

// The window of the q-th power: 2^(bits - 1) odd powers kept.
constexpr int WINDOW_BITS = 5;
constexpr int WINDOW_POWERS = 1 << (WINDOW_BITS - 1);

// Coefficients modulo M = q^2 as n limbs in Montgomery's form a R mod M, R = 2^(n limb bits).
// A coefficient's sum of products is kept below M R by taking M R off whenever it reaches that,
// so that one reduction per coefficient suffices and no limb is spent on headroom (q of 255
// bits fills 8 limbs of 64 bits). Division-free and without GMP's allocations: most of a pair's
// time is this power.
constexpr mp_size_t MAX_LIMBS = (2 * IC_MAX_BITS + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
constexpr int MAX_TABLE = (IC_MAX_DEGREE - 1) * IC_MAX_DEGREE;
static_assert(GMP_NAIL_BITS == 0, "limbs are whole words");

mp_size_t montgomery_limbs(const mpz_t m) {
    return static_cast<mp_size_t>((mpz_sizeinbase(m, 2) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
}

struct Montgomery {
    mp_size_t n;
    unsigned k;
    mp_limb_t m[MAX_LIMBS];
    mp_limb_t minv; // -M^-1 modulo the limb base
    mp_limb_t table[MAX_TABLE][MAX_LIMBS];
    mp_limb_t sum[POLY_SIZE][2 * MAX_LIMBS + 1];
    mp_limb_t product[2 * MAX_LIMBS];
    mp_limb_t high[MAX_LIMBS];
    mp_limb_t powers[WINDOW_POWERS][IC_MAX_DEGREE][MAX_LIMBS];
    mp_limb_t square[IC_MAX_DEGREE][MAX_LIMBS];
};

// The temporaries of one evaluation, its own on each thread.
struct Scratch {
    mpz_t product[POLY_SIZE];
    mpz_t w[IC_MAX_DEGREE], z[IC_MAX_DEGREE], y[IC_MAX_DEGREE];
    mpz_t t;
    Poly element, reduced, residue, inverse, factor;
    Montgomery montgomery;
};

void scratch_init(Scratch &s) {
    for (mpz_t &x : s.product)
        mpz_init(x);
    for (unsigned i = 0; i < IC_MAX_DEGREE; ++i)
        mpz_inits(s.w[i], s.z[i], s.y[i], nullptr);
    mpz_init(s.t);
    Poly *all[] = {&s.element, &s.reduced, &s.residue, &s.inverse, &s.factor};
    for (Poly *p : all)
        poly_init(*p);
}

void scratch_clear(Scratch &s) {
    for (mpz_t &x : s.product)
        mpz_clear(x);
    for (unsigned i = 0; i < IC_MAX_DEGREE; ++i)
        mpz_clears(s.w[i], s.z[i], s.y[i], nullptr);
    mpz_clear(s.t);
    Poly *all[] = {&s.element, &s.reduced, &s.residue, &s.inverse, &s.factor};
    for (Poly *p : all)
        poly_clear(*p);
}

// out = the product of k + 1 .. 2k - 1 coefficients in s.product reduced by the table red
// (x^(k + j) mod G, row j) and modulo m. The high coefficients are reduced first so that their
// products with the table stay of the size of the low ones.
void ring_finish(mpz_t *out, Scratch &s, unsigned k, const mpz_t *red, const mpz_t m) {
    for (unsigned j = 2 * k - 2; j >= k; --j) {
        mpz_tdiv_r(s.product[j], s.product[j], m);
        for (unsigned i = 0; i < k; ++i)
            mpz_addmul(s.product[i], s.product[j], red[(j - k) * k + i]);
    }
    for (unsigned i = 0; i < k; ++i)
        mpz_tdiv_r(out[i], s.product[i], m);
}

// out = a b in (Z/m)[x]/(G), operands with coefficients in 0 .. m - 1; out may be a or b.
void ring_mul(mpz_t *out, const mpz_t *a, const mpz_t *b, Scratch &s, unsigned k, const mpz_t *red,
              const mpz_t m) {
    for (unsigned j = 0; j < 2 * k - 1; ++j)
        mpz_set_ui(s.product[j], 0);
    for (unsigned i = 0; i < k; ++i)
        for (unsigned j = 0; j < k; ++j)
            mpz_addmul(s.product[i + j], a[i], b[j]);
    ring_finish(out, s, k, red, m);
}

void limbs_of(mp_limb_t *r, const mpz_t x, mp_size_t n) {
    for (mp_size_t i = 0; i < n; ++i)
        r[i] = mpz_getlimbn(x, i);
}

// r = t R^-1 mod M, below M, for t < M R of 2n + 1 limbs (destroyed).
void montgomery_reduce(mp_limb_t *r, mp_limb_t *t, const Montgomery &mt) {
    const mp_size_t n = mt.n;
    // Limb by limb, u = -t_i M^-1 makes limb i of t + u M zero; each step's carry belongs at
    // limb i + n, which no later step reads, so the carries are added at the end.
    mp_limb_t carries[MAX_LIMBS];
    for (mp_size_t i = 0; i < n; ++i)
        carries[i] = mpn_addmul_1(t + i, mt.m, n, t[i] * mt.minv);
    t[2 * n] += mpn_add_n(t + n, t + n, carries, n);
    // t / R < 2M now, in limbs n .. 2n.
    if (t[2 * n] != 0 || mpn_cmp(t + n, mt.m, n) >= 0)
        mpn_sub_n(r, t + n, mt.m, n);
    else
        mpn_copyi(r, t + n, n);
}

// sum (2n + 1 limbs, below 2 M R) brought below M R, its residue unchanged.
void montgomery_fold(mp_limb_t *sum, const Montgomery &mt) {
    const mp_size_t n = mt.n;
    if (sum[2 * n] != 0 || mpn_cmp(sum + n, mt.m, n) >= 0)
        sum[2 * n] -= mpn_sub_n(sum + n, sum + n, mt.m, n);
}

// sum += a b, for sum below M R and a, b below M.
void montgomery_add_product(mp_limb_t *sum, const mp_limb_t *a, const mp_limb_t *b,
                            Montgomery &mt) {
    const mp_size_t n = mt.n;
    if (a == b)
        mpn_sqr(mt.product, a, n);
    else
        mpn_mul_n(mt.product, a, b, n);
    sum[2 * n] += mpn_add_n(sum, sum, mt.product, 2 * n);
    montgomery_fold(sum, mt);
}

// out = the sums reduced by the table (x^(k + j) mod G, row j) and then by Montgomery's step.
void montgomery_finish(mp_limb_t (*out)[MAX_LIMBS], Montgomery &mt) {
    const unsigned k = mt.k;
    for (unsigned j = 2 * k - 2; j >= k; --j) {
        montgomery_reduce(mt.high, mt.sum[j], mt);
        for (unsigned i = 0; i < k; ++i)
            montgomery_add_product(mt.sum[i], mt.high, mt.table[(j - k) * k + i], mt);
    }
    for (unsigned i = 0; i < k; ++i)
        montgomery_reduce(out[i], mt.sum[i], mt);
}

void montgomery_clear_sums(Montgomery &mt) {
    for (unsigned j = 0; j < 2 * mt.k - 1; ++j)
        mpn_zero(mt.sum[j], 2 * mt.n + 1);
}

// out = a b in the factor's ring; out may be a or b.
void montgomery_mul(mp_limb_t (*out)[MAX_LIMBS], const mp_limb_t (*a)[MAX_LIMBS],
                    const mp_limb_t (*b)[MAX_LIMBS], Montgomery &mt) {
    montgomery_clear_sums(mt);
    for (unsigned i = 0; i < mt.k; ++i)
        for (unsigned j = 0; j < mt.k; ++j)
            montgomery_add_product(mt.sum[i + j], a[i], b[j], mt);
    montgomery_finish(out, mt);
}

// out = a^2; out may be a.
void montgomery_square(mp_limb_t (*out)[MAX_LIMBS], const mp_limb_t (*a)[MAX_LIMBS],
                       Montgomery &mt) {
    montgomery_clear_sums(mt);
    for (unsigned i = 0; i < mt.k; ++i)
        for (unsigned j = i + 1; j < mt.k; ++j)
            montgomery_add_product(mt.sum[i + j], a[i], a[j], mt);
    for (unsigned j = 1; j + 1 < 2 * mt.k - 1; ++j) {
        mpn_lshift(mt.sum[j], mt.sum[j], 2 * mt.n + 1, 1);
        montgomery_fold(mt.sum[j], mt);
    }
    for (unsigned i = 0; i < mt.k; ++i)
        montgomery_add_product(mt.sum[2 * i], a[i], a[i], mt);
    montgomery_finish(out, mt);
}

// out = z^e, e >= 1, by a sliding window over e's bits; out is not z.
void montgomery_power(mp_limb_t (*out)[MAX_LIMBS], const mp_limb_t (*z)[MAX_LIMBS], const mpz_t e,
                      Montgomery &mt) {
    const unsigned k = mt.k;
    for (unsigned i = 0; i < k; ++i)
        mpn_copyi(mt.powers[0][i], z[i], mt.n);
    montgomery_square(mt.square, z, mt);
    for (int p = 1; p < WINDOW_POWERS; ++p)
        montgomery_mul(mt.powers[p], mt.powers[p - 1], mt.square, mt);
    bool started = false;
    long bit = static_cast<long>(mpz_sizeinbase(e, 2)) - 1;
    while (bit >= 0) {
        if (!mpz_tstbit(e, bit)) {
            montgomery_square(out, out, mt);
            --bit;
            continue;
        }
        // The longest window of at most WINDOW_BITS bits from bit down that ends in a one.
        long low = std::max(bit - WINDOW_BITS + 1, 0L);
        while (!mpz_tstbit(e, low))
            ++low;
        unsigned value = 0;
        for (long b = bit; b >= low; --b)
            value = value << 1 | static_cast<unsigned>(mpz_tstbit(e, b));
        if (started) {
            for (long b = bit; b >= low; --b)
                montgomery_square(out, out, mt);
            montgomery_mul(out, out, mt.powers[value >> 1], mt);
        } else {
            for (unsigned i = 0; i < k; ++i)
                mpn_copyi(out[i], mt.powers[value >> 1][i], mt.n);
            started = true;
        }
        bit = low - 1;
    }
}

// w = z^q modulo (G, q^2) for factor i, z with coefficients in 0 .. q - 1, through Montgomery's
// form.
void factor_power(mpz_t *w, const mpz_t *z, const UnitMaps &maps, unsigned i, Scratch &s) {
    Montgomery &mt = s.montgomery;
    const unsigned k = maps.factor_degree[i];
    mt.k = k;
    mt.n = montgomery_limbs(maps.q2);
    limbs_of(mt.m, maps.q2, mt.n);
    // Newton's iteration for M^-1 modulo the limb base: M is its own inverse modulo 8, and each
    // step doubles the bits.
    mp_limb_t inv = mt.m[0];
    for (int step = 0; step < 6; ++step)
        inv *= 2 - mt.m[0] * inv;
    mt.minv = 0 - inv;
    const mpz_t *table = maps.numbers + maps.montgomery[i];
    for (unsigned j = 0; j < (k - 1) * k; ++j)
        limbs_of(mt.table[j], table[j], mt.n);
    mp_limb_t base[IC_MAX_DEGREE][MAX_LIMBS];
    for (unsigned r = 0; r < k; ++r) {
        mpz_mul_2exp(s.t, z[r], static_cast<mp_bitcnt_t>(mt.n) * GMP_NUMB_BITS);
        mpz_mod(s.t, s.t, maps.q2);
        limbs_of(base[r], s.t, mt.n);
    }
    mp_limb_t result[IC_MAX_DEGREE][MAX_LIMBS];
    montgomery_power(result, base, maps.q, mt);
    for (unsigned r = 0; r < k; ++r) {
        mp_limb_t *t = mt.sum[0];
        mpn_zero(t, 2 * mt.n + 1);
        mpn_copyi(t, result[r], mt.n);
        montgomery_reduce(base[r], t, mt);
        mpz_import(w[r], static_cast<size_t>(mt.n), -1, sizeof(mp_limb_t), 0, 0, base[r]);
    }
}

// The coordinates of one factor's y for the element s.element (integer coefficients), into
// s.y[offset ..]; false when the element is not prime to q there.
bool factor_coordinates(Scratch &s, const UnitMaps &maps, unsigned i, unsigned offset) {
    const unsigned k = maps.factor_degree[i];
    const mpz_t *lift = maps.numbers + maps.lift[i];
    mpz_t *y = s.y + offset;
    if (k == 1) {
        // x = a(r) for the root r = -G_0 of the lifted linear factor; y = (x^(q-1) - 1) / q.
        mpz_t &x = s.w[0];
        mpz_set_ui(x, 0);
        mpz_sub(s.t, maps.q2, lift[0]);
        for (int j = s.element.deg; j >= 0; --j) {
            mpz_mul(x, x, s.t);
            mpz_add(x, x, s.element.c[j]);
            mpz_mod(x, x, maps.q2);
        }
        if (mpz_divisible_p(x, maps.q))
            return false;
        mpz_sub_ui(s.t, maps.q, 1);
        mpz_powm(x, x, s.t, maps.q2);
        mpz_sub_ui(x, x, 1);
        mpz_divexact(y[0], x, maps.q);
        return true;
    }
    // x^(q^k) = (x^(q^(k-1)))^q, and a q-th power modulo q^2 depends on its base modulo q only:
    // the base is z = Frobenius^(k-1)(x mod q), a linear map. Then x^(q^k - 1) = 1 + q y gives
    // y = x^-1 (x^(q^k) - x) / q modulo q.
    const mpz_t *red = maps.numbers + maps.reduce[i];
    const mpz_t *frob = maps.numbers + maps.frobenius[i];
    s.factor.deg = static_cast<int>(k);
    for (unsigned j = 0; j <= k; ++j)
        mpz_set(s.factor.c[j], lift[j]);
    poly_divrem(nullptr, s.reduced, s.element, s.factor, maps.q2);
    for (unsigned j = 0; j < k; ++j) {
        if (static_cast<int>(j) > s.reduced.deg)
            mpz_set_ui(s.reduced.c[j], 0);
        mpz_mod(s.w[j], s.reduced.c[j], maps.q); // x modulo q, for z and for the inverse
    }
    for (unsigned r = 0; r < k; ++r) {
        mpz_set_ui(s.z[r], 0);
        for (unsigned j = 0; j < k; ++j)
            mpz_addmul(s.z[r], frob[r * k + j], s.w[j]);
        mpz_mod(s.z[r], s.z[r], maps.q);
    }
    // The inverse of x modulo (g, q), with g = G mod q.
    for (unsigned j = 0; j <= k; ++j)
        mpz_mod(s.factor.c[j], s.factor.c[j], maps.q);
    s.residue.deg = static_cast<int>(k) - 1;
    for (unsigned j = 0; j < k; ++j)
        mpz_set(s.residue.c[j], s.w[j]);
    poly_trim(s.residue);
    if (!poly_inverse(s.inverse, s.residue, s.factor, maps.q))
        return false;
    factor_power(s.w, s.z, maps, i, s);
    for (unsigned j = 0; j < k; ++j) {
        mpz_sub(s.w[j], s.w[j], s.reduced.c[j]);
        mpz_mod(s.w[j], s.w[j], maps.q2);
        mpz_divexact(s.w[j], s.w[j], maps.q);
        if (static_cast<int>(j) > s.inverse.deg)
            mpz_set_ui(s.inverse.c[j], 0);
    }
    ring_mul(y, s.w, s.inverse.c, s, k, red, maps.q);
    return true;
}

// values = the maps of s.element.
void evaluate(mpz_t *values, const UnitMaps &maps, Scratch &s) {
    unsigned offset = 0;
    bool prime_to_q = true;
    for (unsigned i = 0; i < maps.factors && prime_to_q; ++i) {
        prime_to_q = factor_coordinates(s, maps, i, offset);
        offset += maps.factor_degree[i];
    }
    const mpz_t *forms = maps.numbers + maps.forms;
    for (unsigned j = 0; j < maps.count; ++j) {
        mpz_set_ui(values[j], 0);
        if (!prime_to_q)
            continue;
        for (unsigned l = 0; l < maps.degree; ++l)
            mpz_addmul(values[j], forms[j * maps.degree + l], s.y[l]);
        mpz_mod(values[j], values[j], maps.q);
    }
}

} // namespace

bool unit_maps_setup(UnitMaps &maps, const IcPolynomial &poly, const mpz_t q) {
    maps = UnitMaps{};
    const unsigned n = poly.degree;
    if (n < 2 || n > IC_MAX_DEGREE || poly.units >= n || mpz_cmp_ui(q, 3) < 0 || mpz_even_p(q) ||
        mpz_sizeinbase(q, 2) > IC_MAX_BITS || mpz_divisible_p(poly.f[n], q) ||
        mpz_divisible_p(poly.discriminant, q))
        return false;
    mpz_t q2, inv;
    mpz_inits(q2, inv, nullptr);
    mpz_mul(q2, q, q);
    Poly fbar, fq, factors[IC_MAX_DEGREE], h, e, t, a;
    Poly *work[] = {&fbar, &fq, &h, &e, &t, &a};
    for (Poly *p : work)
        poly_init(*p);
    for (Poly &p : factors)
        poly_init(p);
    // f made monic modulo q^2, and its factors modulo q, ascending.
    fbar.deg = static_cast<int>(n);
    mpz_invert(inv, poly.f[n], q2);
    for (unsigned i = 0; i <= n; ++i) {
        mpz_mul(fbar.c[i], poly.f[i], inv);
        mpz_mod(fbar.c[i], fbar.c[i], q2);
    }
    poly_set(fq, fbar);
    poly_reduce(fq, q);
    unsigned found = 0;
    bool ok = factor_mod_q(factors, &found, fq, q);
    for (unsigned i = 0; i < found; ++i)
        for (unsigned j = i + 1; j < found; ++j)
            if (poly_less(factors[j], factors[i]))
                poly_swap(factors[i], factors[j]);
    // Hensel's lift of each factor g with cofactor h = f / g: G = g + q (e h^-1 mod g) with
    // e = (f - g h) / q, the one monic lift that divides f modulo q^2.
    for (unsigned i = 0; ok && i < found; ++i) {
        Poly &g = factors[i];
        poly_divrem(&h, t, fq, g, q);
        poly_mul(t, g, h, nullptr);
        poly_sub(e, fbar, t, q2);
        for (int j = 0; j <= e.deg; ++j)
            mpz_divexact(e.c[j], e.c[j], q);
        ok = poly_inverse(t, h, g, q);
        if (!ok)
            break;
        poly_mul(a, e, t, q);
        poly_divrem(nullptr, a, a, g, q);
        for (int j = 0; j <= a.deg; ++j)
            mpz_addmul(g.c[j], a.c[j], q);
        // The lift must divide f modulo q^2: a check of the arithmetic above.
        poly_divrem(nullptr, t, fbar, g, q2);
        ok = t.deg < 0;
    }
    // The numbers: per factor its lift, its reduction table and its Frobenius matrix; the forms
    // and the integers' coefficients.
    size_t total = 0;
    for (unsigned i = 0; ok && i < found; ++i) {
        const size_t k = factors[i].deg;
        maps.factor_degree[i] = static_cast<unsigned>(k);
        maps.lift[i] = total;
        total += k + 1;
        maps.reduce[i] = total;
        total += (k - 1) * k;
        maps.frobenius[i] = total;
        total += k * k;
        maps.montgomery[i] = total;
        total += (k - 1) * k;
    }
    maps.forms = total;
    total += static_cast<size_t>(poly.units) * n;
    maps.ones = total;
    total += poly.units;

    mpz_t *numbers = ok ? static_cast<mpz_t *>(memory_alloc(total * sizeof(mpz_t))) : nullptr;
    ok = numbers != nullptr;
    if (ok) {
        for (size_t i = 0; i < total; ++i)
            mpz_init(numbers[i]);
        maps.numbers = numbers;
        maps.number_count = total;
        maps.count = poly.units;
        maps.degree = n;
        maps.factors = found;
        mpz_init_set(maps.q, q);
        mpz_init_set(maps.q2, q2);
        for (unsigned i = 0; i < found; ++i) {
            const Poly &G = factors[i];
            const unsigned k = static_cast<unsigned>(G.deg);
            for (unsigned j = 0; j <= k; ++j)
                mpz_set(numbers[maps.lift[i] + j], G.c[j]);
            // x^k mod G = x^k - G, then each row the last times x, reduced.
            mpz_t *red = numbers + maps.reduce[i];
            for (unsigned r = 0; r + 1 < k; ++r)
                for (unsigned j = 0; j < k; ++j) {
                    if (r == 0) {
                        mpz_neg(red[j], G.c[j]);
                    } else {
                        const mpz_t *prev = red + (r - 1) * k;
                        mpz_mul(red[r * k + j], prev[k - 1], G.c[j]);
                        mpz_neg(red[r * k + j], red[r * k + j]);
                        if (j > 0)
                            mpz_add(red[r * k + j], red[r * k + j], prev[j - 1]);
                    }
                    mpz_mod(red[r * k + j], red[r * k + j], q2);
                }
            // The table again in Montgomery's form, for the q-th power.
            const mp_bitcnt_t shift =
                static_cast<mp_bitcnt_t>(montgomery_limbs(q2)) * GMP_NUMB_BITS;
            for (unsigned j = 0; j < (k - 1) * k; ++j) {
                mpz_t &entry = numbers[maps.montgomery[i] + j];
                mpz_mul_2exp(entry, red[j], shift);
                mpz_mod(entry, entry, q2);
            }
            // The Frobenius power's matrix modulo q: column j = X^j with X = x^(q^(k-1)) mod g.
            mpz_t *frob = numbers + maps.frobenius[i];
            poly_set(t, G);
            poly_reduce(t, q);
            poly_monomial(h, 1);
            for (unsigned r = 1; r < k; ++r)
                poly_powmod(h, h, q, t, q);
            poly_monomial(a, 0);
            for (unsigned j = 0; j < k; ++j) {
                for (int r = 0; r <= a.deg; ++r)
                    mpz_set(frob[r * k + j], a.c[r]);
                poly_mul(a, a, h, q);
                poly_divrem(nullptr, a, a, t, q);
            }
        }
        uint64_t state = 0x3A9D1C5B7E2F4861ull;
        mpz_t *forms = numbers + maps.forms;
        for (size_t j = 0; j < static_cast<size_t>(poly.units) * n; ++j)
            random_residue(forms[j], state, q);
        // An integer's y is its Fermat quotient times 1 in every factor.
        for (unsigned j = 0; j < poly.units; ++j) {
            unsigned offset = 0;
            for (unsigned i = 0; i < found; ++i) {
                mpz_add(numbers[maps.ones + j], numbers[maps.ones + j], forms[j * n + offset]);
                offset += maps.factor_degree[i];
            }
            mpz_mod(numbers[maps.ones + j], numbers[maps.ones + j], q);
        }
    } else {
        maps = UnitMaps{};
    }
    for (Poly *p : work)
        poly_clear(*p);
    for (Poly &p : factors)
        poly_clear(p);
    mpz_clears(q2, inv, nullptr);
    return ok;
}

void unit_maps_clear(UnitMaps &maps) {
    if (!maps.numbers)
        return;
    for (size_t i = 0; i < maps.number_count; ++i)
        mpz_clear(maps.numbers[i]);
    memory_free(maps.numbers);
    mpz_clears(maps.q, maps.q2, nullptr);
    maps = UnitMaps{};
}

void unit_maps_element(mpz_t *values, const UnitMaps &maps, const mpz_t *coef) {
    if (maps.count == 0)
        return;
    Scratch s;
    scratch_init(s);
    s.element.deg = static_cast<int>(maps.degree) - 1;
    for (unsigned i = 0; i < maps.degree; ++i)
        mpz_set(s.element.c[i], coef[i]);
    poly_trim(s.element);
    evaluate(values, maps, s);
    scratch_clear(s);
}

void unit_maps_pair(mpz_t *values, const UnitMaps &maps, int64_t c, int64_t d) {
    if (maps.count == 0)
        return;
    Scratch s;
    scratch_init(s);
    ic_set_i64(s.element.c[0], c);
    ic_set_i64(s.element.c[1], d);
    mpz_neg(s.element.c[1], s.element.c[1]);
    s.element.deg = 1;
    poly_trim(s.element);
    evaluate(values, maps, s);
    scratch_clear(s);
}

void unit_maps_integer(mpz_t *values, const UnitMaps &maps, const mpz_t n) {
    if (maps.count == 0)
        return;
    // n^(q^k - 1) = (n^(q - 1))^(1 + q + .. + q^(k-1)) = 1 + q fq modulo q^2, fq = n's Fermat
    // quotient, in every factor alike.
    mpz_t x, e;
    mpz_inits(x, e, nullptr);
    mpz_mod(x, n, maps.q2);
    const bool prime_to_q = !mpz_divisible_p(x, maps.q);
    if (prime_to_q) {
        mpz_sub_ui(e, maps.q, 1);
        mpz_powm(x, x, e, maps.q2);
        mpz_sub_ui(x, x, 1);
        mpz_divexact(x, x, maps.q);
    }
    for (unsigned j = 0; j < maps.count; ++j) {
        mpz_set_ui(values[j], 0);
        if (!prime_to_q)
            continue;
        mpz_mul(values[j], x, maps.numbers[maps.ones + j]);
        mpz_mod(values[j], values[j], maps.q);
    }
    mpz_clears(x, e, nullptr);
}
