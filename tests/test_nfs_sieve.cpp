// Tests of the number field sieve's relations: the norms of degree 3 and 4, the special-q
// lattices' relations (each holds, has its special-q, is kept once, drops unsafe ideals, does not
// depend on the threads), a descent's lattice step at degree 3 and the caller's terms of the
// descent's steps.
#include "engine/memory.h"
#include "lab/ic_arith.h"
#include "lab/ic_sieve_core.h"
#include "lab/index_calculus.h"
#include "lab/smooth.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

class NfsSieve : public LeakCheckedTest {};

// One number of a test, initialised and cleared with it.
struct Num {
    mpz_t z;
    Num() { mpz_init(z); }
    explicit Num(long v) { mpz_init_set_si(z, v); }
    ~Num() { mpz_clear(z); }
    Num(const Num &o) { mpz_init_set(z, o.z); }
    Num &operator=(const Num &o) {
        mpz_set(z, o.z);
        return *this;
    }
};

// A field by hand: f of degree d with F(t, v) = p, the base-(t, v) expansion of p from its lowest
// digit up, t the first above p^(1 / (d + 1)) prime to v (and, where asked, with a leading
// coefficient divisible by `projective`, a projective ideal of the factor base); or, with v 0,
// the field that nfs_polynomial_select chooses.
struct NfsCase {
    const char *name;
    unsigned bits, degree, v;
    uint32_t projective; // 0: whatever f[d] comes out
};

// The field, the factor base (every root of F modulo each prime, the projective last, the unsafe
// ones kept in, so that the sieve must drop their relations itself) and the sieve's tables.
struct NfsSides {
    mpz_t p;
    IcParams params;
    IcPolynomial poly;
    FactorBase fb;
    SieveSetup *setup = nullptr;
    bool made = false;
    uint32_t bound;
    explicit NfsSides(const NfsCase &c, uint32_t fb_bound = 2000) : bound(fb_bound) {
        mpz_init(p);
        mpz_setbit(p, c.bits - 1);
        mpz_add_ui(p, p, 12345);
        mpz_nextprime(p, p);
        ic_polynomial_init(poly);
        fb = FactorBase{};
        made = choose_field(c) && own_factor_base();
        if (made)
            setup = sieve_setup_create(p, poly, fb, params);
    }
    ~NfsSides() {
        sieve_setup_release(setup);
        factor_base_release(fb);
        ic_polynomial_clear(poly);
        mpz_clear(p);
    }
    NfsSides(const NfsSides &) = delete;
    NfsSides &operator=(const NfsSides &) = delete;

    void set_params(const NfsCase &c) {
        ic_params_for(params, c.bits);
        params.degree = c.degree;
        params.rational_bound = bound;
        params.algebraic_bound = bound;
        params.rational_large_bits = params.algebraic_large_bits = 18;
        params.rational_cofactor_bits = params.algebraic_cofactor_bits = 36;
        params.half_width = 256;
        params.lattice_rows = 128;
        ic_params_complete(params);
    }

    bool choose_field(const NfsCase &c) {
        if (c.v == 0) {
            set_params(c);
            return nfs_polynomial_select(poly, p, c.degree, params);
        }
        const unsigned d = c.degree;
        Num t, v(c.v), r, x, vp, vi, g;
        mpz_root(t.z, p, d + 1);
        for (unsigned tries = 0; tries < 100000; ++tries, mpz_add_ui(t.z, t.z, 1)) {
            mpz_gcd(g.z, t.z, v.z);
            if (mpz_cmp_ui(g.z, 1) != 0)
                continue;
            mpz_set(r.z, p);
            for (unsigned i = 0; i < d; ++i) {
                // f[i] = r / v^(d - i) mod t, centred; then r = (r - f[i] v^(d - i)) / t.
                mpz_pow_ui(vp.z, v.z, d - i);
                mpz_invert(vi.z, vp.z, t.z);
                mpz_mul(x.z, r.z, vi.z);
                mpz_mod(x.z, x.z, t.z);
                mpz_mul_2exp(g.z, x.z, 1);
                if (mpz_cmp(g.z, t.z) > 0)
                    mpz_sub(x.z, x.z, t.z);
                mpz_set(poly.f[i], x.z);
                mpz_submul(r.z, x.z, vp.z);
                mpz_divexact(r.z, r.z, t.z);
            }
            if (mpz_sgn(r.z) <= 0 || (c.projective && !mpz_divisible_ui_p(r.z, c.projective)))
                continue;
            mpz_set(poly.f[d], r.z);
            poly.degree = d;
            ic_polynomial_derive(poly);
            if (mpz_sgn(poly.discriminant) == 0)
                continue;
            mpz_set(poly.t, t.z);
            mpz_set(poly.v, v.z);
            mpz_invert(poly.s, poly.v, p);
            mpz_mul(poly.s, poly.s, poly.t);
            mpz_mod(poly.s, poly.s, p);
            set_params(c);
            return true;
        }
        return false;
    }

