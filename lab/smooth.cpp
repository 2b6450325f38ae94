// Factoring the small numbers of index calculus: Miller-Rabin with a fixed set of bases and
// Pollard-Brent rho on 64-bit Montgomery residues, the elliptic curve method on 64-bit, 128-bit
// or the engine's residues up to 256 bits, and the smoothness test that drives them part by part.
#include "lab/smooth.h"

#include "engine/memory.h"
#include "engine/montgomery.h"
#include "lab/mul_wide.h"
#include "lab/splitmix.h"

#include <cmath>
#include <cstring>

namespace {

// ---- 64-bit residues --------------------------------------------------------------------------

// n^-1 modulo 2^64 for odd n: Newton's iteration doubles the correct low bits each round, from
// 5 bits (3n xor 2 is n^-1 modulo 32).
inline uint64_t inverse_u64(uint64_t n) {
    uint64_t x = (3 * n) ^ 2;
    for (int i = 0; i < 4; ++i)
        x *= 2 - n * x;
    return x;
}

// Residues modulo an odd n below 2^64 in Montgomery form (R = 2^64), always below n.
struct Mont64 {
    uint64_t n;
    uint64_t inverse; // n^-1 mod 2^64
    uint64_t one;     // R mod n
    uint64_t r_squared;

    // a * b / R: with m = t * n^-1 mod R, t - m * n is a multiple of R whose low words cancel
    // exactly, and (t - m * n) / R lies between -n and n.
    uint64_t mul(uint64_t a, uint64_t b) const {
        uint64_t t_lo, t_hi = mul_wide(a, b, &t_lo);
        uint64_t m_lo, m_hi = mul_wide(t_lo * inverse, n, &m_lo);
        (void)m_lo;
        uint64_t r = t_hi - m_hi;
        return t_hi < m_hi ? r + n : r;
    }
    uint64_t add(uint64_t a, uint64_t b) const {
        uint64_t s = a + b;
        return (s < a || s >= n) ? s - n : s;
    }
    uint64_t sub(uint64_t a, uint64_t b) const { return a >= b ? a - b : a - b + n; }
    uint64_t from_plain(uint64_t x) const { return mul(x % n, r_squared); }
    uint64_t to_plain(uint64_t a) const { return mul(a, 1); }
};

Mont64 mont64_setup(uint64_t n) {
    Mont64 f;
    f.n = n;
    f.inverse = inverse_u64(n);
    f.one = (0 - n) % n; // 2^64 - n is congruent to R
    // R^2 is the Montgomery form of 2^64: six squarings of the form of 2.
    uint64_t x = f.add(f.one, f.one);
    for (int i = 0; i < 6; ++i)
        x = f.mul(x, x);
    f.r_squared = x;
    return f;
}

inline int trailing_zeros(uint64_t x) {
    return __builtin_ctzll(x);
}

// gcd(a, n) for odd n, by the binary method.
uint64_t gcd_odd(uint64_t a, uint64_t n) {
    if (a == 0)
        return n;
    a >>= trailing_zeros(a);
    while (a != n) {
        if (a > n) {
            a -= n;
            a >>= trailing_zeros(a);
        } else {
            n -= a;
            n >>= trailing_zeros(n);
        }
    }
    return a;
}

// ---- Small primes -----------------------------------------------------------------------------

// The odd primes below 256, with each prime's inverse modulo 2^64 and the largest quotient
// 2^64 / p: p divides n exactly when n * p^-1 mod 2^64 is at most that quotient, a product in
// place of a division.
constexpr unsigned SMALL_PRIME_LIMIT = 256;
struct SmallPrime {
    uint64_t inverse, limit;
    uint32_t p;
};

constexpr uint64_t constexpr_inverse(uint64_t n) {
    uint64_t x = (3 * n) ^ 2;
    for (int i = 0; i < 4; ++i)
        x *= 2 - n * x;
    return x;
}

struct SmallPrimeTable {
    SmallPrime entry[60];
    unsigned count;
};

constexpr SmallPrimeTable make_small_primes() {
    SmallPrimeTable t = {};
    for (uint32_t p = 3; p < SMALL_PRIME_LIMIT; p += 2) {
        bool prime = true;
        for (uint32_t d = 3; d * d <= p; d += 2)
            prime = prime && p % d != 0;
        if (prime)
            t.entry[t.count++] = {constexpr_inverse(p), UINT64_MAX / p, p};
    }
    return t;
}

constexpr SmallPrimeTable SMALL_PRIMES = make_small_primes();

inline bool divides(const SmallPrime &s, uint64_t n) {
    return n * s.inverse <= s.limit;
}

// The first odd prime of SMALL_PRIMES below `below` that divides odd n, or 0.
uint64_t small_odd_factor(uint64_t n, unsigned below) {
    for (unsigned i = 0; i < SMALL_PRIMES.count && SMALL_PRIMES.entry[i].p < below; ++i)
        if (divides(SMALL_PRIMES.entry[i], n))
            return SMALL_PRIMES.entry[i].p;
    return 0;
}

// ---- Miller-Rabin -----------------------------------------------------------------------------

// Sets of bases with no strong pseudoprime below the limit: 2, 7, 61 below 4,759,123,141
// (Jaeschke), Sinclair's seven bases for every 64-bit number. A base that is a multiple of n
// says nothing and is skipped.
constexpr uint64_t BASES_32[] = {2, 7, 61};
constexpr uint64_t BASES_64[] = {2, 325, 9375, 28178, 450775, 9780504, 1795265022};

// Whether x = a^d (Montgomery forms), followed by squarings, passes the strong test: 1 or -1
// at once, or -1 within s - 1 squarings (n - 1 = d * 2^s).
bool strong_chain(const Mont64 &f, uint64_t x, int s) {
    const uint64_t minus_one = f.n - f.one;
    if (x == f.one || x == minus_one)
        return true;
    for (int i = 1; i < s; ++i) {
        x = f.mul(x, x);
        if (x == minus_one)
            return true;
        if (x == f.one)
            return false;
    }
    return false;
}

// The strong test to the base 2, whose multiplications are doublings, additions.
bool strong_probable_prime_2(const Mont64 &f, uint64_t d, int s) {
    uint64_t x = f.add(f.one, f.one);
    for (int i = 62 - __builtin_clzll(d); i >= 0; --i) {
        x = f.mul(x, x);
        if ((d >> i) & 1)
            x = f.add(x, x);
    }
    return strong_chain(f, x, s);
}

// The strong test to K bases at once: their powers share the exponent, and K independent
// products keep the multiplier busy where one chain would wait for each product in turn. A base
// that is a multiple of n says nothing; its form is taken as 1, which passes.
template <size_t K>
bool strong_probable_primes(const Mont64 &f, const uint64_t *bases, uint64_t d, int s) {
    uint64_t a[K], x[K];
    for (size_t k = 0; k < K; ++k) {
        const uint64_t b = bases[k] % f.n;
        a[k] = b == 0 ? f.one : f.from_plain(b);
        x[k] = a[k];
    }
    for (int i = 62 - __builtin_clzll(d); i >= 0; --i) {
        for (size_t k = 0; k < K; ++k)
            x[k] = f.mul(x[k], x[k]);
        if ((d >> i) & 1)
            for (size_t k = 0; k < K; ++k)
                x[k] = f.mul(x[k], a[k]);
    }
    for (size_t k = 0; k < K; ++k)
        if (!strong_chain(f, x[k], s))
            return false;
    return true;
}

// ---- Pollard-Brent rho ------------------------------------------------------------------------

// Products of this many differences go into one gcd: a gcd costs about as much as a hundred
// products, and a factor found late costs at most this many steps again.
constexpr unsigned RHO_BATCH = 128;
// A walk that has not closed after this many steps is given up for another polynomial: the
// largest factor below 2^32 needs about 2^17 steps.
constexpr uint64_t RHO_MAX_STEPS = uint64_t(1) << 24;

// A factor of odd composite n by Brent's cycle search on x -> x^2 + c (Montgomery forms), or 0
// or n when the walk closed modulo every factor at once.
uint64_t rho_brent(const Mont64 &f, uint64_t c, uint64_t start) {
    uint64_t y = start, x = start, ys = start, q = f.one, g = 1;
    for (uint64_t r = 1; g == 1 && r <= RHO_MAX_STEPS; r *= 2) {
        x = y;
        for (uint64_t i = 0; i < r; ++i)
            y = f.add(f.mul(y, y), c);
        for (uint64_t k = 0; k < r && g == 1; k += RHO_BATCH) {
            ys = y;
            const uint64_t steps = r - k < RHO_BATCH ? r - k : RHO_BATCH;
            for (uint64_t i = 0; i < steps; ++i) {
                y = f.add(f.mul(y, y), c);
                q = f.mul(q, f.sub(x, y));
            }
            g = gcd_odd(q, f.n);
        }
    }
    if (g == f.n) {
        // A batch passed every factor at once: step through it again one difference at a time.
        do {
            ys = f.add(f.mul(ys, ys), c);
            g = gcd_odd(f.sub(x, ys), f.n);
        } while (g == 1);
    }
    return g;
}

uint64_t isqrt_u64(uint64_t n) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    // The double may be off by one either way near 2^64.
    while (r > 0xFFFFFFFFu || r * r > n)
        --r;
    while ((r + 1) <= 0xFFFFFFFFu && (r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

// ---- Residues of the curves -------------------------------------------------------------------

// Each kind below offers the same operations on its Elem, all reduced below n: mul, add, sub;
// raw (the words as a number, a residue times R, whose gcd with n is the residue's),
// to_number and from_number; and one, the form of 1.

// Residues on the engine's Montgomery arithmetic, reduced below n after every product.
struct FieldEngine {
    struct Elem {
        MontWord w[MONT_MAX_WORDS];
    };
    Montgomery m;
    Elem one;
    bool at_least(const MontWord *r) const {
        for (size_t j = m.words; j-- > 0;)
            if (r[j] != m.modulus[j])
                return r[j] > m.modulus[j];
        return true;
    }
    MontWord subtract(MontWord *r, const MontWord *n) const {
        MontWord borrow = 0;
        for (size_t j = 0; j < m.words; ++j) {
            MontWord d = r[j] - n[j];
            MontWord below = r[j] < n[j];
            r[j] = d - borrow;
            borrow = below | (d < borrow);
        }
        return borrow;
    }
    void mul(Elem &r, const Elem &a, const Elem &b) const {
        montgomery_mul(r.w, a.w, b.w, m);
        if (m.lazy && at_least(r.w))
            subtract(r.w, m.modulus);
    }
    void add(Elem &r, const Elem &a, const Elem &b) const {
        MontWord carry = 0;
        for (size_t j = 0; j < m.words; ++j) {
            MontWord s = a.w[j] + carry;
            MontWord c1 = s < carry;
            r.w[j] = s + b.w[j];
            carry = c1 | (r.w[j] < s);
        }
        if (carry || at_least(r.w))
            subtract(r.w, m.modulus);
    }
    void sub(Elem &r, const Elem &a, const Elem &b) const {
        MontWord d[MONT_MAX_WORDS];
        memcpy(d, a.w, sizeof(d));
        if (subtract(d, b.w)) {
            MontWord carry = 0;
            for (size_t j = 0; j < m.words; ++j) {
                MontWord s = d[j] + carry;
                MontWord c1 = s < carry;
                d[j] = s + m.modulus[j];
                carry = c1 | (d[j] < s);
            }
        }
        memcpy(r.w, d, sizeof(d));
    }
    void raw(mpz_t x, const Elem &a) const {
        mpz_import(x, m.words, -1, sizeof(MontWord), 0, 0, a.w);
    }
    void to_number(mpz_t x, const Elem &a) const { montgomery_to_number(x, a.w, m); }
    void from_number(Elem &a, const mpz_t x) const {
        a = {};
        montgomery_from_number(a.w, x, m);
        if (m.lazy && at_least(a.w))
            subtract(a.w, m.modulus);
    }
};

bool field_setup(FieldEngine &f, const mpz_t n) {
    montgomery_setup(f.m, n);
    f.one = {};
    memcpy(f.one.w, f.m.one, sizeof(f.one.w));
    if (f.at_least(f.one.w))
        f.subtract(f.one.w, f.m.modulus);
    return true;
}

#if defined(__SIZEOF_INT128__)
// Residues modulo an odd n of 65 to 128 bits in Montgomery form (R = 2^128), below n: the sizes
// of most individual logarithm cofactors, with every product written out in 64-bit halves.
struct Field128 {
    using u128 = unsigned __int128;
    struct Elem {
        u128 v;
    };
    u128 n;
    uint64_t n0, n1, inverse; // inverse: -n^-1 mod 2^64
    Elem one, r_squared;

    static uint64_t lo(u128 x) { return static_cast<uint64_t>(x); }
    static uint64_t hi(u128 x) { return static_cast<uint64_t>(x >> 64); }

    // Two rounds of word-by-word reduction; after each, t < 2n.
    void mul(Elem &r, const Elem &x, const Elem &y) const {
        const uint64_t a0 = lo(x.v), a1 = hi(x.v), b0 = lo(y.v), b1 = hi(y.v);
        u128 p = static_cast<u128>(a0) * b0;
        uint64_t t0 = lo(p);
        p = static_cast<u128>(a1) * b0 + hi(p);
        uint64_t t1 = lo(p), t2 = hi(p);
        uint64_t m = t0 * inverse;
        p = static_cast<u128>(m) * n0 + t0;
        p = static_cast<u128>(m) * n1 + t1 + hi(p);
        t0 = lo(p);
        p = static_cast<u128>(t2) + hi(p);
        t1 = lo(p);
        t2 = hi(p);
        p = static_cast<u128>(a0) * b1 + t0;
        t0 = lo(p);
        p = static_cast<u128>(a1) * b1 + t1 + hi(p);
        t1 = lo(p);
        t2 += hi(p);
        m = t0 * inverse;
        p = static_cast<u128>(m) * n0 + t0;
        p = static_cast<u128>(m) * n1 + t1 + hi(p);
        const uint64_t r0 = lo(p);
        p = static_cast<u128>(t2) + hi(p);
        const u128 v = (static_cast<u128>(lo(p)) << 64) | r0;
        r.v = (hi(p) != 0 || v >= n) ? v - n : v;
    }
    void add(Elem &r, const Elem &a, const Elem &b) const {
        const u128 s = a.v + b.v;
        r.v = (s < a.v || s >= n) ? s - n : s;
    }
    void sub(Elem &r, const Elem &a, const Elem &b) const {
        r.v = a.v >= b.v ? a.v - b.v : a.v - b.v + n;
    }
    void raw(mpz_t x, const Elem &a) const { mpz_import(x, 1, -1, sizeof(a.v), 0, 0, &a.v); }
    void to_number(mpz_t x, const Elem &a) const {
        Elem r, plain = {1};
        mul(r, a, plain);
        raw(x, r);
    }
    void from_number(Elem &a, const mpz_t x) const {
        Elem plain = {0};
        mpz_export(&plain.v, nullptr, -1, sizeof(plain.v), 0, 0, x);
        mul(a, plain, r_squared);
    }
};

bool field_setup(Field128 &f, const mpz_t n) {
    f.n = 0;
    mpz_export(&f.n, nullptr, -1, sizeof(f.n), 0, 0, n);
    f.n0 = Field128::lo(f.n);
    f.n1 = Field128::hi(f.n);
    f.inverse = 0 - inverse_u64(f.n0);
    mpz_t r;
    mpz_init_set_ui(r, 1);
    mpz_mul_2exp(r, r, 128);
    mpz_mod(r, r, n);
    f.one.v = 0;
    mpz_export(&f.one.v, nullptr, -1, sizeof(f.one.v), 0, 0, r);
    mpz_mul(r, r, r);
    mpz_mod(r, r, n);
    f.r_squared.v = 0;
    mpz_export(&f.r_squared.v, nullptr, -1, sizeof(f.r_squared.v), 0, 0, r);
    mpz_clear(r);
    return true;
}
#endif

// The 64-bit residues in the form the curve code takes, for moduli below 2^64.
struct Field64 {
    struct Elem {
        uint64_t v;
    };
    Mont64 m;
    Elem one;
    void mul(Elem &r, const Elem &a, const Elem &b) const { r.v = m.mul(a.v, b.v); }
    void add(Elem &r, const Elem &a, const Elem &b) const { r.v = m.add(a.v, b.v); }
    void sub(Elem &r, const Elem &a, const Elem &b) const { r.v = m.sub(a.v, b.v); }
    void raw(mpz_t x, const Elem &a) const { mpz_import(x, 1, -1, sizeof(a.v), 0, 0, &a.v); }
    void to_number(mpz_t x, const Elem &a) const {
        uint64_t plain = m.to_plain(a.v);
        mpz_import(x, 1, -1, sizeof(plain), 0, 0, &plain);
    }
    void from_number(Elem &a, const mpz_t x) const {
        uint64_t plain = 0;
        mpz_export(&plain, nullptr, -1, sizeof(plain), 0, 0, x);
        a.v = m.from_plain(plain);
    }
};

bool field_setup(Field64 &f, const mpz_t n) {
    uint64_t v = 0;
    mpz_export(&v, nullptr, -1, sizeof(v), 0, 0, n);
    f.m = mont64_setup(v);
    f.one.v = f.m.one;
    return true;
}

// ---- The elliptic curve method: the plan shared by all curves --------------------------------

// Where the curves' tables come from: the program's allocator, or a buffer of the caller's (the
// 64-bit splits, which must not fail and must not disturb a caller's count of allocations).
struct Storage {
    uint8_t *buffer; // nullptr: memory_alloc
    size_t size, used;

    void *take(size_t bytes) {
        if (!buffer)
            return memory_alloc(bytes);
        bytes = (bytes + 15) & ~size_t(15); // the 128-bit residues' alignment
        if (bytes > size - used)
            return nullptr;
        void *p = buffer + used;
        used += bytes;
        return p;
    }
    void give(void *p) {
        if (!buffer)
            memory_free(p);
    }
};

// The odd numbers up to limit, one bit each, set for primes (bit i stands for 2i + 1); from
// the storage, nullptr when it cannot be obtained.
uint8_t *odd_prime_bits(Storage &storage, uint64_t limit) {
    const uint64_t count = limit / 2 + 1;
    const size_t bytes = static_cast<size_t>((count + 7) / 8);
    if ((count + 7) / 8 != bytes)
        return nullptr;
    uint8_t *bits = static_cast<uint8_t *>(storage.take(bytes));
    if (!bits)
        return nullptr;
    memset(bits, 0xFF, bytes);
    bits[0] &= 0xFE; // 1
    for (uint64_t p = 3; p * p <= limit; p += 2)
        if (bits[p / 16] >> (p / 2 % 8) & 1)
            for (uint64_t k = p * p; k <= limit; k += 2 * p)
                bits[k / 16] &= static_cast<uint8_t>(~(1u << (k / 2 % 8)));
    return bits;
}

inline bool odd_is_prime(const uint8_t *bits, uint64_t k) {
    return bits[k / 16] >> (k / 2 % 8) & 1;
}

// Giant steps of stage 2: products of the small primes, so that few residues below d / 2 are
// prime to d. One is chosen for each stage 2 by cost_of_step.
constexpr uint32_t GIANT_STEPS[] = {210,  420,  630,  1050,  1470, 2310,
                                    4620, 6930, 9240, 11550, 30030};

unsigned totient(uint32_t d) {
    unsigned phi = d;
    for (uint32_t p = 2; p * p <= d; ++p) {
        if (d % p == 0) {
            while (d % p == 0)
                d /= p;
            phi -= phi / p;
        }
    }
    if (d > 1)
        phi -= phi / d;
    return phi;
}

// Products of stage 2 with giant step d: the odd multiples of the point up to d / 2 (one
// differential addition of six products each), their normalisation (three products each), and
// per giant step an addition and its normalisation. The products per prime pair do not depend
// on d.
double cost_of_step(uint32_t d, uint64_t b1, uint64_t b2) {
    const double babies = totient(d) / 2.0;
    const double giants = static_cast<double>(b2 - b1) / d + 2;
    return 6.0 * d / 4 + 3 * babies + 9 * giants;
}

// Giants are normalised in blocks of this many, with one inversion each.
constexpr size_t GIANT_BLOCK = 64;

// What every curve of one ecm_split shares: stage 1's multiplier as 64-bit products of prime
// powers, and stage 2's giant step, its babies (the odd j below d / 2 prime to d) and which pairs
// (giant m, baby j) meet a prime m * d - j or m * d + j in (b1, b2]. Arrays from the storage.
struct EcmPlan {
    uint64_t *stage1;
    size_t stage1_count;
    uint32_t d;
    uint32_t *baby; // the babies j, ascending
    size_t babies;
    uint64_t giant_first; // the first giant step m
    size_t giants;
    uint8_t *pairs; // bit giant * babies + baby
};

void ecm_plan_release(EcmPlan &p, Storage &storage) {
    storage.give(p.stage1);
    storage.give(p.baby);
    storage.give(p.pairs);
    p.stage1 = nullptr;
    p.baby = nullptr;
    p.pairs = nullptr;
}

bool ecm_plan_setup(EcmPlan &p, uint64_t b1, Storage &storage) {
    p = {};
    const uint64_t b2 = 50 * b1;
    p.d = GIANT_STEPS[0];
    for (uint32_t d : GIANT_STEPS)
        if (cost_of_step(d, b1, b2) < cost_of_step(p.d, b1, b2))
            p.d = d;
    const uint64_t limit = b2 + p.d;
    uint8_t *bits = odd_prime_bits(storage, limit);
    // At most one product per 6 bits of multiplier beyond the first prime: about b1 / 4 words.
    const size_t stage1_room = static_cast<size_t>(b1 / 4 + 4);
    p.stage1 = static_cast<uint64_t *>(storage.take(stage1_room * sizeof(uint64_t)));
    const size_t baby_room = p.d / 4 + 1; // the odd numbers below d / 2
    p.baby = static_cast<uint32_t *>(storage.take(baby_room * sizeof(uint32_t)));
    p.giant_first = (b1 + p.d / 2) / p.d;
    if (p.giant_first == 0)
        p.giant_first = 1; // the primes below d / 2 (with b1 that small) are left out
    const uint64_t giant_last = (b2 + p.d / 2) / p.d;
    p.giants = static_cast<size_t>(giant_last + 1 - p.giant_first);
    const size_t pair_bytes = (p.giants * baby_room + 7) / 8;
    p.pairs = static_cast<uint8_t *>(storage.take(pair_bytes));
    if (!bits || !p.stage1 || !p.baby || !p.pairs) {
        storage.give(bits);
        ecm_plan_release(p, storage);
        return false;
    }

    // Stage 1: every prime power up to b1, packed into words.
    uint64_t word = 1;
    for (uint64_t q = 2; q <= b1; q = q == 2 ? 3 : q + 2) {
        if (q > 2 && !odd_is_prime(bits, q))
            continue;
        uint64_t power = q;
        while (power <= b1 / q)
            power *= q;
        if (word > UINT64_MAX / power) {
            p.stage1[p.stage1_count++] = word;
            word = 1;
        }
        word *= power;
    }
    if (word > 1)
        p.stage1[p.stage1_count++] = word;

    // Stage 2: the babies and, for every prime, the pair that holds it.
    uint32_t *index = static_cast<uint32_t *>(storage.take((p.d / 2 + 1) * sizeof(uint32_t)));
    if (!index) {
        storage.give(bits);
        ecm_plan_release(p, storage);
        return false;
    }
    for (uint32_t j = 1; j < p.d / 2; j += 2) {
        uint32_t a = j, b = p.d;
        while (b != 0) {
            uint32_t t = a % b;
            a = b;
            b = t;
        }
        if (a == 1) {
            index[j] = static_cast<uint32_t>(p.babies);
            p.baby[p.babies++] = j;
        }
    }
    memset(p.pairs, 0, pair_bytes);
    for (uint64_t q = (b1 + 1) | 1; q <= b2; q += 2) {
        if (!odd_is_prime(bits, q))
            continue;
        const uint64_t m = (q + p.d / 2) / p.d;
        if (m < p.giant_first)
            continue;
        const uint64_t j = q > m * p.d ? q - m * p.d : m * p.d - q;
        if (j >= p.d / 2 || (j & 1) == 0)
            continue;
        uint32_t a = static_cast<uint32_t>(j), b = p.d;
        while (b != 0) {
            uint32_t t = a % b;
            a = b;
            b = t;
        }
        if (a != 1)
            continue; // a prime of d itself, which b1 covers
        const size_t bit = static_cast<size_t>(m - p.giant_first) * p.babies + index[j];
        p.pairs[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    storage.give(index);
    storage.give(bits);
    return true;
}

// ---- The elliptic curve method: one curve ----------------------------------------------------

// Montgomery curves B y^2 = x^3 + A x^2 + x, points as (X : Z) without y; a24 = (A + 2) / 4.
template <class F> struct Point { typename F::Elem x, z; };

// r = 2p: X = (x + z)^2 (x - z)^2, Z = 4xz ((x - z)^2 + a24 * 4xz).
template <class F>
inline void curve_double(const F &f, Point<F> &r, const Point<F> &p, const typename F::Elem &a24) {
    typename F::Elem s, d, t, u;
    f.add(s, p.x, p.z);
    f.mul(s, s, s);
    f.sub(d, p.x, p.z);
    f.mul(d, d, d);
    f.sub(t, s, d);
    f.mul(r.x, s, d);
    f.mul(u, t, a24);
    f.add(u, u, d);
    f.mul(r.z, t, u);
}

// r = p + q from their difference: X = Z(d) (u + v)^2, Z = X(d) (u - v)^2 with
// u = (x_p - z_p)(x_q + z_q), v = (x_p + z_p)(x_q - z_q). r may be p or q, not difference.
template <class F>
inline void curve_add(const F &f, Point<F> &r, const Point<F> &p, const Point<F> &q,
                      const Point<F> &difference) {
    typename F::Elem a, b, u, v;
    f.sub(a, p.x, p.z);
    f.add(b, q.x, q.z);
    f.mul(u, a, b);
    f.add(a, p.x, p.z);
    f.sub(b, q.x, q.z);
    f.mul(v, a, b);
    f.add(a, u, v);
    f.mul(a, a, a);
    f.sub(b, u, v);
    f.mul(b, b, b);
    f.mul(r.x, difference.z, a);
    f.mul(r.z, difference.x, b);
}

// r = k p (k >= 1) by the Montgomery ladder, which keeps the pair (j p, (j + 1) p) whose
// difference is p.
template <class F>
void curve_multiply(const F &f, Point<F> &r, const Point<F> &p, uint64_t k,
                    const typename F::Elem &a24) {
    Point<F> low = p, high;
    curve_double(f, high, p, a24);
    for (int i = 62 - __builtin_clzll(k); i >= 0; --i) {
        if ((k >> i) & 1) {
            curve_add(f, low, high, low, p);
            curve_double(f, high, high, a24);
        } else {
            curve_add(f, high, high, low, p);
            curve_double(f, low, low, a24);
        }
    }
    r = low;
}

// The numbers one curve needs besides its points.
struct EcmScratch {
    mpz_t value, g;
};

enum Found { FOUND_NONE, FOUND_FACTOR, FOUND_ALL };

// Classifies g = gcd(raw residue a, n): a proper factor (into factor), all of n, or 1.
template <class F>
Found gcd_with(mpz_t factor, const F &f, const typename F::Elem &a, const mpz_t n, EcmScratch &s) {
    f.raw(s.value, a);
    mpz_gcd(s.g, s.value, n);
    if (mpz_cmp_ui(s.g, 1) == 0)
        return FOUND_NONE;
    if (mpz_cmp(s.g, n) == 0)
        return FOUND_ALL;
    mpz_set(factor, s.g);
    return FOUND_FACTOR;
}

// x[i] = X / Z of the points, with one inversion for all (each inverse from the running
// products); prefix holds count residues. A Z that shares a factor with n ends it early.
template <class F>
Found normalise(mpz_t factor, const F &f, typename F::Elem *x, typename F::Elem *prefix,
                const Point<F> *points, size_t count, const mpz_t n, EcmScratch &s) {
    prefix[0] = points[0].z;
    for (size_t i = 1; i < count; ++i)
        f.mul(prefix[i], prefix[i - 1], points[i].z);
    f.to_number(s.value, prefix[count - 1]);
    if (!mpz_invert(s.value, s.value, n)) {
        Found found = gcd_with(factor, f, prefix[count - 1], n, s);
        return found == FOUND_NONE ? FOUND_ALL : found;
    }
    typename F::Elem inverse, t;
    f.from_number(inverse, s.value); // 1 / (z_0 ... z_(count-1))
    for (size_t i = count; i-- > 1;) {
        f.mul(t, inverse, prefix[i - 1]); // 1 / z_i
        f.mul(inverse, inverse, points[i].z);
        f.mul(x[i], points[i].x, t);
    }
    f.mul(x[0], points[0].x, inverse);
    return FOUND_NONE;
}

// Memory of the curves' stage 2: the babies' points and x, one block of giants' points and x,
// and running products for the normalisation.
template <class F> struct Stage2Memory {
    Point<F> *points;
    typename F::Elem *x, *prefix, *giant_x;
};

// The curve from Suyama's parametrisation: u = sigma^2 - 5, v = 4 sigma, start (u^3 : v^3),
// a24 = (v - u)^3 (3u + v) / (16 u^3 v), whose group order 12 divides.
template <class F>
Found curve_from_sigma(mpz_t factor, const F &f, Point<F> &start, typename F::Elem &a24,
                       uint64_t sigma, const mpz_t n, EcmScratch &s) {
    typename F::Elem sg, u, v, t, w, five;
    mpz_set_ui(s.value, sigma);
    mpz_mod(s.value, s.value, n);
    f.from_number(sg, s.value);
    mpz_set_ui(s.value, 5);
    mpz_mod(s.value, s.value, n);
    f.from_number(five, s.value);
    f.mul(u, sg, sg);
    f.sub(u, u, five);
    f.add(v, sg, sg);
    f.add(v, v, v);
    f.mul(t, u, u);
    f.mul(start.x, t, u);
    f.mul(t, v, v);
    f.mul(start.z, t, v);
    f.sub(t, v, u); // (v - u)^3 (3u + v)
    f.mul(w, t, t);
    f.mul(t, w, t);
    f.add(w, u, u);
    f.add(w, w, u);
    f.add(w, w, v);
    f.mul(t, t, w);
    f.mul(w, start.x, v); // 16 u^3 v
    f.add(w, w, w);
    f.add(w, w, w);
    f.add(w, w, w);
    f.add(w, w, w);
    f.to_number(s.value, w);
    if (!mpz_invert(s.value, s.value, n)) {
        Found found = gcd_with(factor, f, w, n, s);
        return found == FOUND_NONE ? FOUND_ALL : found;
    }
    f.from_number(w, s.value);
    f.mul(a24, t, w);
    return FOUND_NONE;
}

// Stage 1: p = (the product of the plan's words) p; with `each`, a gcd after every word, which
// separates factors that a single gcd at the end finds together.
template <class F>
Found stage1(mpz_t factor, const F &f, Point<F> &p, const typename F::Elem &a24,
             const EcmPlan &plan, bool each, const mpz_t n, EcmScratch &s) {
    for (size_t i = 0; i < plan.stage1_count; ++i) {
        curve_multiply(f, p, p, plan.stage1[i], a24);
        if (each) {
            Found found = gcd_with(factor, f, p.z, n, s);
            if (found != FOUND_NONE)
                return found;
        }
    }
    return gcd_with(factor, f, p.z, n, s);
}

// Stage 2: the product of x(m d q) - x(j q) over the plan's pairs, which vanishes modulo a
// factor p when q's order modulo p is a prime m d +- j of (b1, b2]; with `each`, a gcd after
// every giant step.
template <class F>
Found stage2(mpz_t factor, const F &f, const Point<F> &q, const typename F::Elem &a24,
             const EcmPlan &plan, Stage2Memory<F> &mem, bool each, const mpz_t n, EcmScratch &s) {
    // The babies j q for odd j below d / 2: j + 2 from j and j - 2 with difference 2q.
    Point<F> two, previous = q, current, next;
    curve_double(f, two, q, a24);
    curve_add(f, current, two, q, q); // 3q
    size_t b = 0;
    mem.points[b++] = q; // j = 1 is always a baby
    for (uint32_t j = 3; b < plan.babies; j += 2) {
        if (plan.baby[b] == j)
            mem.points[b++] = current;
        curve_add(f, next, current, two, previous);
        previous = current;
        current = next;
    }
    Found found = normalise(factor, f, mem.x, mem.prefix, mem.points, plan.babies, n, s);
    if (found != FOUND_NONE)
        return found;

    // Giant steps m d q from m = giant_first, each from the one before with difference d q; from
    // m = 1 the one before is the point at infinity, and 2 d q comes by doubling.
    Point<F> step, before, here;
    curve_multiply(f, step, q, plan.d, a24);
    curve_multiply(f, here, q, plan.giant_first * plan.d, a24);
    bool doubling = plan.giant_first == 1;
    if (!doubling)
        curve_multiply(f, before, q, (plan.giant_first - 1) * plan.d, a24);
    typename F::Elem product = f.one, difference;
    for (size_t first = 0; first < plan.giants; first += GIANT_BLOCK) {
        const size_t count = plan.giants - first < GIANT_BLOCK ? plan.giants - first : GIANT_BLOCK;
        Point<F> *block = mem.points + plan.babies;
        for (size_t g = 0; g < count; ++g) {
            block[g] = here;
            Point<F> following;
            if (doubling)
                curve_double(f, following, here, a24);
            else
                curve_add(f, following, here, step, before);
            doubling = false;
            before = here;
            here = following;
        }
        found = normalise(factor, f, mem.giant_x, mem.prefix, block, count, n, s);
        if (found != FOUND_NONE)
            return found;
        for (size_t g = 0; g < count; ++g) {
            const size_t row = (first + g) * plan.babies;
            for (size_t j = 0; j < plan.babies; ++j) {
                const size_t bit = row + j;
                if (plan.pairs[bit / 8] >> (bit % 8) & 1) {
                    f.sub(difference, mem.giant_x[g], mem.x[j]);
                    f.mul(product, product, difference);
                }
            }
            if (each) {
                found = gcd_with(factor, f, product, n, s);
                if (found != FOUND_NONE)
                    return found;
            }
        }
    }
    return gcd_with(factor, f, product, n, s);
}

template <class F>
bool ecm_curves(mpz_t factor, const F &f, const mpz_t n, const EcmPlan &plan, unsigned curves,
                uint64_t seed, Storage &storage) {
    Stage2Memory<F> mem;
    const size_t points = plan.babies + GIANT_BLOCK;
    mem.points = static_cast<Point<F> *>(storage.take(points * sizeof(Point<F>)));
    mem.x = static_cast<typename F::Elem *>(storage.take(plan.babies * sizeof(typename F::Elem)));
    mem.prefix = static_cast<typename F::Elem *>(storage.take(points * sizeof(typename F::Elem)));
    mem.giant_x =
        static_cast<typename F::Elem *>(storage.take(GIANT_BLOCK * sizeof(typename F::Elem)));
    bool done = false;
    if (mem.points && mem.x && mem.prefix && mem.giant_x) {
        EcmScratch s;
        mpz_inits(s.value, s.g, nullptr);
        uint64_t state = seed;
        for (unsigned c = 0; c < curves && !done; ++c) {
            const uint64_t sigma = 6 + (splitmix_next(state) >> 2);
            Point<F> start, p;
            typename F::Elem a24;
            Found found = curve_from_sigma(factor, f, start, a24, sigma, n, s);
            if (found == FOUND_NONE) {
                p = start;
                found = stage1(factor, f, p, a24, plan, false, n, s);
                if (found == FOUND_ALL) {
                    p = start;
                    found = stage1(factor, f, p, a24, plan, true, n, s);
                }
            }
            if (found == FOUND_NONE) {
                found = stage2(factor, f, p, a24, plan, mem, false, n, s);
                if (found == FOUND_ALL)
                    found = stage2(factor, f, p, a24, plan, mem, true, n, s);
            }
            done = found == FOUND_FACTOR;
        }
        mpz_clears(s.value, s.g, nullptr);
    }
    storage.give(mem.points);
    storage.give(mem.x);
    storage.give(mem.prefix);
    storage.give(mem.giant_x);
    return done;
}

// The widths: 64-bit residues below 2^64, 128-bit ones up to 2^128 where the compiler has the
// product (about 1.6 times as fast as the engine's words there, since every step is inline), the
// engine's words beyond.
bool ecm_any_width(mpz_t factor, const mpz_t n, const EcmPlan &plan, unsigned curves, uint64_t seed,
                   Storage &storage) {
    const size_t bits = mpz_sizeinbase(n, 2);
    if (bits <= 64) {
        Field64 f;
        field_setup(f, n);
        return ecm_curves(factor, f, n, plan, curves, seed, storage);
    }
#if defined(__SIZEOF_INT128__)
    if (bits <= 128) {
        Field128 f;
        field_setup(f, n);
        return ecm_curves(factor, f, n, plan, curves, seed, storage);
    }
#endif
    FieldEngine f;
    field_setup(f, n);
    return ecm_curves(factor, f, n, plan, curves, seed, storage);
}

// ---- 64-bit splits ------------------------------------------------------------------------------

// From 2^44 on a balanced split costs Brent's walk (about 2^(bits / 4) steps) more than curves
// on 64-bit residues, measured on balanced semiprimes: at 48 bits 36 against 25 microseconds,
// at 56 bits 134 against 51, at 64 bits 585 against 115. Each row: the least size, b1 and the
// curves (a factor of half the size is found with probability above 0.95). The walk follows if
// the curves find nothing, so that no composite is left unsplit.
struct SplitEffort {
    unsigned bits;
    uint32_t b1;
    unsigned curves;
};
constexpr SplitEffort SPLIT_EFFORT[] = {{44, 50, 20}, {50, 80, 30}, {55, 125, 40}};
constexpr size_t SPLIT_STORAGE = 8192; // the tables of the largest b1 above, with room to spare

// A factor of odd composite n by curves, every table in this frame; 0 when none is found.
uint64_t split_by_curves(uint64_t n, const SplitEffort &effort) {
    alignas(16) uint8_t buffer[SPLIT_STORAGE];
    Storage storage = {buffer, sizeof(buffer), 0};
    EcmPlan plan;
    if (!ecm_plan_setup(plan, effort.b1, storage))
        return 0;
    mpz_t m, factor;
    mpz_inits(m, factor, nullptr);
    mpz_import(m, 1, -1, sizeof(n), 0, 0, &n);
    Field64 f;
    field_setup(f, m);
    uint64_t d = 0;
    if (ecm_curves(factor, f, m, plan, effort.curves, n, storage))
        mpz_export(&d, nullptr, -1, sizeof(d), 0, 0, factor);
    mpz_clears(m, factor, nullptr);
    return d;
}

// A factor of an odd composite n: a small prime, the square root of a square, curves for the
// large ones, or Brent's walk.
uint64_t split_odd_composite(uint64_t n) {
    const uint64_t small = small_odd_factor(n, SMALL_PRIME_LIMIT);
    if (small != 0)
        return small;
    const uint64_t root = isqrt_u64(n);
    if (root * root == n)
        return root;
    const unsigned bits = 64 - __builtin_clzll(n);
    for (size_t i = sizeof(SPLIT_EFFORT) / sizeof(SPLIT_EFFORT[0]); i-- > 0;) {
        if (bits >= SPLIT_EFFORT[i].bits) {
            const uint64_t d = split_by_curves(n, SPLIT_EFFORT[i]);
            if (d != 0)
                return d;
            break;
        }
    }
    const Mont64 f = mont64_setup(n);
    // Another constant, and another start, whenever a walk closes modulo every factor at once.
    for (uint64_t c = 1;; ++c) {
        const uint64_t g = rho_brent(f, f.from_plain(c), f.from_plain(c + 1));
        if (g != 0 && g != 1 && g != n)
            return g;
    }
}

// ---- Smoothness -------------------------------------------------------------------------------

// The effort of the elliptic curve method on a composite part, by the size t in bits of the
// smallest factor it must have if it is smooth: with k = ceil(bits / log2(bound)) factors at
// least, t = bits / k. Each row holds b1 (stage 2 to 50 b1) and the curves that find a factor
// of t bits with probability 0.95 (3 / p curves, p the measured chance of one curve on
// semiprimes of 100 to 128 bits); b1 is about the one of least expected time per factor found,
// the larger where two were as good, since a part that is not smooth (the common case) costs the
// whole row. Most smooth parts have a smallest factor well below t, and are found sooner. The
// rows above 52 bits are extrapolated.
struct EcmEffort {
    double bits; // the largest t of the row
    uint32_t b1;
    unsigned curves;
};
constexpr EcmEffort ECM_EFFORT[] = {
    {16, 20, 5},      {18, 30, 6},    {20, 40, 7},    {22, 60, 8},     {24, 80, 10},
    {26, 120, 12},    {28, 150, 14},  {30, 220, 17},  {32, 250, 22},   {34, 350, 22},
    {36, 450, 31},    {38, 600, 39},  {40, 800, 37},  {42, 1000, 47},  {44, 1500, 50},
    {46, 1600, 59},   {48, 2500, 67}, {52, 4500, 70}, {56, 8000, 100}, {60, 13000, 130},
    {64, 20000, 170},
};

const EcmEffort &effort_for(double part_bits, double bound_bits) {
    const double k = std::ceil(part_bits / bound_bits);
    const double t = part_bits / k;
    for (const EcmEffort &e : ECM_EFFORT)
        if (t <= e.bits)
            return e;
    return ECM_EFFORT[sizeof(ECM_EFFORT) / sizeof(ECM_EFFORT[0]) - 1];
}

// Where factor_smooth puts the primes it finds, and what it compares them with.
struct SmoothOutput {
    uint64_t *prime;
    unsigned *exponent;
    size_t *count;
    size_t max;
    uint64_t bound;
    double bound_bits;
};

// Adds p^e to the ascending list; false when a new prime finds the list full.
bool record(SmoothOutput &out, uint64_t p, unsigned e) {
    size_t i = *out.count;
    while (i > 0 && out.prime[i - 1] > p)
        --i;
    if (i > 0 && out.prime[i - 1] == p) {
        out.exponent[i - 1] += e;
        return true;
    }
    if (*out.count == out.max)
        return false;
    for (size_t j = *out.count; j > i; --j) {
        out.prime[j] = out.prime[j - 1];
        out.exponent[j] = out.exponent[j - 1];
    }
    out.prime[i] = p;
    out.exponent[i] = e;
    ++*out.count;
    return true;
}

// m^e below 2^64: every split succeeds, so only a prime above the bound (or a full list) stops.
bool smooth_u64(SmoothOutput &out, uint64_t m, unsigned e) {
    while (m > 1) {
        if (is_prime_u64(m))
            return m <= out.bound && record(out, m, e);
        const uint64_t d = (m & 1) == 0 ? 2 : split_odd_composite(m);
        if (!smooth_u64(out, d, e))
            return false;
        m /= d;
    }
    return true;
}

uint64_t low_word(const mpz_t x) {
    uint64_t v = 0;
    mpz_export(&v, nullptr, -1, sizeof(v), 0, 0, x);
    return v;
}

bool smooth_part(SmoothOutput &out, const mpz_t m, unsigned e, bool known_composite);

// Both parts of a split of m^e: the primes first, since a prime above the bound ends the test
// before any curve runs on the other part.
bool smooth_parts(SmoothOutput &out, const mpz_t a, const mpz_t b, unsigned e) {
    const mpz_srcptr part[2] = {a, b};
    bool composite[2];
    bool failed = false;
    for (int i = 0; i < 2; ++i) {
        if (mpz_sizeinbase(part[i], 2) <= 64) {
            const uint64_t v = low_word(part[i]);
            composite[i] = v > 1 && !is_prime_u64(v);
            if (!composite[i] && v > 1 && (v > out.bound || !record(out, v, e)))
                failed = true;
        } else {
            composite[i] = mpz_probab_prime_p(part[i], 25) == 0;
            failed = failed || !composite[i]; // a prime above 2^64
        }
    }
    if (failed)
        return false;
    for (int i = 0; i < 2; ++i)
        if (composite[i] && !smooth_part(out, part[i], e, true))
            return false;
    return true;
}

bool smooth_part(SmoothOutput &out, const mpz_t m, unsigned e, bool known_composite) {
    const size_t bits = mpz_sizeinbase(m, 2);
    if (bits <= 64)
        return smooth_u64(out, low_word(m), e);
    if (!known_composite && mpz_probab_prime_p(m, 25) != 0)
        return false;
    mpz_t a, b;
    mpz_inits(a, b, nullptr);
    bool smooth = false;
    if (mpz_perfect_power_p(m)) {
        // The least k with m = a^k; a may be a power again.
        for (unsigned k = 2; k <= bits; ++k) {
            if (mpz_root(a, m, k)) {
                smooth = smooth_part(out, a, e * k, false);
                break;
            }
        }
    } else {
        const EcmEffort &effort = effort_for(static_cast<double>(bits), out.bound_bits);
        if (ecm_split(a, m, effort.b1, effort.curves, bits)) {
            mpz_divexact(b, m, a);
            smooth = smooth_parts(out, a, b, e);
        }
    }
    mpz_clears(a, b, nullptr);
    return smooth;
}

} // namespace

bool is_prime_u64(uint64_t n) {
    if (n < 2)
        return false;
    if ((n & 1) == 0)
        return n == 2;
    if (n < 9)
        return true; // 3, 5, 7
    const uint64_t small = small_odd_factor(n, 64);
    if (small != 0)
        return n == small;
    if (n < 64 * 64)
        return true;
    const Mont64 f = mont64_setup(n);
    uint64_t d = n - 1;
    const int s = trailing_zeros(d);
    d >>= s;
    // Base 2 alone first: nearly every composite fails it.
    if (!strong_probable_prime_2(f, d, s))
        return false;
    if (n < (uint64_t(1) << 32))
        return strong_probable_primes<2>(f, BASES_32 + 1, d, s);
    return strong_probable_primes<6>(f, BASES_64 + 1, d, s);
}

uint64_t split_u64(uint64_t n) {
    if (n < 4)
        return 0;
    if ((n & 1) == 0)
        return 2;
    const uint64_t small = small_odd_factor(n, SMALL_PRIME_LIMIT);
    if (small != 0)
        return small == n ? 0 : small;
    return is_prime_u64(n) ? 0 : split_odd_composite(n);
}

bool ecm_split(mpz_t factor, const mpz_t n, uint32_t b1, unsigned curves, uint64_t seed) {
    if (mpz_cmp_ui(n, 3) < 0 || mpz_even_p(n) || mpz_sizeinbase(n, 2) > MONT_MAX_BITS || b1 < 2 ||
        curves == 0)
        return false;
    Storage storage = {nullptr, 0, 0};
    EcmPlan plan;
    if (!ecm_plan_setup(plan, b1, storage))
        return false;
    const bool found = ecm_any_width(factor, n, plan, curves, seed, storage);
    ecm_plan_release(plan, storage);
    return found;
}

bool factor_smooth(uint64_t *prime, unsigned *exponent, size_t *count, size_t max, const mpz_t n,
                   uint64_t bound) {
    *count = 0;
    SmoothOutput out = {prime, exponent, count, max, bound, std::log2(static_cast<double>(bound))};
    if (mpz_sgn(n) <= 0 || bound < 2)
        return mpz_cmp_ui(n, 1) == 0;
    // Small primes without a curve, since the caller may have left some.
    mpz_t m;
    mpz_init_set(m, n);
    bool smooth = true;
    const unsigned twos = static_cast<unsigned>(mpz_scan1(m, 0));
    if (twos > 0) {
        mpz_tdiv_q_2exp(m, m, twos);
        smooth = record(out, 2, twos);
    }
    for (unsigned i = 0; smooth && i < SMALL_PRIMES.count && mpz_cmp_ui(m, 1) > 0; ++i) {
        const uint32_t p = SMALL_PRIMES.entry[i].p;
        unsigned e = 0;
        while (mpz_divisible_ui_p(m, p)) {
            mpz_divexact_ui(m, m, p);
            ++e;
        }
        if (e > 0)
            smooth = p <= bound && record(out, p, e);
    }
    if (smooth)
        smooth = smooth_part(out, m, 1, false);
    mpz_clear(m);
    return smooth;
}
