// Tests of index calculus phase by phase: the field and linear form chosen for p, the factor
// base, the sieve's relations, the system, the descent, and whole logarithms of the program's
// keys against their known a.
#include "engine/keygen.h"
#include "lab/dlog.h"
#include "lab/ic_sieve_core.h"
#include "lab/index_calculus.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

// Keys of 80 bits and more take seconds without optimisation and minutes under the sanitizers
// or valgrind; those builds leave them out. Keys above 64 bits run natively only: the Windows
// and WebAssembly builds are optimised too, but slower, and run the same suites.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define VORPELK_LARGE_CASES 1
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define VORPELK_NATIVE_LARGE_CASES 1
#endif
#endif

namespace {

class IndexCalculus : public LeakCheckedTest {};

// A key of the program, made at a second.
struct Key {
    mpz_t p, alpha, beta, a, q;
    Key(unsigned bits, uint32_t second) {
        mpz_inits(p, alpha, beta, a, q, nullptr);
        mpz_t dec_p;
        mpz_init(dec_p);
        generate_key_pair_at(p, alpha, beta, dec_p, a, bits, second, second);
        mpz_clear(dec_p);
        mpz_sub_ui(q, p, 1);
        mpz_tdiv_q_2exp(q, q, 1);
    }
    ~Key() { mpz_clears(p, alpha, beta, a, q, nullptr); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
};

// The field, the factor base and the sieve's tables of one p.
struct Sides {
    IcParams params;
    IcPolynomial poly;
    FactorBase fb;
    SieveSetup *setup = nullptr;
    explicit Sides(const mpz_t p) {
        ic_params_for(params, mpz_sizeinbase(p, 2));
        ic_polynomial_init(poly);
        fb = FactorBase{};
        if (ic_polynomial_select(poly, p, params) && factor_base_setup(fb, poly, params))
            setup = sieve_setup_create(p, poly, fb, params);
    }
    ~Sides() {
        sieve_setup_release(setup);
        factor_base_release(fb);
        ic_polynomial_clear(poly);
    }
    Sides(const Sides &) = delete;
    Sides &operator=(const Sides &) = delete;
};

long value_mod(const mpz_t x, unsigned long m) {
    return static_cast<long>(mpz_fdiv_ui(x, m));
}

TEST_F(IndexCalculus, TheFieldAndTheLinearFormShareARootModuloP) {
    // Safe primes of the program's sizes and beyond, and two primes that are not safe.
    struct Case {
        unsigned bits;
        uint32_t second;
    };
    const Case keys[] = {{24, 1766369000u}, {30, 7u},           {40, 2147483648u},
                         {64, 1766000001u}, {100, 4294967295u}, {128, 1766369000u},
                         {200, 1766369001u}};
    std::vector<std::string> primes;
    for (const Case &c : keys) {
        Key k(c.bits, c.second);
        primes.push_back(digits_of(k.p));
    }
    primes.push_back("1000003");                        // p - 1 = 2 * 3 * 166667
    primes.push_back("288347299641104814713288857711"); // p - 1 has no factor above 35 bits
    // 2^255 - 19
    primes.push_back(
        "57896044618658097711785492504343953926634992332820282019728792003956564819949");
    for (const std::string &text : primes) {
        SCOPED_TRACE(text);
        mpz_t p, x, y;
        mpz_init_set_str(p, text.c_str(), 10);
        mpz_inits(x, y, nullptr);
        IcParams params;
        ic_params_for(params, mpz_sizeinbase(p, 2));
        IcPolynomial poly;
        ic_polynomial_init(poly);
        ASSERT_TRUE(ic_polynomial_select(poly, p, params));
        EXPECT_LT(poly.disc, 0);
        EXPECT_EQ(poly.f1 * poly.f1 - 4 * poly.f0, poly.disc);
        // f(s) = 0 mod p
        mpz_mul(x, poly.s, poly.s);
        mpz_set_si(y, poly.f1);
        mpz_mul(y, y, poly.s);
        mpz_add(x, x, y);
        mpz_set_si(y, poly.f0);
        mpz_add(x, x, y);
        EXPECT_TRUE(mpz_divisible_p(x, p));
        // t = s v mod p, gcd(t, v) = 1, |v| >= 2, both near sqrt(p)
        mpz_mul(x, poly.s, poly.v);
        mpz_sub(x, x, poly.t);
        EXPECT_TRUE(mpz_divisible_p(x, p));
        mpz_gcd(x, poly.t, poly.v);
        EXPECT_EQ(mpz_cmp_ui(x, 1), 0);
        EXPECT_GE(mpz_cmpabs_ui(poly.v, 2), 0);
        const size_t half = (mpz_sizeinbase(p, 2) + 1) / 2;
        EXPECT_LE(mpz_sizeinbase(poly.t, 2), half + 2);
        EXPECT_LE(mpz_sizeinbase(poly.v, 2), half + 2);
        ic_polynomial_clear(poly);
        mpz_clears(p, x, y, nullptr);
    }
}

TEST_F(IndexCalculus, EveryFactorBaseEntryIsARoot) {
    for (unsigned bits : {24u, 64u, 128u}) {
        Key k(bits, 1766369000u);
        Sides s(k.p);
        ASSERT_NE(s.setup, nullptr) << bits;
        const FactorBase &fb = s.fb;
        ASSERT_GT(fb.rational_count, 0u);
        ASSERT_GT(fb.ideal_count, 0u);
        // Every prime up to the bound, once, with t = root * v mod l or l | v.
        EXPECT_EQ(fb.rational_prime[0], 2u);
        for (size_t i = 0; i < fb.rational_count; ++i) {
            const uint32_t l = fb.rational_prime[i], r = fb.rational_root[i];
            EXPECT_LE(l, s.params.rational_bound);
            if (i > 0) {
                EXPECT_GT(l, fb.rational_prime[i - 1]);
            }
            const long t = value_mod(s.poly.t, l), v = value_mod(s.poly.v, l);
            if (r == l) {
                EXPECT_EQ(v, 0) << l;
            } else {
                EXPECT_EQ(static_cast<uint64_t>(r) * v % l, static_cast<uint64_t>(t)) << l;
            }
        }
        EXPECT_GT(fb.rational_prime[fb.rational_count - 1] * 1.2, s.params.rational_bound);
        // Every ideal (l, r) has f(r) = 0 mod l; a prime has at most two, and two only when it
        // does not divide the discriminant.
        for (size_t i = 0; i < fb.ideal_count; ++i) {
            const uint64_t l = fb.ideal_prime[i], r = fb.ideal_root[i];
            EXPECT_LE(l, s.params.algebraic_bound);
            const long f1 = s.poly.f1 % static_cast<long>(l), f0 = s.poly.f0 % static_cast<long>(l);
            long value = static_cast<long>((r * r) % l) + f1 * static_cast<long>(r) + f0;
            EXPECT_EQ(
                ((value % static_cast<long>(l)) + static_cast<long>(l)) % static_cast<long>(l), 0)
                << l << " " << r;
            EXPECT_EQ(factor_base_ideal(fb, fb.ideal_prime[i], fb.ideal_root[i]), i);
            if (i > 0 && fb.ideal_prime[i - 1] == l) {
                EXPECT_GT(r, fb.ideal_root[i - 1]);
                EXPECT_NE(s.poly.disc % static_cast<long>(l), 0);
            }
        }
        EXPECT_EQ(factor_base_ideal(fb, 3, 3), fb.ideal_count);
    }
}

// Sieves rows first .. last of p's region into store.
SearchStatus sieve(RelationStore &store, SieveCounts &counts, const Sides &s, int64_t first,
                   int64_t last, unsigned threads) {
    WorkControl control;
    return sieve_rows(store, &counts, s.setup, first, last, threads, control);
}

TEST_F(IndexCalculus, EveryRelationOfTheSieveHolds) {
    for (unsigned bits : {30u, 48u, 64u, 100u}) {
        SCOPED_TRACE(bits);
        Key k(bits, 1766369000u);
        Sides s(k.p);
        ASSERT_NE(s.setup, nullptr);
        RelationStore store;
        relation_store_init(store);
        SieveCounts counts = {};
        ASSERT_EQ(sieve(store, counts, s, 1, bits >= 100 ? 6 : 24, 2), SEARCH_FOUND);
        EXPECT_GT(store.count, 20u);
        EXPECT_EQ(counts.relations, store.count);
        EXPECT_LE(counts.relations, counts.coprime);
        EXPECT_LE(counts.coprime, counts.candidates);
        EXPECT_LE(counts.candidates, counts.positions);
        size_t large = 0;
        for (size_t r = 0; r < store.count; ++r) {
            ASSERT_TRUE(relation_holds(store, r, s.setup)) << "relation " << r;
            // In the order of d, then c, within the region.
            if (r > 0) {
                ASSERT_TRUE(store.d[r] > store.d[r - 1] ||
                            (store.d[r] == store.d[r - 1] && store.c[r] > store.c[r - 1]));
            }
            ASSERT_GE(store.c[r], -static_cast<int64_t>(s.params.half_width));
            ASSERT_LT(store.c[r], static_cast<int64_t>(s.params.half_width));
            for (size_t i = store.lp_start[r]; i < store.lp_start[r + 1]; ++i) {
                const uint64_t key = store.lp[i], l = key_prime(key);
                const bool ideal = key_is_ideal(key);
                EXPECT_GT(l, ideal ? s.params.algebraic_bound : s.params.rational_bound);
                EXPECT_LE(l, uint64_t(1) << (ideal ? s.params.algebraic_large_bits
                                                   : s.params.rational_large_bits));
                ++large;
            }
        }
        EXPECT_GT(large, 0u) << "the large primes are used";
        relation_store_release(store);
    }
}

// A relation as plain trial division finds it: its factor base factors (packed as in the
// store) and its large primes (as keys), each list ascending.
struct PlainRelation {
    int64_t c, d;
    std::vector<uint32_t> fb;
    std::vector<uint64_t> lp;
    bool operator==(const PlainRelation &o) const {
        return c == o.c && d == o.d && fb == o.fb && lp == o.lp;
    }
};

std::ostream &operator<<(std::ostream &out, const PlainRelation &r) {
    return out << "(" << r.c << ", " << r.d << ")";
}

// The relations of a store in its order, each factor list ascending.
std::vector<PlainRelation> relations_of(const RelationStore &store) {
    std::vector<PlainRelation> all;
    for (size_t r = 0; r < store.count; ++r) {
        PlainRelation p = {store.c[r], store.d[r], {}, {}};
        p.fb.assign(store.fb + store.fb_start[r], store.fb + store.fb_start[r + 1]);
        p.lp.assign(store.lp + store.lp_start[r], store.lp + store.lp_start[r + 1]);
        std::sort(p.fb.begin(), p.fb.end());
        std::sort(p.lp.begin(), p.lp.end());
        all.push_back(p);
    }
    return all;
}

// The smallest prime factor of n > 1.
uint64_t least_factor(uint64_t n) {
    for (uint64_t f = 2; f * f <= n; ++f)
        if (n % f == 0)
            return f;
    return n;
}

// The large primes that a norm's cofactor n leaves on a side: none for 1; one prime above the
// bound up to 2^large_bits; or, where the side allows two, two distinct such primes whose
// product has at most cofactor_bits bits. False for anything else.
bool plain_large_primes(std::vector<uint64_t> &primes, const mpz_t n, uint32_t bound,
                        unsigned large_bits, unsigned large_count, unsigned cofactor_bits) {
    primes.clear();
    if (mpz_cmp_ui(n, 1) == 0)
        return true;
    const bool two_allowed = large_count >= 2 && mpz_sizeinbase(n, 2) <= cofactor_bits;
    if (mpz_sizeinbase(n, 2) > large_bits && !two_allowed)
        return false;
    const uint64_t m = mpz_get_ui(n), large = uint64_t(1) << large_bits;
    const uint64_t f = least_factor(m), g = m / f;
    if (g == 1)
        primes.push_back(m);
    else if (two_allowed && f != g && least_factor(g) == g)
        primes = {f, g};
    else
        return false;
    for (uint64_t l : primes)
        if (l <= bound || l > large)
            return false;
    return true;
}

int64_t mod_of(int64_t x, int64_t l) {
    return (x % l + l) % l;
}

// x + y mod l, for x and y below l.
int64_t add_mod(int64_t x, int64_t y, int64_t l) {
    const int64_t z = x + y;
    return z >= l ? z - l : z;
}

// Every relation of rows first .. last of the sieve region of s, in the order of d, then c:
// both norms of each coprime (c, d) divided by every prime and ideal of the factor base that
// divides them, and what is left taken under the large-prime rules. Whether l divides a norm
// comes from the norm's residue mod l, kept for every l as c moves along the row: c v - d t
// grows by v, c^2 + f1 c d + f0 d^2 by 2 c + 1 + f1 d.
std::vector<PlainRelation> plain_relations(const Sides &s, int64_t first, int64_t last) {
    std::vector<PlainRelation> all;
    const FactorBase &fb = s.fb;
    const IcParams &params = s.params;
    const int64_t h = params.half_width;
    const size_t entries = fb.rational_count + fb.ideal_count;
    // Per entry: l, the norm's residue at c, its step, and for an ideal c - root d mod l.
    std::vector<int64_t> prime(entries), residue(entries), step(entries), root_gap(entries);
    mpz_t n[2];
    mpz_inits(n[0], n[1], nullptr);
    for (int64_t d = first; d <= last; ++d) {
        for (size_t k = 0; k < entries; ++k) {
            const bool ideal = k >= fb.rational_count;
            const size_t i = ideal ? k - fb.rational_count : k;
            const int64_t l = ideal ? fb.ideal_prime[i] : fb.rational_prime[i];
            const unsigned long ul = static_cast<unsigned long>(l);
            const int64_t c = mod_of(-h, l), dl = mod_of(d, l);
            prime[k] = l;
            if (ideal) {
                const int64_t f1 = mod_of(s.poly.f1, l), f0 = mod_of(s.poly.f0, l);
                residue[k] = (c * c % l + f1 * c % l * dl + f0 * dl % l * dl) % l;
                step[k] = mod_of(2 * c + 1 + f1 * dl, l);
                root_gap[k] = mod_of(c - dl * fb.ideal_root[i], l);
            } else {
                residue[k] = mod_of(c * value_mod(s.poly.v, ul) - dl * value_mod(s.poly.t, ul), l);
                step[k] = value_mod(s.poly.v, ul);
                root_gap[k] = 0;
            }
        }
        for (int64_t c = -h; c < h; ++c) {
            const bool coprime = std::gcd(c, d) == 1;
            PlainRelation r = {c, d, {}, {}};
            if (coprime)
                relation_norms(n[0], n[1], s.poly, c, d);
            for (size_t k = 0; k < entries; ++k) {
                const int64_t l = prime[k];
                const bool ideal = k >= fb.rational_count;
                // The ideal (l, root) divides c - d theta exactly when c = root d mod l.
                if (coprime && residue[k] == 0 && root_gap[k] == 0) {
                    const unsigned long ul = static_cast<unsigned long>(l);
                    unsigned e = 0;
                    while (mpz_divisible_ui_p(n[ideal], ul)) {
                        mpz_divexact_ui(n[ideal], n[ideal], ul);
                        ++e;
                    }
                    r.fb.push_back(fb_factor(static_cast<uint32_t>(k), e));
                }
                residue[k] = add_mod(residue[k], step[k], l);
                if (ideal) {
                    step[k] = add_mod(step[k], 2 % l, l);
                    root_gap[k] = add_mod(root_gap[k], 1 % l, l);
                }
            }
            std::vector<uint64_t> rational, algebraic;
            if (!coprime ||
                !plain_large_primes(rational, n[0], params.rational_bound,
                                    params.rational_large_bits, params.rational_large_count,
                                    params.rational_cofactor_bits) ||
                !plain_large_primes(algebraic, n[1], params.algebraic_bound,
                                    params.algebraic_large_bits, params.algebraic_large_count,
                                    params.algebraic_cofactor_bits))
                continue;
            for (uint64_t l : rational)
                r.lp.push_back(rational_key(l));
            for (uint64_t l : algebraic) {
                // The ideal's root c / d mod l, with 1 / d = d^(l - 2).
                const int64_t m = static_cast<int64_t>(l);
                int64_t inverse = 1, base = mod_of(d, m);
                for (uint64_t e = l - 2; e; e >>= 1, base = base * base % m)
                    if (e & 1)
                        inverse = inverse * base % m;
                r.lp.push_back(ideal_key(l, static_cast<uint64_t>(mod_of(c, m) * inverse % m)));
            }
            std::sort(r.fb.begin(), r.fb.end());
            std::sort(r.lp.begin(), r.lp.end());
            all.push_back(r);
        }
    }
    mpz_clears(n[0], n[1], nullptr);
    return all;
}

TEST_F(IndexCalculus, WhereEveryPairIsACandidateTheSieveFindsWhatTrialDivisionFinds) {
    // With no threshold every pair of a narrow region is a candidate, so the sieve's relations
    // depend only on where each prime's hits fall (its first hit in a row, its step from row to
    // row, the buckets of the primes above a segment): they must be exactly those that trial
    // division of every pair finds, on one worker and on several.
    struct Case {
        unsigned bits;
        int64_t first, last;
    };
    const Case cases[] = {{40, 1, 30}, {64, 1, 24}, {64, 97, 104}, {128, 1, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, rows " << c.first << " to " << c.last);
        Key k(c.bits, 1766369000u);
        Sides s(k.p);
        ASSERT_NE(s.setup, nullptr);
        // 512 pairs a row: every one a candidate (MAX_CANDIDATES a segment).
        const int64_t half = MAX_CANDIDATES / 2;
        s.params.half_width = half;
        sieve_setup_release(s.setup);
        s.setup = sieve_setup_create(k.p, s.poly, s.fb, s.params);
        ASSERT_NE(s.setup, nullptr);
        for (SieveSide &side : s.setup->side)
            side.slack = 1000;
        const std::vector<PlainRelation> expected = plain_relations(s, c.first, c.last);
        EXPECT_GT(expected.size(), 10u);
        uint64_t coprime = 0;
        for (int64_t d = c.first; d <= c.last; ++d)
            for (int64_t x = -half; x < half; ++x)
                coprime += std::gcd(x, d) == 1;
        for (unsigned threads : {1u, 3u}) {
            RelationStore store;
            relation_store_init(store);
            SieveCounts counts = {};
            ASSERT_EQ(sieve(store, counts, s, c.first, c.last, threads), SEARCH_FOUND);
            EXPECT_EQ(counts.positions,
                      MAX_CANDIDATES * static_cast<uint64_t>(c.last - c.first + 1));
            EXPECT_EQ(counts.candidates, counts.positions);
            EXPECT_EQ(counts.coprime, coprime);
            EXPECT_EQ(relations_of(store), expected) << threads << " threads";
            relation_store_release(store);
        }
    }
}

TEST_F(IndexCalculus, TheSieveFindsMoreThanHalfOfItsRowsRelationsAndNoOthers) {
    // With the program's thresholds the sieve leaves out some of the pairs that trial division
    // finds (a third in these rows: the threshold's slack covers the primes below 32, which it
    // does not sieve, only on average), but in whole rows of one segment and of several it
    // finds more than half of them, and nothing else.
    struct Case {
        unsigned bits;
        uint32_t half_width; // 0: the program's own
        int64_t first, last;
    };
    const Case cases[] = {{48, 0, 1, 6}, {64, 0, 1, 4}, {64, SEGMENT, 5, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, rows " << c.first << " to " << c.last);
        Key k(c.bits, 1766369000u);
        Sides s(k.p);
        ASSERT_NE(s.setup, nullptr);
        if (c.half_width) {
            s.params.half_width = c.half_width;
            sieve_setup_release(s.setup);
            s.setup = sieve_setup_create(k.p, s.poly, s.fb, s.params);
            ASSERT_NE(s.setup, nullptr);
        }
        const std::vector<PlainRelation> expected = plain_relations(s, c.first, c.last);
        RelationStore store;
        relation_store_init(store);
        SieveCounts counts = {};
        ASSERT_EQ(sieve(store, counts, s, c.first, c.last, 2), SEARCH_FOUND);
        EXPECT_EQ(counts.positions, 2 * uint64_t(s.params.half_width) * (c.last - c.first + 1));
        const std::vector<PlainRelation> found = relations_of(store);
        size_t common = 0;
        for (const PlainRelation &r : found) {
            const bool listed = std::find(expected.begin(), expected.end(), r) != expected.end();
            EXPECT_TRUE(listed) << r;
            common += listed;
        }
        EXPECT_GT(expected.size(), 20u);
        EXPECT_GE(common * 2, expected.size()) << common << " of " << expected.size();
        relation_store_release(store);
    }
}

TEST_F(IndexCalculus, TheRowsHoldEveryPairOfTheirHalfWidthAndNoOthers) {
    // The half width is the largest power of two at most the table's value (so that from 2^13 on
    // a row is a whole number of segments), and a row of the sieve looks at its 2 * half_width
    // pairs: c from -half_width to half_width - 1.
    struct Case {
        unsigned bits;
        uint32_t half_width;
    };
    const Case cases[] = {{20, 128},   {24, 256},    {32, 512},    {40, 1024},  {48, 1024},
                          {56, 2048},  {64, 4096},   {72, 4096},   {80, 8192},  {128, 8192},
                          {144, 8192}, {160, 16384}, {200, 32768}, {256, 65536}};
    for (const Case &c : cases) {
        IcParams params;
        ic_params_for(params, c.bits);
        EXPECT_EQ(params.half_width, c.half_width) << c.bits << " bits";
    }
    for (unsigned bits : {48u, 64u, 144u, 200u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        Key k(bits, 1766369000u);
        Sides s(k.p);
        ASSERT_NE(s.setup, nullptr);
        const int64_t h = s.params.half_width, row = 3;
        RelationStore store;
        relation_store_init(store);
        SieveCounts counts = {};
        ASSERT_EQ(sieve(store, counts, s, row, row, 2), SEARCH_FOUND);
        EXPECT_EQ(counts.positions, static_cast<uint64_t>(2 * h));
        EXPECT_GT(store.count, 0u);
        for (size_t r = 0; r < store.count; ++r) {
            EXPECT_EQ(store.d[r], row);
            EXPECT_GE(store.c[r], -h);
            EXPECT_LT(store.c[r], h);
        }
        relation_store_release(store);
    }
}

TEST_F(IndexCalculus, ABrokenRelationIsCaught) {
    Key k(48, 1766369000u);
    Sides s(k.p);
    ASSERT_NE(s.setup, nullptr);
    RelationStore store;
    relation_store_init(store);
    SieveCounts counts = {};
    ASSERT_EQ(sieve(store, counts, s, 1, 8, 1), SEARCH_FOUND);
    ASSERT_GT(store.count, 2u);
    ASSERT_TRUE(relation_holds(store, 0, s.setup));
    // Another c, another exponent, and a pair that is not coprime are each no relation.
    store.c[0] += 1;
    EXPECT_FALSE(relation_holds(store, 0, s.setup));
    store.c[0] -= 1;
    store.fb[store.fb_start[0]] += 1u << FB_COLUMN_BITS;
    EXPECT_FALSE(relation_holds(store, 0, s.setup));
    store.fb[store.fb_start[0]] -= 1u << FB_COLUMN_BITS;
    store.c[1] *= 2;
    store.d[1] *= 2;
    EXPECT_FALSE(relation_holds(store, 1, s.setup));
    relation_store_release(store);
}

TEST_F(IndexCalculus, TheSieveDoesNotDependOnTheThreadsAndStopsWhenAsked) {
    // The workers' relations merged are one worker's, in the same order, whatever the rows and
    // the threads (more threads than rows among them), also when they are appended to a store
    // that already holds rows.
    Key k(64, 1766369001u);
    Sides s(k.p);
    ASSERT_NE(s.setup, nullptr);
    struct Case {
        int64_t first, last;
    };
    const Case cases[] = {{5, 20}, {1, 1}, {1, 4}, {7, 40}};
    for (const Case &c : cases) {
        std::vector<PlainRelation> one;
        for (unsigned threads : {1u, 2u, 3u, 4u, 8u, 15u}) {
            SCOPED_TRACE(testing::Message() << "rows " << c.first << " to " << c.last << ", "
                                            << threads << " threads");
            RelationStore store;
            relation_store_init(store);
            SieveCounts counts = {};
            ASSERT_EQ(sieve(store, counts, s, c.first, c.last, threads), SEARCH_FOUND);
            const std::vector<PlainRelation> found = relations_of(store);
            if (threads == 1) {
                one = found;
                EXPECT_GT(one.size(), 0u);
            }
            EXPECT_EQ(found, one);
            EXPECT_EQ(counts.relations, one.size());
            // The same rows after others: the store keeps its rows and adds these in order.
            RelationStore before;
            relation_store_init(before);
            SieveCounts more = {};
            ASSERT_EQ(sieve(before, more, s, 41, 44, threads), SEARCH_FOUND);
            const size_t kept = before.count;
            ASSERT_EQ(sieve(before, more, s, c.first, c.last, threads), SEARCH_FOUND);
            std::vector<PlainRelation> appended = relations_of(before);
            appended.erase(appended.begin(), appended.begin() + static_cast<long>(kept));
            EXPECT_EQ(appended, one);
            relation_store_release(before);
            relation_store_release(store);
        }
    }

    RelationStore store;
    relation_store_init(store);
    SieveCounts counts = {};
    WorkControl control;
    control.stop = true;
    EXPECT_EQ(sieve_rows(store, &counts, s.setup, 1, 50, 2, control), SEARCH_STOPPED);
    EXPECT_EQ(store.count, 0u);
    relation_store_release(store);
}

TEST_F(IndexCalculus, TheFactorBaseAndTheSieveReportMemoryFailures) {
    Key k(40, 1766369000u);
    IcParams params;
    ic_params_for(params, 40);
    IcPolynomial poly;
    ic_polynomial_init(poly);
    ASSERT_TRUE(ic_polynomial_select(poly, k.p, params));
    expect_every_allocation_failure_reported([&] {
        FactorBase fb;
        if (!factor_base_setup(fb, poly, params))
            return false;
        factor_base_release(fb);
        return true;
    });
    FactorBase fb;
    ASSERT_TRUE(factor_base_setup(fb, poly, params));
    expect_every_allocation_failure_reported([&] {
        SieveSetup *setup = sieve_setup_create(k.p, poly, fb, params);
        if (!setup)
            return false;
        RelationStore store;
        relation_store_init(store);
        SieveCounts counts = {};
        WorkControl control;
        SearchStatus status = sieve_rows(store, &counts, setup, 1, 3, 2, control);
        relation_store_release(store);
        sieve_setup_release(setup);
        return status == SEARCH_FOUND;
    });
    factor_base_release(fb);
    ic_polynomial_clear(poly);
}

// ---- Whole logarithms -------------------------------------------------------------------------

struct Solved {
    DlogCheck check;
    SearchStatus status;
    std::string a;
};

// The logarithm of beta by index calculus on threads threads; run (initialised) keeps the run.
Solved solve_by_index(const mpz_t p, const mpz_t alpha, const mpz_t beta, unsigned threads,
                      IcRun &run, WorkControl &control) {
    DlogPlan plan;
    dlog_plan_init(plan);
    Solved s = {dlog_plan(plan, p, alpha, beta, threads, DLOG_CHOOSE_INDEX), SEARCH_NOTHING, ""};
    if (s.check == DLOG_READY) {
        mpz_t a;
        mpz_init(a);
        s.status = dlog_run(a, plan, p, alpha, beta, control, &run);
        s.a = digits_of(a);
        mpz_clear(a);
    }
    dlog_plan_clear(plan);
    return s;
}

void expect_solved(unsigned bits, uint32_t second, unsigned threads = 2) {
    SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
    Key k(bits, second);
    IcRun run;
    ic_run_init(run);
    WorkControl control;
    Solved s = solve_by_index(k.p, k.alpha, k.beta, threads, run, control);
    EXPECT_EQ(s.check, DLOG_READY);
    EXPECT_EQ(s.status, SEARCH_FOUND);
    EXPECT_EQ(s.a, digits_of(k.a));
    ic_run_clear(run);
}

TEST_F(IndexCalculus, KeysOf20To64BitsFromManySeconds) {
    for (unsigned bits : {20u, 24u, 30u, 40u, 48u, 56u, 64u})
        for (uint32_t second : {1766369000u, 7u, 2147483648u, 4294967295u, 1766000123u})
            expect_solved(bits, second);
}

#ifdef VORPELK_NATIVE_LARGE_CASES
TEST_F(IndexCalculus, LargeKeysOf80To110Bits) {
    for (unsigned bits : {80u, 96u, 110u})
        for (uint32_t second : {1766369000u, 3000000000u})
            expect_solved(bits, second, 4);
}
#endif

TEST_F(IndexCalculus, TheThreadsChangeNothingInTheRun) {
    Key k(56, 1766369001u);
    std::vector<std::string> seen;
    for (unsigned threads : {1u, 3u, 8u}) {
        IcRun run;
        ic_run_init(run);
        WorkControl control;
        Solved s = solve_by_index(k.p, k.alpha, k.beta, threads, run, control);
        EXPECT_EQ(s.a, digits_of(k.a)) << threads;
        seen.push_back(s.a + " " + std::to_string(run.store.count) + " " +
                       std::to_string(run.filtered.merged.cols) + " " +
                       std::to_string(run.descent[1].e) + " " + digits_of(run.log_beta[0]));
        ic_run_clear(run);
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

// A first round far short of the rows the relations need (at 256 bits the plan's rows are about
// a third of what leaves anything after the singletons) still ends with the logarithm: the rounds
// grow fast while the singletons leave no more rows than columns, where rounds of 15% ran out.
TEST_F(IndexCalculus, AFirstRoundFarShortOfTheRowsStillEndsWithTheLogarithm) {
    for (uint32_t second : {1766369000u, 3000000000u}) {
        SCOPED_TRACE(testing::Message() << "second " << second);
        Key k(100, second);
        IcEstimate e;
        ASSERT_TRUE(ic_estimate(e, k.p, &k.q, 1, 2));
        e.rows_wanted = 8;
        IcRun run;
        ic_run_init(run);
        WorkControl control;
        const SearchStatus status = ic_solve(run, k.p, k.alpha, k.beta, &k.q, 1, &e, 2, control);
        EXPECT_EQ(status, SEARCH_FOUND);
        mpz_t a_mod_q;
        mpz_init(a_mod_q);
        mpz_mod(a_mod_q, k.a, k.q);
        if (status == SEARCH_FOUND) {
            EXPECT_EQ(digits_of(run.result[0]), digits_of(a_mod_q));
        }
        // What twelve rounds of 15% reach from 8 rows: this key needs more.
        int64_t reach = 8;
        for (int round = 2; round <= 12; ++round)
            reach += static_cast<int64_t>(std::ceil(reach * 0.15)) + 4;
        EXPECT_GT(run.rows, reach);
        mpz_clear(a_mod_q);
        ic_run_clear(run);
    }
}

TEST_F(IndexCalculus, ABetaThatNeedsTheDescentAndTheChecksOfTheFactorBase) {
    // This key's beta reconstructs as u / w with a prime beyond every known logarithm, which a
    // lattice sieve around it descends.
    Key k(64, 1766369000u);
    IcRun run;
    ic_run_init(run);
    WorkControl control;
    Solved s = solve_by_index(k.p, k.alpha, k.beta, 2, run, control);
    ASSERT_EQ(s.status, SEARCH_FOUND);
    EXPECT_EQ(s.a, digits_of(k.a));
    EXPECT_GE(run.descent[1].steps, 1u);
    // Every known logarithm of the factor base checks, and a wrong one does not.
    mpz_t log;
    mpz_init(log);
    size_t known = 0;
    for (size_t c = 0; c < run.fb.rational_count; ++c) {
        bool checked = false;
        if (!ic_factor_base_log(log, &checked, run, k.p, k.alpha, c))
            continue;
        ++known;
        EXPECT_TRUE(checked) << run.fb.rational_prime[c];
    }
    EXPECT_GT(known, run.fb.rational_count / 2);
    ASSERT_TRUE(run.known[1]);
    mpz_add_ui(run.logs[0].value[1], run.logs[0].value[1], 1);
    bool checked = true;
    EXPECT_TRUE(ic_factor_base_log(log, &checked, run, k.p, k.alpha, 1));
    EXPECT_FALSE(checked);
    mpz_clear(log);
    ic_run_clear(run);
}

// ---- Progress -----------------------------------------------------------------------------------

TEST_F(IndexCalculus, WorkPastItsTotalRaisesTheTotalAndSaysSo) {
    struct Case {
        uint64_t total;
        std::vector<uint64_t> adds;
        uint64_t done, shown_total;
        bool past;
    };
    const Case cases[] = {
        {10, {4, 4, 2}, 10, 10, false}, // exactly the total
        {10, {4, 4, 4}, 12, 12, true},
        {10, {25}, 25, 25, true},
        {0, {7, 7}, 14, 0, false}, // no total: nothing to pass
    };
    for (const Case &c : cases) {
        WorkControl control;
        control.past_total = true; // from an earlier count: work_begin starts afresh
        work_begin(control, c.total);
        EXPECT_FALSE(control.past_total.load());
        for (uint64_t n : c.adds) {
            work_add(control, n);
            if (c.total) {
                EXPECT_LE(control.done.load(), control.total.load()) << c.total;
            }
        }
        EXPECT_EQ(control.done.load(), c.done) << c.total;
        EXPECT_EQ(control.total.load(), c.shown_total) << c.total;
        EXPECT_EQ(control.past_total.load(), c.past) << c.total;
    }
}

// What a whole run reported, report by report.
struct Reports {
    size_t count = 0;
    std::vector<std::string> past_total; // "phase: done of total" where done passed total
    bool sieve_passed = false, solve_passed = false;
};

void note_report(void *context, const WorkControl &control) {
    Reports &r = *static_cast<Reports *>(context);
    const int phase = control.phase.load();
    const uint64_t done = control.done.load(), total = control.total.load();
    ++r.count;
    if (total > 0 && done > total)
        r.past_total.push_back(std::to_string(phase) + ": " + std::to_string(done) + " of " +
                               std::to_string(total));
    if (control.past_total && phase == IC_PHASE_SIEVE)
        r.sieve_passed = true;
    if (control.past_total && phase == IC_PHASE_SOLVE)
        r.solve_passed = true;
}

TEST_F(IndexCalculus, ThePhasesNeverReportMoreDoneThanTheirTotal) {
    // On one thread every report of a whole run is read where no other count is under way: done
    // never exceeds the total. The solve's total is the most rounds it can take; the sieve's
    // relations may pass the ones wanted, and then the total grows and says so.
    size_t sieve_passed = 0;
    for (unsigned bits : {24u, 32u, 40u, 48u, 56u, 64u}) {
        for (uint32_t second : {1766369000u, 7u, 2147483648u}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
            Key k(bits, second);
            IcRun run;
            ic_run_init(run);
            Reports reports;
            WorkControl control;
            control.report = note_report;
            control.report_context = &reports;
            control.report_seconds = 0;
            Solved s = solve_by_index(k.p, k.alpha, k.beta, 1, run, control);
            EXPECT_EQ(s.a, digits_of(k.a));
            EXPECT_GT(reports.count, 10u);
            EXPECT_EQ(reports.past_total, std::vector<std::string>());
            EXPECT_FALSE(reports.solve_passed) << "the solve passed its most rounds";
            sieve_passed += reports.sieve_passed;
            ic_run_clear(run);
        }
    }
    EXPECT_GT(sieve_passed, 0u) << "no run's sieve passed the relations wanted";
}

TEST_F(IndexCalculus, TheFreeRelationsAndTheColumnsOfTheSystem) {
    Key k(40, 1766369000u);
    Sides s(k.p);
    RelationStore store;
    relation_store_init(store);
    SieveCounts counts = {};
    ASSERT_EQ(sieve(store, counts, s, 1, 10, 1), SEARCH_FOUND);
    IcSystem sys;
    ASSERT_TRUE(ic_system_build(sys, store, store.count, s.fb));
    EXPECT_EQ(sys.sieve_rows, store.count);
    // One free row per rational prime of the base with an ideal above it, ramified or split.
    size_t with_ideals = 0;
    for (size_t i = 0; i < s.fb.rational_count; ++i)
        with_ideals += factor_base_ideal(s.fb, s.fb.rational_prime[i], 0) < s.fb.ideal_count ||
                       std::any_of(s.fb.ideal_prime, s.fb.ideal_prime + s.fb.ideal_count,
                                   [&](uint32_t l) { return l == s.fb.rational_prime[i]; });
    EXPECT_EQ(sys.free_rows, with_ideals);
    for (size_t r = sys.sieve_rows; r < sys.sieve_rows + sys.free_rows; ++r) {
        EXPECT_EQ(sys.rhs[r], 0);
        int ideal_sum = 0;
        for (size_t k2 = sys.row_start[r] + 1; k2 < sys.row_start[r + 1]; ++k2)
            ideal_sum += sys.coef[k2];
        EXPECT_EQ(sys.coef[sys.row_start[r]], 1);
        EXPECT_EQ(ideal_sum, -2) << "l is the product of its ideals: two, or one squared";
    }
    for (size_t c = 0; c < sys.columns.fb; ++c)
        EXPECT_EQ(ic_column_of(sys.columns, ic_fb_key(s.fb, c)), c);
    for (size_t c = sys.columns.fb; c < sys.columns.count; ++c)
        EXPECT_EQ(ic_column_of(sys.columns, sys.columns.key[c]), c);
    EXPECT_EQ(ic_column_of(sys.columns, rational_key(4294967291u)), SIZE_MAX);
    ic_system_release(sys);
    relation_store_release(store);
}

TEST_F(IndexCalculus, PrimesThatAreNotSafe) {
    // p - 1 = 2 * 3^2 * 5 * q with a 41-bit q, and p - 1 = 2 q1 q2 with two primes of 30 and 31
    // bits, which one run solves modulo both.
    struct Case {
        const char *p, *alpha, *a;
    };
    const Case cases[] = {{"98956047619531", "2", "51234567890123"},
                          {"4611704059448385947", "2", "3141592653589793238"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p);
        mpz_t p, alpha, beta, a;
        mpz_init_set_str(p, c.p, 10);
        mpz_init_set_str(alpha, c.alpha, 10);
        mpz_init(beta);
        mpz_init_set_str(a, c.a, 10);
        mpz_powm(beta, alpha, a, p);
        IcRun run;
        ic_run_init(run);
        WorkControl control;
        Solved s = solve_by_index(p, alpha, beta, 2, run, control);
        EXPECT_EQ(s.check, DLOG_READY);
        EXPECT_EQ(s.status, SEARCH_FOUND);
        // alpha is a generator in both: the least a is the one raised.
        EXPECT_EQ(s.a, digits_of(a));
        ic_run_clear(run);
        mpz_clears(p, alpha, beta, a, nullptr);
    }
}

TEST_F(IndexCalculus, EveryMemoryFailureIsReportedOrSurvived) {
    // Each of a whole run's requests fails in turn: the run reports it, or goes round it (a pass
    // of the recovery that is only a help), and either way leaves nothing behind and never gives
    // a wrong logarithm modulo q.
    Key k(24, 1766369000u);
    mpz_t expected;
    mpz_init(expected);
    mpz_mod(expected, k.a, k.q);
    IcRun first;
    ic_run_init(first);
    WorkControl control;
    const unsigned long before = memory_request_count();
    ASSERT_EQ(ic_solve(first, k.p, k.alpha, k.beta, &k.q, 1, nullptr, 1, control), SEARCH_FOUND);
    ic_run_clear(first);
    const unsigned long requests = memory_request_count() - before;
    for (unsigned long n = 1; n <= requests; ++n) {
        const long gmp_blocks = gmp_live_blocks(), buffers = memory_live_blocks();
        IcRun run;
        ic_run_init(run);
        WorkControl c;
        memory_fail_at(n);
        SearchStatus s = ic_solve(run, k.p, k.alpha, k.beta, &k.q, 1, nullptr, 1, c);
        memory_fail_at(0);
        if (s == SEARCH_FOUND)
            EXPECT_EQ(mpz_cmp(run.result[0], expected), 0) << "request " << n;
        else
            EXPECT_EQ(s, SEARCH_NO_MEMORY) << "request " << n;
        ic_run_clear(run);
        EXPECT_EQ(gmp_live_blocks(), gmp_blocks) << "request " << n;
        EXPECT_EQ(memory_live_blocks(), buffers) << "request " << n;
    }
    mpz_clear(expected);
}

TEST_F(IndexCalculus, TheStopFlagEndsEveryPhase) {
    Key k(48, 1766369000u);
    for (IcPhase phase :
         {IC_PHASE_SETUP, IC_PHASE_SIEVE, IC_PHASE_FILTER, IC_PHASE_SOLVE, IC_PHASE_DESCENT}) {
        IcRun run;
        ic_run_init(run);
        WorkControl control;
        control.stop_in_phase = phase;
        Solved s = solve_by_index(k.p, k.alpha, k.beta, 2, run, control);
        EXPECT_EQ(s.status, SEARCH_STOPPED) << phase;
        EXPECT_EQ(control.phase.load(), phase);
        ic_run_clear(run);
    }
}

} // namespace