    bool own_factor_base() {
        std::vector<uint32_t> primes;
        for (uint32_t l = 2; l <= bound; ++l) {
            bool prime = true;
            for (uint32_t k = 2; k * k <= l; ++k)
                prime = prime && l % k != 0;
            if (prime)
                primes.push_back(l);
        }
        fb.rational_count = primes.size();
        fb.rational_prime = static_cast<uint32_t *>(memory_alloc(primes.size() * 4));
        fb.rational_root = static_cast<uint32_t *>(memory_alloc(primes.size() * 4));
        fb.ideal_prime =
            static_cast<uint32_t *>(memory_alloc(primes.size() * 4 * (IC_MAX_DEGREE + 1)));
        fb.ideal_root =
            static_cast<uint32_t *>(memory_alloc(primes.size() * 4 * (IC_MAX_DEGREE + 1)));
        if (!fb.rational_prime || !fb.rational_root || !fb.ideal_prime || !fb.ideal_root)
            return false;
        for (size_t i = 0; i < primes.size(); ++i) {
            const uint32_t l = primes[i];
            const uint32_t tl = static_cast<uint32_t>(mpz_fdiv_ui(poly.t, l));
            const uint32_t vl = static_cast<uint32_t>(mpz_fdiv_ui(poly.v, l));
            fb.rational_prime[i] = l;
            fb.rational_root[i] =
                vl == 0 ? l : static_cast<uint32_t>(uint64_t(tl) * ic_inverse32(vl, l) % l);
            uint32_t roots[IC_MAX_DEGREE + 1];
            const unsigned n = ic_roots_mod(roots, poly, l);
            for (unsigned k = 0; k < n; ++k) {
                fb.ideal_prime[fb.ideal_count] = l;
                fb.ideal_root[fb.ideal_count++] = roots[k];
            }
        }
        return true;
    }
};

// sum = F(c, d) = sum f[i] c^i d^(degree - i) term by term, as the definition reads.
void form_at(mpz_t sum, const IcPolynomial &poly, int64_t c, int64_t d) {
    Num cz, dz, ci, dj;
    ic_set_i64(cz.z, c);
    ic_set_i64(dz.z, d);
    mpz_set_ui(sum, 0);
    for (unsigned i = 0; i <= poly.degree; ++i) {
        mpz_pow_ui(ci.z, cz.z, i);
        mpz_pow_ui(dj.z, dz.z, poly.degree - i);
        mpz_mul(ci.z, ci.z, dj.z);
        mpz_addmul(sum, poly.f[i], ci.z);
    }
}

// The algebraic ideals of relation r: (prime, root) of its factor base factors and large keys.
std::vector<std::pair<uint32_t, uint32_t>> ideals_of(const RelationStore &s, size_t r,
                                                     const FactorBase &fb) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t k = s.fb_start[r]; k < s.fb_start[r + 1]; ++k) {
        const uint32_t column = fb_factor_column(s.fb[k]);
        if (column >= fb.rational_count)
            out.push_back({fb.ideal_prime[column - fb.rational_count],
                           fb.ideal_root[column - fb.rational_count]});
    }
    for (size_t k = s.lp_start[r]; k < s.lp_start[r + 1]; ++k)
        if (key_is_ideal(s.lp[k]))
            out.push_back({static_cast<uint32_t>(key_prime(s.lp[k])),
                           static_cast<uint32_t>(key_root(s.lp[k]))});
    return out;
}

bool same_stores(const RelationStore &a, const RelationStore &b) {
    if (a.count != b.count || a.fb_size != b.fb_size || a.lp_size != b.lp_size)
        return false;
    return std::equal(a.c, a.c + a.count, b.c) && std::equal(a.d, a.d + a.count, b.d) &&
           std::equal(a.fb_start, a.fb_start + a.count + 1, b.fb_start) &&
           std::equal(a.lp_start, a.lp_start + a.count + 1, b.lp_start) &&
           std::equal(a.fb, a.fb + a.fb_size, b.fb) && std::equal(a.lp, a.lp + a.lp_size, b.lp);
}

const NfsCase CASES[] = {
    {"degree 3, 48 bits", 48, 3, 2, 0},
    {"degree 3, 60 bits, f[3] divisible by 37", 60, 3, 3, 37},
    {"degree 4, 56 bits, f[4] even", 56, 4, 3, 2},
    {"degree 4, 70 bits, f[4] divisible by 41", 70, 4, 3, 41},
    {"degree 3, 64 bits, chosen", 64, 3, 0, 0},
    {"degree 4, 70 bits, chosen", 70, 4, 0, 0},
};

TEST_F(NfsSieve, TheNormsAreTheFormAtThePair) {
    for (const NfsCase &c : CASES) {
        NfsSides s(c);
        ASSERT_TRUE(s.made) << c.name;
        const int64_t pairs[][2] = {{0, 1},         {1, 1},       {-1, 1},       {12345, 678},
                                    {-98765, 4321}, {1, 0x7FFFF}, {-0x7FFFF, 1}, {1000003, 999983}};
        Num nr, na, direct, rational, x;
        for (const auto &pd : pairs) {
            relation_norms(nr.z, na.z, s.poly, pd[0], pd[1]);
            form_at(direct.z, s.poly, pd[0], pd[1]);
            mpz_abs(direct.z, direct.z);
            EXPECT_EQ(mpz_cmp(na.z, direct.z), 0) << c.name << " at " << pd[0];
            ic_set_i64(x.z, pd[0]);
            mpz_mul(rational.z, s.poly.v, x.z);
            ic_set_i64(x.z, pd[1]);
            mpz_submul(rational.z, s.poly.t, x.z);
            mpz_abs(rational.z, rational.z);
            EXPECT_EQ(mpz_cmp(nr.z, rational.z), 0) << c.name << " at " << pd[0];
        }
        // The sieve's estimate in a special-q lattice's (i, j): F at (c, d) = i e0 + j e1.
        int64_t basis[4];
        sieve_special_basis(basis, 1000003, 12345);
        SieveLattice lat;
        ASSERT_TRUE(sieve_lattice_setup(lat, s.setup, basis, 1, 1000003, 12345));
        const int64_t points[][2] = {{-256, 1}, {255, 127}, {3, 64}, {-100, 2}};
        for (const auto &ij : points) {
            double estimate = 0, jp = 1;
            for (unsigned k = lat.degree + 1; k-- > 0; jp *= static_cast<double>(ij[1]))
                estimate += lat.g[k] * std::pow(static_cast<double>(ij[0]), k) * jp;
            form_at(direct.z, s.poly, ij[0] * lat.a0 + ij[1] * lat.a1,
                    ij[0] * lat.b0 + ij[1] * lat.b1);
            const double exact = mpz_get_d(direct.z);
            EXPECT_NEAR(estimate / exact, 1, 1e-9) << c.name << " at i = " << ij[0];
        }
        sieve_lattice_release(lat);
    }
}

TEST_F(NfsSieve, TheSpecialQBasesSpanTheirLattices) {
    // Each basis holds two vectors of {(c, d): c = r d mod l} (l | d for r = l) whose determinant
    // is l: they span it. Skews of 1, the usual, and far beyond the lattice's own size.
    struct Case {
        uint64_t l, r;
        uint32_t skew;
    } cases[] = {{1000003, 12345, 1}, {1000003, 999999, 7}, {2147483647, 3, 653},
                 {65537, 65537, 40},  {101, 0, 1000},       {500009, 250000, 2}};
    for (const Case &c : cases) {
        int64_t b[4];
        sieve_special_basis(b, c.l, c.r, c.skew);
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(ideal_divides(b[2 * k], b[2 * k + 1], static_cast<uint32_t>(c.l),
                                      static_cast<uint32_t>(c.r)))
                << c.l << " " << c.r << " skew " << c.skew << " vector " << k;
        Num det, x, y;
        ic_set_i64(x.z, b[0]);
        ic_set_i64(y.z, b[3]);
        mpz_mul(det.z, x.z, y.z);
        ic_set_i64(x.z, b[1]);
        ic_set_i64(y.z, b[2]);
        mpz_submul(det.z, x.z, y.z);
        mpz_abs(det.z, det.z);
        ic_set_u64(x.z, c.l);
        EXPECT_EQ(mpz_cmp(det.z, x.z), 0) << c.l << " " << c.r << " skew " << c.skew;
    }
}

TEST_F(NfsSieve, EverySpecialQRelationHoldsOnceWithItsSpecialQAndNoUnsafeIdeal) {
    for (const NfsCase &c : CASES) {
        NfsSides s(c);
        ASSERT_TRUE(s.made) << c.name;
        ASSERT_NE(s.setup, nullptr);
        // Special-q within the factor base, and beyond it (large ideals).
        const uint32_t ranges[][2] = {{1500, 1530}, {2000, 2040}};
        for (const auto &range : ranges) {
            RelationStore one, four;
            relation_store_init(one);
            relation_store_init(four);
            SieveCounts k1 = {}, k4 = {};
            WorkControl w1, w4;
            ASSERT_EQ(sieve_special_q(one, &k1, s.setup, range[0], range[1], 1, w1), SEARCH_FOUND);
            ASSERT_EQ(sieve_special_q(four, &k4, s.setup, range[0], range[1], 4, w4), SEARCH_FOUND);
            EXPECT_GT(one.count, 0u) << c.name << " from " << range[0];
            EXPECT_TRUE(same_stores(one, four)) << c.name << " from " << range[0];
            EXPECT_GE(w1.done.load(), one.count);
            std::set<std::pair<int64_t, int64_t>> seen;
            for (size_t r = 0; r < one.count; ++r) {
                const int64_t cc = one.c[r], dd = one.d[r];
                EXPECT_TRUE(relation_holds(one, r, s.setup)) << c.name << " relation " << r;
                EXPECT_TRUE(seen.insert({cc, dd}).second) << c.name << " twice: " << cc;
                bool special = false;
                for (const auto &ideal : ideals_of(one, r, s.fb)) {
                    EXPECT_FALSE(ic_root_unsafe(s.poly, ideal.first, ideal.second))
                        << c.name << " relation " << r << " ideal " << ideal.first;
                    special = special || (ideal.first >= range[0] && ideal.first < range[1] &&
                                          ideal.second < ideal.first &&
                                          ideal_divides(cc, dd, ideal.first, ideal.second));
                }
                EXPECT_TRUE(special) << c.name << " relation " << r << " has no special-q";
            }
            // Sieving the same special-q again adds nothing: every pair is in the store.
            WorkControl again;
            SieveCounts ka = {};
            const size_t before = one.count;
            ASSERT_EQ(sieve_special_q(one, &ka, s.setup, range[0], range[1], 2, again),
                      SEARCH_FOUND);
            EXPECT_EQ(one.count, before) << c.name;
            relation_store_release(one);
            relation_store_release(four);
        }
    }
}

TEST_F(NfsSieve, TheSpecialQSieveStopsWhenAskedAndLeavesTheStore) {
    NfsSides s(CASES[0]);
    ASSERT_TRUE(s.made);
    RelationStore store;
    relation_store_init(store);
    WorkControl control;
    control.stop = true;
    SieveCounts counts = {};
    EXPECT_EQ(sieve_special_q(store, &counts, s.setup, 2000, 2300, 2, control), SEARCH_STOPPED);
    EXPECT_EQ(store.count, 0u);
    relation_store_release(store);
    // A range without primes is done at once.
    WorkControl none;
    EXPECT_EQ(sieve_special_q(store, &counts, s.setup, 2004, 2011, 2, none), SEARCH_FOUND);
    EXPECT_EQ(store.count, 0u);
    relation_store_release(store);
}

TEST_F(NfsSieve, TheSpecialQSieveReportsMemoryFailures) {
    // A factor base beyond the segment: the walk's arrays are among the requests.
    NfsSides s(CASES[3], 20000);
    ASSERT_TRUE(s.made);
    s.setup->params.lattice_rows = 20;
    auto sieve = [&](unsigned threads) {
        RelationStore store;
        relation_store_init(store);
        SieveCounts counts = {};
        WorkControl control;
        SearchStatus status =
            sieve_special_q(store, &counts, s.setup, 20011, 20030, threads, control);
        relation_store_release(store);
        return status == SEARCH_FOUND;
    };
    expect_every_allocation_failure_reported([&] { return sieve(1); });
    // On two threads which worker takes which special-q, and so how often each one's walk
    // grows its arrays, varies from run to run: a failure must be reported whenever the failing
    // request is made at all.
    const unsigned long before = memory_request_count();
    ASSERT_TRUE(sieve(2));
    const unsigned long requests = memory_request_count() - before;
    for (unsigned long k = 1; k <= requests; ++k) {
        const long buffers = memory_live_blocks(), gmp_blocks = gmp_live_blocks();
        const unsigned long start = memory_request_count();
        memory_fail_at(k);
        const bool found = sieve(2);
        const bool reached = memory_request_count() - start >= k;
        memory_fail_at(0);
        EXPECT_FALSE(found && reached) << "request " << k << " of " << requests << " failed";
        EXPECT_EQ(memory_live_blocks(), buffers) << "request " << k << " of " << requests;
        EXPECT_EQ(gmp_live_blocks(), gmp_blocks) << "request " << k << " of " << requests;
    }
}

// The relations of a lattice's rows as accept sees them, each as its numbers in one list.
bool collect_accept(void *context, const FactoredPair &pair) {
    auto &all = *static_cast<std::vector<std::vector<int64_t>> *>(context);
    std::vector<int64_t> one = {pair.c, pair.d, pair.special_exponent};
    one.insert(one.end(), pair.fb, pair.fb + pair.fb_count);
    one.insert(one.end(), pair.lp, pair.lp + pair.lp_count);
    all.push_back(one);
    return true;
}

TEST_F(NfsSieve, WalkedLargeEntriesGiveTheRowsOwnHits) {
    // A factor base beyond the segment, so that its large entries are walked; rows past one run
    // of walked rows, so that the walk resumes.
    NfsSides s(CASES[1], 40000);
    ASSERT_TRUE(s.made);
    SieveWorker walked, own;
    ASSERT_TRUE(sieve_worker_setup(walked, s.setup));
    ASSERT_TRUE(sieve_worker_setup(own, s.setup));
    const uint32_t specials[][2] = {{40009, 0}, {65537, 0}};
    for (const auto &sq : specials) {
        uint32_t roots[IC_MAX_DEGREE + 1];
        uint32_t q = sq[0];
        while (!is_prime_u64(q) || ic_roots_mod(roots, s.poly, q) == 0 || roots[0] == q)
            ++q;
        int64_t basis[4];
        sieve_special_basis(basis, q, roots[0]);
        SieveLattice lat;
        ASSERT_TRUE(sieve_lattice_setup(lat, s.setup, basis, 1, q, roots[0]));
        std::vector<std::vector<int64_t>> by_walk, by_row;
        SieveCounts counts = {};
        const int64_t rows = 300, run = 256;
        for (int64_t j = 1; j < rows; ++j) {
            if ((j - 1) % run == 0) {
                ASSERT_TRUE(sieve_lattice_walk(walked, s.setup, lat, j, std::min(j + run, rows)));
            }
            ASSERT_TRUE(
                sieve_lattice_row(walked, s.setup, lat, j, 1, collect_accept, &by_walk, counts));
            ASSERT_TRUE(
                sieve_lattice_row(own, s.setup, lat, j, 1, collect_accept, &by_row, counts));
        }
        EXPECT_GT(by_row.size(), 0u) << "q " << q;
        EXPECT_EQ(by_walk, by_row) << "q " << q;
        sieve_lattice_release(lat);
    }
    sieve_worker_release(walked);
    sieve_worker_release(own);
}

// What a descent's lattice hands over, checked pair by pair: each side's norm is the factor base
// factors listed times the special prime's power times the raw cofactor.
struct StepCheck {
    const NfsSides *sides;
    uint32_t l, r;
    size_t pairs, broken;
};

bool step_accept(void *context, const FactoredPair &pair) {
    StepCheck &ch = *static_cast<StepCheck *>(context);
    const FactorBase &fb = ch.sides->fb;
    Num n[2], product[2] = {Num(1), Num(1)}, x;
    relation_norms(n[0].z, n[1].z, ch.sides->poly, pair.c, pair.d);
    for (unsigned k = 0; k < pair.fb_count; ++k) {
        const uint32_t column = fb_factor_column(pair.fb[k]);
        const bool ideal = column >= fb.rational_count;
        const size_t entry = ideal ? column - fb.rational_count : column;
        const uint32_t l = ideal ? fb.ideal_prime[entry] : fb.rational_prime[entry];
        mpz_ui_pow_ui(x.z, l, fb_factor_exponent(pair.fb[k]));
        mpz_mul(product[ideal].z, product[ideal].z, x.z);
        if (ideal && (!ideal_divides(pair.c, pair.d, l, fb.ideal_root[entry]) ||
                      ic_root_unsafe(ch.sides->poly, l, fb.ideal_root[entry])))
            ++ch.broken;
    }
    mpz_ui_pow_ui(x.z, ch.l, pair.special_exponent);
    mpz_mul(product[1].z, product[1].z, x.z);
    for (int side = 0; side < 2; ++side) {
        mpz_mul(product[side].z, product[side].z, pair.cofactor[side]);
        if (mpz_cmp(product[side].z, n[side].z) != 0)
            ++ch.broken;
    }
    if (pair.special_exponent == 0 || !ideal_divides(pair.c, pair.d, ch.l, ch.r) || pair.d <= 0)
        ++ch.broken;
    ++ch.pairs;
    return true;
}

TEST_F(NfsSieve, ADescentLatticeStepAtDegreeThreeHolds) {
    NfsSides s(CASES[1]);
    ASSERT_TRUE(s.made);
    const unsigned cofactor_bits[2] = {40, 40};
    SieveSetup *setup = sieve_setup_for_descent(s.p, s.poly, s.fb, s.params, 256, cofactor_bits);
    ASSERT_NE(setup, nullptr);
    SieveWorker worker;
    ASSERT_TRUE(sieve_worker_setup(worker, setup));
    // An ideal beyond the factor base, as the descent's medium ideals are.
    uint32_t roots[IC_MAX_DEGREE + 1];
    uint32_t l = 5003;
    unsigned n = 0;
    while ((n = ic_roots_mod(roots, s.poly, l)) == 0 || roots[0] == l)
        l += 2;
    StepCheck check = {&s, l, roots[0], 0, 0};
    int64_t basis[4];
    sieve_special_basis(basis, l, roots[0]);
    SieveLattice lat;
    ASSERT_TRUE(sieve_lattice_setup(lat, setup, basis, 1, l, roots[0]));
    SieveCounts counts = {};
    for (int64_t j = 1; j < 64; ++j)
        ASSERT_TRUE(sieve_lattice_row(worker, setup, lat, j, 1, step_accept, &check, counts));
    EXPECT_GT(check.pairs, 0u);
    EXPECT_EQ(check.broken, 0u);
    sieve_lattice_release(lat);
    sieve_worker_release(worker);
    sieve_setup_release(setup);
}

TEST_F(NfsSieve, EveryStepOfADescentAtDegreeThreeHolds) {
    // The factor base's columns known, every other prime and ideal descended: each step's
    // factors must multiply to the norms of its pair, its own key among them.
    NfsSides s(CASES[1], 3000);
    ASSERT_TRUE(s.made);
    RelationStore store;
    relation_store_init(store);
    SieveCounts counts = {};
    WorkControl sieving;
    ASSERT_EQ(sieve_special_q(store, &counts, s.setup, 3000, 3100, 2, sieving), SEARCH_FOUND);
    IcSystem sys;
    ASSERT_TRUE(ic_system_build(sys, store, store.count, s.fb));
    std::vector<uint8_t> known(sys.columns.count, 0);
    std::fill(known.begin(), known.begin() + sys.columns.fb, 1);
    const DescentContext context = {s.p, &s.poly, &s.fb, &s.params, &sys.columns, known.data(), 0};
    const uint64_t targets[] = {2, 1234567, 987654321987u, 31415926535u, 2718281828u};
    size_t steps = 0;
    for (uint64_t target : targets) {
        IcDescent d;
        ic_descent_init(d);
        Num z(0);
        ic_set_u64(z.z, target);
        WorkControl control;
        ASSERT_EQ(ic_descend(d, z.z, context, control), SEARCH_FOUND) << target;
        steps += d.steps;
        for (size_t i = 0; i < d.steps; ++i) {
            const DescentStep &step = d.step[i];
            Num n[2], product[2] = {Num(1), Num(1)}, x;
            relation_norms(n[0].z, n[1].z, s.poly, step.c, step.d);
            bool own = false;
            for (size_t k = step.first; k < step.first + step.count; ++k) {
                const DescentFactor &f = d.factor[k];
                const bool ideal = key_is_ideal(f.key);
                const uint32_t l = static_cast<uint32_t>(key_prime(f.key));
                own = own || f.key == step.key;
                // An unknown factor lies below the step's own prime or within its side's
                // large-prime bound, and has a step of its own.
                const size_t column = ic_column_of(sys.columns, f.key);
                if (f.key != step.key && (column == SIZE_MAX || !known[column])) {
                    const unsigned large_bits =
                        ideal ? s.params.algebraic_large_bits : s.params.rational_large_bits;
                    EXPECT_TRUE(l < key_prime(step.key) || l < (uint64_t(1) << large_bits))
                        << target << " step " << i << " factor " << l;
                    bool stepped = false;
                    for (size_t m = 0; m < d.steps; ++m)
                        stepped = stepped || d.step[m].key == f.key;
                    EXPECT_TRUE(stepped) << target << " step " << i << " factor " << l;
                }
                EXPECT_EQ(f.exponent > 0, !ideal) << target << " step " << i;
                mpz_ui_pow_ui(
                    x.z, l, static_cast<unsigned long>(f.exponent < 0 ? -f.exponent : f.exponent));
                mpz_mul(product[ideal].z, product[ideal].z, x.z);
                if (ideal) {
                    const uint32_t r = static_cast<uint32_t>(key_root(f.key));
                    EXPECT_TRUE(ideal_divides(step.c, step.d, l, r)) << target << " step " << i;
                    EXPECT_FALSE(ic_root_unsafe(s.poly, l, r)) << target << " step " << i;
                }
            }
            EXPECT_TRUE(own) << target << " step " << i;
            EXPECT_EQ(mpz_cmp(product[0].z, n[0].z), 0) << target << " step " << i;
            EXPECT_EQ(mpz_cmp(product[1].z, n[1].z), 0) << target << " step " << i;
        }
        ic_descent_clear(d);
    }
    EXPECT_GT(steps, 0u);
    ic_system_release(sys);
    relation_store_release(store);
}

TEST_F(NfsSieve, TheCallersTermsEnterEachStepOfTheDescent) {
    // Two steps: A (rational) from A - 2 B = 1, B (an ideal) from -B = 1, and the target's
    // u = A with e = 3: log = A - 3. With the terms 5 and 7: A - 2 B + 5 = 1, -B + 7 = 1.
    const uint64_t a = rational_key(1009), b = ideal_key(1013, 5);
    IcDescent d;
    ic_descent_init(d);
    DescentFactor factor[] = {{a, 1}, {b, -2}, {b, -1}, {a, 1}};
    DescentStep step[] = {{a, 0, 1, 0, 2, 1}, {b, 0, 1, 2, 1, 2}};
    d.factor = static_cast<DescentFactor *>(memory_alloc(sizeof(factor)));
    d.step = static_cast<DescentStep *>(memory_alloc(sizeof(step)));
    ASSERT_TRUE(d.factor && d.step);
    memcpy(d.factor, factor, sizeof(factor));
    memcpy(d.step, step, sizeof(step));
    d.factors = d.factor_capacity = 4;
    d.steps = d.step_capacity = 2;
    d.u_first = 3;
    d.u_count = 1;
    d.w_first = 4;
    d.w_count = 0;
    d.e = 3;
    mpz_t q;
    mpz_init_set_ui(q, 101);
    IcLogs logs;
    ASSERT_TRUE(ic_logs_setup(logs, 1, q));
    IcColumns columns = {};
    struct Case {
        bool terms;
        long expected; // B = -1, A = -1, log = -4; with the terms B = 6, A = 8, log = 5
    } cases[] = {{false, 101 - 4}, {true, 5}};
    mpz_t terms[2];
    mpz_init_set_ui(terms[0], 5);
    mpz_init_set_ui(terms[1], 7);
    for (const Case &c : cases) {
        Num log;
        ASSERT_TRUE(ic_descent_value(log.z, d, logs, columns, c.terms ? terms : nullptr));
        EXPECT_EQ(mpz_get_si(log.z), c.expected) << (c.terms ? "with terms" : "without");
    }
    mpz_clears(terms[0], terms[1], q, nullptr);
    ic_logs_release(logs);
    ic_descent_clear(d);
}

} // namespace
