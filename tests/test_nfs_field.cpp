// Tests of the number field sieve's field: roots of the homogeneous form modulo primes, the
// multiple roots where the ideals are unsafe, the discriminant, units and irreducibility of fixed
// fields, the factor base, and the field chosen for p.
#include "lab/index_calculus.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

class NfsField : public LeakCheckedTest {};

// A field polynomial from its coefficients, lowest first, as decimal text; the discriminant and
// units derived.
struct Field {
    IcPolynomial poly;
    explicit Field(const std::vector<std::string> &coefficients) {
        ic_polynomial_init(poly);
        poly.degree = static_cast<unsigned>(coefficients.size() - 1);
        for (size_t i = 0; i < coefficients.size(); ++i)
            mpz_set_str(poly.f[i], coefficients[i].c_str(), 10);
        ic_polynomial_derive(poly);
    }
    // The product of the factors given, each lowest coefficient first.
    explicit Field(const std::vector<std::vector<std::string>> &factors) {
        ic_polynomial_init(poly);
        poly.degree = 0;
        mpz_set_ui(poly.f[0], 1);
        mpz_t c, product[IC_MAX_DEGREE + 1];
        mpz_init(c);
        for (auto &x : product)
            mpz_init(x);
        for (const auto &factor : factors) {
            for (auto &x : product)
                mpz_set_ui(x, 0);
            for (size_t j = 0; j < factor.size(); ++j) {
                mpz_set_str(c, factor[j].c_str(), 10);
                for (unsigned i = 0; i <= poly.degree; ++i)
                    mpz_addmul(product[i + j], poly.f[i], c);
            }
            poly.degree += static_cast<unsigned>(factor.size() - 1);
            for (unsigned i = 0; i <= poly.degree; ++i)
                mpz_set(poly.f[i], product[i]);
        }
        mpz_clear(c);
        for (auto &x : product)
            mpz_clear(x);
        ic_polynomial_derive(poly);
    }
    ~Field() { ic_polynomial_clear(poly); }
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;
};

// F(c, d) mod l and its partial derivatives by c and by d, from the coefficients.
struct FormValues {
    uint64_t value, by_c, by_d;
};
FormValues form_at(const IcPolynomial &poly, uint64_t c, uint64_t d, uint64_t l) {
    FormValues v = {0, 0, 0};
    const unsigned n = poly.degree;
    for (unsigned i = 0; i <= n; ++i) {
        uint64_t f = mpz_fdiv_ui(poly.f[i], static_cast<unsigned long>(l));
        uint64_t term = f;
        for (unsigned k = 0; k < i; ++k)
            term = term * c % l;
        for (unsigned k = i; k < n; ++k)
            term = term * d % l;
        v.value = (v.value + term) % l;
        // c^(i-1) d^(n-i) i f and c^i d^(n-i-1) (n-i) f
        if (i > 0) {
            uint64_t t = f * i % l;
            for (unsigned k = 1; k < i; ++k)
                t = t * c % l;
            for (unsigned k = i; k < n; ++k)
                t = t * d % l;
            v.by_c = (v.by_c + t) % l;
        }
        if (i < n) {
            uint64_t t = f * (n - i) % l;
            for (unsigned k = 0; k < i; ++k)
                t = t * c % l;
            for (unsigned k = i + 1; k < n; ++k)
                t = t * d % l;
            v.by_d = (v.by_d + t) % l;
        }
    }
    return v;
}

std::vector<uint32_t> primes_below(uint32_t bound) {
    std::vector<uint32_t> primes;
    for (uint32_t n = 2; n < bound; ++n) {
        bool prime = true;
        for (uint32_t k = 2; k * k <= n && prime; ++k)
            prime = n % k != 0;
        if (prime)
            primes.push_back(n);
    }
    return primes;
}

std::vector<uint32_t> roots_of(const IcPolynomial &poly, uint32_t l) {
    uint32_t roots[IC_MAX_DEGREE + 1];
    unsigned n = ic_roots_mod(roots, poly, l);
    EXPECT_LE(n, poly.degree) << l;
    return std::vector<uint32_t>(roots, roots + (n <= poly.degree ? n : 0));
}

// Fixed polynomials: generic fields, a reducible one, repeated roots, leading coefficients with
// small prime factors, one not primitive, degrees 2 to 6.
const std::vector<std::vector<std::string>> FIXED = {
    {"-2", "0", "0", "1"},      // x^3 - 2
    {"5", "3", "0", "2"},       // 2x^3 + 3x + 5 = (x + 1)(2x^2 - 2x + 5)
    {"1", "0", "0", "0", "1"},  // x^4 + 1
    {"1", "-3", "0", "1"},      // x^3 - 3x + 1
    {"3", "-5", "1", "1"},      // (x - 1)^2 (x + 3): a double root modulo every l
    {"9", "-12", "1", "4"},     // 4x^3 + x^2 - 12x + 9
    {"1", "-7", "0", "12"},     // 12x^3 - 7x + 1
    {"3", "0", "5", "0", "36"}, // 36x^4 + 5x^2 + 3
    {"-7", "1", "0", "-4", "0", "30"},
    {"0", "-1", "0", "0", "0", "1"}, // x^5 - x
    {"1", "1", "0", "0", "0", "0", "1"},
    {"-11", "1", "0", "0", "-3", "0", "5"},
    {"18", "12", "0", "6"},                // 6(x^3 + 2x + 3): zero modulo 2 and 3
    {"6", "1", "1"},                       // x^2 + x + 6, the quadratic method's kind
    {"1", "0", "-10", "0", "1"},           // x^4 - 10x^2 + 1
    {"-5", "0", "0", "1", "0", "6", "12"}, // multiple projective roots at 2 and 3
};

TEST_F(NfsField, TheRootsModuloEverySmallPrimeAreThoseOfTrialAndTheMultipleOnesUnsafe) {
    for (const auto &coefficients : FIXED) {
        Field field(coefficients);
        const IcPolynomial &poly = field.poly;
        SCOPED_TRACE(coefficients.size() - 1);
        SCOPED_TRACE(coefficients[0] + " + ... " + coefficients.back());
        for (uint32_t l : primes_below(1000)) {
            // Every point (r : 1), r in 0 .. l - 1, then (1 : 0) as r = l, where F vanishes;
            // nothing where F vanishes identically.
            std::vector<uint32_t> expected;
            bool zero = true;
            for (unsigned i = 0; i <= poly.degree; ++i)
                zero = zero && mpz_divisible_ui_p(poly.f[i], l);
            for (uint32_t r = 0; r <= l && !zero; ++r) {
                FormValues at = r < l ? form_at(poly, r, 1, l) : form_at(poly, 1, 0, l);
                if (at.value == 0)
                    expected.push_back(r);
            }
            ASSERT_EQ(roots_of(poly, l), expected) << "l = " << l;
            // Unsafe where both partial derivatives vanish too: degree 2 never.
            for (uint32_t r : expected) {
                FormValues at = r < l ? form_at(poly, r, 1, l) : form_at(poly, 1, 0, l);
                const bool multiple = at.by_c == 0 && at.by_d == 0;
                EXPECT_EQ(ic_root_unsafe(poly, l, r), multiple && poly.degree > 2)
                    << "l = " << l << ", r = " << r;
                if (multiple) {
                    EXPECT_TRUE(mpz_divisible_ui_p(poly.discriminant, l)) << l;
                }
            }
        }
    }
}

// The primes below 2^31 from the top, at least count of them.
std::vector<uint32_t> primes_below_2_31(size_t count) {
    std::vector<uint32_t> primes;
    mpz_t n;
    mpz_init(n);
    for (uint32_t k = 0x7FFFFFFFu; primes.size() < count; k -= 2) {
        mpz_set_ui(n, k);
        if (mpz_probab_prime_p(n, 30))
            primes.push_back(k);
    }
    mpz_clear(n);
    return primes;
}

TEST_F(NfsField, TheRootsModuloPrimesNear2To31AreTheKnownOnes) {
    // Products of linear factors with chosen roots (as residues of l), times one factor without
    // a root modulo l, times l x - 1 for a projective root that leaves no affine one.
    for (uint32_t l : primes_below_2_31(12)) {
        SCOPED_TRACE(l);
        const std::string L = std::to_string(l);
        auto minus = [&](uint64_t r) { return "-" + std::to_string(r); };
        // A quadratic non-residue n: x^2 - n has no root.
        uint32_t n = 2;
        mpz_t x, m;
        mpz_init_set_ui(m, l);
        mpz_init(x);
        for (;; ++n) {
            mpz_set_ui(x, n);
            if (mpz_legendre(x, m) == -1)
                break;
        }
        mpz_clears(x, m, nullptr);
        struct Case {
            std::vector<std::vector<std::string>> factors;
            std::vector<uint32_t> roots;
            std::vector<uint32_t> unsafe;
        };
        // 7x - a has the root a / 7.
        uint64_t inv7 = 1;
        for (uint64_t base = 7, ex = l - 2; ex; ex >>= 1, base = base * base % l)
            if (ex & 1)
                inv7 = inv7 * base % l;
        const uint32_t a = l - 1, b = l / 2, c = 123456789u % l, e = l - 3;
        const uint32_t a7 = static_cast<uint32_t>(a * inv7 % l);
        const std::vector<Case> cases = {
            {{{minus(a), "1"}, {minus(b), "1"}, {minus(c), "1"}}, {a, b, c}, {}},
            {{{minus(5), "1"}, {minus(5), "1"}, {minus(9), "1"}}, {5, 9}, {5}},
            {{{"-1", L}, {"-2", "1"}, {minus(n), "0", "1"}}, {2, l}, {}},
            {{{"-1", L}, {"-1", L}, {minus(e), "1"}, {minus(n), "0", "1"}}, {e, l}, {l}},
            {{{minus(n), "0", "1"}, {minus(n), "0", "1"}, {"-7", "1"}}, {7}, {}},
            {{{minus(a), "7"},
              {minus(b), "1"},
              {minus(c), "1"},
              {minus(e), "1"},
              {"-1", "1"},
              {"0", "1"}},
             {a7, b, c, e, 1, 0},
             {}},
        };
        for (size_t k = 0; k < cases.size(); ++k) {
            Field field(cases[k].factors);
            // Affine roots ascending, the projective one last.
            std::vector<uint32_t> expected = cases[k].roots;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(roots_of(field.poly, l), expected) << "case " << k;
            for (uint32_t r : expected) {
                bool unsafe = false;
                for (uint32_t u : cases[k].unsafe)
                    unsafe = unsafe || u == r;
                EXPECT_EQ(ic_root_unsafe(field.poly, l, r), unsafe) << "case " << k << " " << r;
            }
        }
        // Fields whose roots the theory gives: x^4 + 1 splits modulo l exactly when l = 1 mod 8,
        // x^3 - 2 has one root when l = 2 mod 3, and three or none otherwise.
        Field quartic({"1", "0", "0", "0", "1"});
        std::vector<uint32_t> roots = roots_of(quartic.poly, l);
        EXPECT_EQ(roots.size(), l % 8 == 1 ? 4u : 0u);
        for (uint32_t r : roots)
            EXPECT_EQ(form_at(quartic.poly, r, 1, l).value, 0u) << r;
        Field cubic({"-2", "0", "0", "1"});
        roots = roots_of(cubic.poly, l);
        if (l % 3 == 2) {
            EXPECT_EQ(roots.size(), 1u);
        } else {
            EXPECT_TRUE(roots.empty() || roots.size() == 3);
        }
        for (uint32_t r : roots)
            EXPECT_EQ(form_at(cubic.poly, r, 1, l).value, 0u) << r;
        for (size_t i = 1; i < roots.size(); ++i)
            EXPECT_LT(roots[i - 1], roots[i]);
    }
}

TEST_F(NfsField, TheDiscriminantAndTheUnitsOfFixedFields) {
    struct Case {
        std::vector<std::string> f;
        const char *discriminant;
        unsigned units;
    };
    const Case cases[] = {
        {{"-2", "0", "0", "1"}, "-108", 1},
        {{"1", "-3", "0", "1"}, "81", 2},
        {{"1", "0", "0", "0", "1"}, "256", 1},
        {{"6", "1", "1"}, "-23", 0},
        {{"1", "-7", "0", "12"}, "12576", 2},
        {{"9", "-12", "1", "4"}, "-15012", 1},
        {{"3", "0", "5", "0", "36"}, "286241472", 1},
        {{"1", "0", "-10", "0", "1"}, "147456", 3},
        {{"-7", "1", "0", "-4", "0", "30"}, "6069330031440", 2},
        {{"1", "1", "0", "0", "0", "0", "1"}, "-43531", 2},
        {{"-11", "1", "0", "0", "-3", "0", "5"}, "24088372191485", 3},
    };
    for (const Case &c : cases) {
        Field field(c.f);
        SCOPED_TRACE(c.discriminant);
        EXPECT_EQ(digits_of(field.poly.discriminant), c.discriminant);
        EXPECT_EQ(field.poly.units, c.units);
        EXPECT_EQ(field.poly.fd[field.poly.degree], mpz_get_d(field.poly.f[field.poly.degree]));
    }
}

TEST_F(NfsField, IrreducibilityIsProvedOnlyWhereItHolds) {
    // Irreducible fields of degrees 3 to 6 with n-cycles in their Galois groups; reducible ones;
    // and irreducible ones that split modulo every prime, whose proof needs more than degrees.
    struct Case {
        std::vector<std::string> f;
        bool proved;
    };
    const Case cases[] = {
        {{"-2", "0", "0", "1"}, true},
        {{"1", "-3", "0", "1"}, true}, // cyclic: irreducible or split modulo each prime
        {{"1", "-7", "0", "12"}, true},
        {{"3", "0", "5", "0", "36"}, true},
        {{"-7", "1", "0", "-4", "0", "30"}, true},
        {{"1", "1", "0", "0", "0", "0", "1"}, true},
        {{"-11", "1", "0", "0", "-3", "0", "5"}, true},
        {{"5", "3", "0", "2"}, false},                   // (x + 1)(2x^2 - 2x + 5)
        {{"0", "-1", "0", "0", "0", "1"}, false},        // x^5 - x
        {{"3", "-5", "1", "1"}, false},                  // (x - 1)^2 (x + 3)
        {{"2", "0", "3", "0", "1"}, false},              // (x^2 + 1)(x^2 + 2)
        {{"3", "0", "0", "4", "0", "0", "1"}, false},    // (x + 1)(x^2 - x + 1)(x^3 + 3)
        {{"-2", "-2", "0", "-1", "1", "0", "1"}, false}, // (x^3 - 2)(x^3 + x + 1)
        {{"1", "0", "0", "0", "1"}, false},              // x^4 + 1: not proved
        {{"1", "0", "-10", "0", "1"}, false},            // x^4 - 10x^2 + 1: not proved
    };
    for (const Case &c : cases) {
        Field field(c.f);
        SCOPED_TRACE(c.f[0] + " + ... " + c.f.back());
        EXPECT_EQ(ic_irreducible(field.poly), c.proved);
    }
}

TEST_F(NfsField, TheFactorBaseHoldsEverySafeRootAndReportsMemoryFailures) {
    // Against trial: the points (r : 1) and (1 : 0) of every prime up to the bound where F
    // vanishes and its two partial derivatives do not both vanish.
    IcParams params;
    ic_params_for(params, 100);
    params.rational_bound = 500;
    params.algebraic_bound = 1000;
    for (const auto &coefficients : FIXED) {
        Field field(coefficients);
        IcPolynomial &poly = field.poly;
        if (poly.degree < 3)
            continue;
        SCOPED_TRACE(coefficients[0] + " + ... " + coefficients.back());
        mpz_set_ui(poly.t, 1000003);
        mpz_set_ui(poly.v, 999);
        FactorBase fb;
        ASSERT_TRUE(factor_base_setup(fb, poly, params));
        std::vector<std::pair<uint32_t, uint32_t>> expected, got;
        for (uint32_t l : primes_below(params.algebraic_bound + 1)) {
            bool zero = true;
            for (unsigned i = 0; i <= poly.degree; ++i)
                zero = zero && mpz_divisible_ui_p(poly.f[i], l);
            for (uint32_t r = 0; r <= l && !zero; ++r) {
                FormValues at = r < l ? form_at(poly, r, 1, l) : form_at(poly, 1, 0, l);
                if (at.value == 0 && (at.by_c != 0 || at.by_d != 0))
                    expected.emplace_back(l, r);
            }
        }
        for (size_t i = 0; i < fb.ideal_count; ++i) {
            got.emplace_back(fb.ideal_prime[i], fb.ideal_root[i]);
            EXPECT_EQ(factor_base_ideal(fb, fb.ideal_prime[i], fb.ideal_root[i]), i);
        }
        EXPECT_EQ(got, expected);
        // The rational side as for the quadratic method: 999 = 3^3 37 gives the root l.
        ASSERT_EQ(fb.rational_count, primes_below(params.rational_bound + 1).size());
        for (size_t i = 0; i < fb.rational_count; ++i) {
            const uint32_t l = fb.rational_prime[i], r = fb.rational_root[i];
            if (l == 3 || l == 37)
                EXPECT_EQ(r, l);
            else
                EXPECT_EQ((static_cast<uint64_t>(r) * 999 + l - 1000003 % l) % l, 0u) << l;
        }
        factor_base_release(fb);
        expect_every_allocation_failure_reported([&] {
            FactorBase again;
            if (!factor_base_setup(again, poly, params))
                return false;
            factor_base_release(again);
            return true;
        });
    }
}

// ---- The choice of the field for p ------------------------------------------------------------

// The discriminant a second way: Res(f, f') by Euclid's algorithm over Q,
// Res(A, B) = (-1)^(deg A deg B) lc(B)^(deg A - deg R) Res(B, R) with R = A mod B, then
// (-1)^(n (n - 1) / 2) Res / f[n].
std::string discriminant_by_euclid(const IcPolynomial &poly) {
    const int n = static_cast<int>(poly.degree), TOP = IC_MAX_DEGREE;
    mpq_t a[IC_MAX_DEGREE + 1], b[IC_MAX_DEGREE + 1], res, x, y;
    for (int i = 0; i <= TOP; ++i) {
        mpq_init(a[i]);
        mpq_init(b[i]);
    }
    mpq_inits(res, x, y, nullptr);
    for (int i = 0; i <= n; ++i) {
        mpq_set_z(a[i], poly.f[i]);
        if (i > 0) {
            mpq_set_z(b[i - 1], poly.f[i]);
            mpq_set_ui(x, static_cast<unsigned long>(i), 1);
            mpq_mul(b[i - 1], b[i - 1], x);
        }
    }
    int da = n, db = n - 1;
    mpq_set_ui(res, 1, 1);
    for (;;) {
        if (db == 0) {
            for (int k = 0; k < da; ++k)
                mpq_mul(res, res, b[0]);
            break;
        }
        for (int i = da; i >= db; --i) {
            mpq_div(x, a[i], b[db]);
            for (int j = 0; j <= db; ++j) {
                mpq_mul(y, x, b[j]);
                mpq_sub(a[i - db + j], a[i - db + j], y);
            }
        }
        int dr = db - 1;
        while (dr >= 0 && mpq_sgn(a[dr]) == 0)
            --dr;
        if (dr < 0) {
            mpq_set_ui(res, 0, 1);
            break;
        }
        if ((da * db) % 2)
            mpq_neg(res, res);
        for (int k = 0; k < da - dr; ++k)
            mpq_mul(res, res, b[db]);
        for (int i = 0; i <= TOP; ++i)
            mpq_swap(a[i], b[i]);
        for (int i = dr + 1; i <= TOP; ++i)
            mpq_set_ui(b[i], 0, 1);
        da = db;
        db = dr;
    }
    mpq_set_z(x, poly.f[n]);
    mpq_div(res, res, x);
    if ((n * (n - 1) / 2) % 2)
        mpq_neg(res, res);
    EXPECT_EQ(mpz_cmp_ui(mpq_denref(res), 1), 0);
    std::string text = digits_of(mpq_numref(res));
    for (int i = 0; i <= TOP; ++i) {
        mpq_clear(a[i]);
        mpq_clear(b[i]);
    }
    mpq_clears(res, x, y, nullptr);
    return text;
}

// The real roots of f a second way: all roots by Durand and Kerner's iteration in doubles,
// those with an imaginary part below 1e-9 of their size counted.
unsigned real_roots_numerically(const IcPolynomial &poly) {
    const unsigned n = poly.degree;
    std::vector<std::complex<double>> a(n + 1), z(n);
    for (unsigned i = 0; i <= n; ++i)
        a[i] = mpz_get_d(poly.f[i]) / mpz_get_d(poly.f[n]);
    double radius = 1;
    for (unsigned i = 0; i < n; ++i)
        radius = std::max(radius, 1 + std::abs(a[i]));
    for (unsigned k = 0; k < n; ++k)
        z[k] = std::polar(radius, 0.4 + 2 * 3.14159265358979 * k / n);
    for (int round = 0; round < 500; ++round) {
        for (unsigned k = 0; k < n; ++k) {
            std::complex<double> value = a[n], denominator = 1;
            for (unsigned i = n; i-- > 0;)
                value = value * z[k] + a[i];
            for (unsigned j = 0; j < n; ++j)
                if (j != k)
                    denominator *= z[k] - z[j];
            z[k] -= value / denominator;
        }
    }
    unsigned real = 0;
    for (unsigned k = 0; k < n; ++k)
        real += std::fabs(z[k].imag()) < 1e-9 * std::abs(z[k]) ? 1 : 0;
    return real;
}

// Primes of 60, 100, 200 and 256 bits (the last a safe prime).
const char *const SELECTION_PRIMES[] = {
    "576463893893423617",
    "633825300114386528748351602707",
    "803469022129495137770981046171995511261101496891396417650827",
    "95479711844717613237135853004191734707822300988351740425005816353914310146643",
};

TEST_F(NfsField, TheFieldOfPHasItsRootAndSmallIrreducibleCoefficients) {
    mpz_t p, x, y, value;
    mpz_inits(p, x, y, value, nullptr);
    for (const char *text : SELECTION_PRIMES) {
        mpz_set_str(p, text, 10);
        const size_t bits = mpz_sizeinbase(p, 2);
        IcParams params;
        ic_params_for(params, bits);
        params.half_width = 2048;
        params.algebraic_bound = 30000;
        for (unsigned degree = 3; degree <= 5; ++degree) {
            SCOPED_TRACE(std::to_string(bits) + " bits, degree " + std::to_string(degree));
            IcPolynomial poly;
            ic_polynomial_init(poly);
            ASSERT_TRUE(nfs_polynomial_select(poly, p, degree, params));
            EXPECT_EQ(poly.degree, degree);
            EXPECT_GT(mpz_sgn(poly.f[degree]), 0);
            for (unsigned i = degree + 1; i <= IC_MAX_DEGREE; ++i)
                EXPECT_EQ(mpz_sgn(poly.f[i]), 0);
            // f(s) = 0 and s v = t mod p; F(t, v) = 0 mod p.
            mpz_set_ui(value, 0);
            for (unsigned i = degree + 1; i-- > 0;) {
                mpz_mul(value, value, poly.s);
                mpz_add(value, value, poly.f[i]);
                mpz_mod(value, value, p);
            }
            EXPECT_EQ(mpz_sgn(value), 0);
            mpz_mul(x, poly.s, poly.v);
            mpz_sub(x, x, poly.t);
            EXPECT_TRUE(mpz_divisible_p(x, p));
            mpz_set_ui(value, 0);
            mpz_set_ui(y, 1); // v^(degree - i)
            for (unsigned i = degree + 1; i-- > 0;) {
                mpz_mul(value, value, poly.t);
                mpz_mul(x, poly.f[i], y);
                mpz_add(value, value, x);
                mpz_mul(y, y, poly.v);
            }
            EXPECT_TRUE(mpz_divisible_p(value, p));
            // gcd(t, v) = 1, v >= 2, f primitive, everything about p^(1 / (degree + 1)).
            mpz_gcd(x, poly.t, poly.v);
            EXPECT_EQ(mpz_cmp_ui(x, 1), 0);
            EXPECT_GE(mpz_cmp_ui(poly.v, 2), 0);
            mpz_set_ui(x, 0);
            for (unsigned i = 0; i <= degree; ++i)
                mpz_gcd(x, x, poly.f[i]);
            EXPECT_EQ(mpz_cmp_ui(x, 1), 0);
            const size_t root_bits = bits / (degree + 1) + 1;
            EXPECT_LE(mpz_sizeinbase(poly.t, 2), root_bits + 2);
            EXPECT_LE(mpz_sizeinbase(poly.v, 2), root_bits + 2);
            EXPECT_GE(mpz_sizeinbase(poly.v, 2) + 2, root_bits);
            for (unsigned i = 0; i <= degree; ++i)
                EXPECT_LE(mpz_sizeinbase(poly.f[i], 2), root_bits + 3) << i;
            // Irreducible (the proof is checked on fixed fields above), the discriminant and
            // the units as a second way finds them, the doubles as the numbers.
            EXPECT_TRUE(ic_irreducible(poly));
            EXPECT_EQ(digits_of(poly.discriminant), discriminant_by_euclid(poly));
            const unsigned real = real_roots_numerically(poly);
            EXPECT_EQ(poly.units, real + (degree - real) / 2 - 1);
            // The sign of the discriminant is (-1)^r2.
            EXPECT_EQ(mpz_sgn(poly.discriminant), ((degree - real) / 2) % 2 ? -1 : 1);
            for (unsigned i = 0; i <= degree; ++i)
                EXPECT_EQ(poly.fd[i], mpz_get_d(poly.f[i]));
            EXPECT_EQ(poly.disc, 0);
            EXPECT_EQ(poly.f1, 0);
            EXPECT_EQ(poly.f0, 0);
            const double skew = nfs_skewness(poly, params);
            EXPECT_GT(skew, 1.0 / 64);
            EXPECT_LT(skew, 64.0);
            // The factor base: each ideal a root of F modulo its prime, none unsafe, ascending.
            FactorBase fb;
            ASSERT_TRUE(factor_base_setup(fb, poly, params));
            EXPECT_GT(fb.ideal_count, 2000u);
            for (size_t i = 0; i < fb.ideal_count; ++i) {
                const uint32_t l = fb.ideal_prime[i], r = fb.ideal_root[i];
                ASSERT_LE(l, params.algebraic_bound);
                if (i > 0) {
                    ASSERT_TRUE(fb.ideal_prime[i - 1] < l ||
                                (fb.ideal_prime[i - 1] == l && fb.ideal_root[i - 1] < r))
                        << l << " " << r;
                }
                FormValues at = r < l ? form_at(poly, r, 1, l) : form_at(poly, 1, 0, l);
                EXPECT_EQ(at.value, 0u) << l << " " << r;
                EXPECT_FALSE(ic_root_unsafe(poly, l, r)) << l << " " << r;
            }
            factor_base_release(fb);
            ic_polynomial_clear(poly);
        }
    }
    mpz_clears(p, x, y, value, nullptr);
}

TEST_F(NfsField, TheChoiceRefusesWhatItCannotTake) {
    // Degrees outside 3 .. 6, and p below the number field sieve's smallest.
    struct Case {
        const char *p;
        unsigned degree;
    };
    const Case cases[] = {
        {"576463893893423617", 2},
        {"576463893893423617", 7},
        {"1000000000000000003", 0},
        {"288230376151711813", 3}, // 58 bits
    };
    for (const Case &c : cases) {
        mpz_t p;
        mpz_init_set_str(p, c.p, 10);
        IcParams params;
        ic_params_for(params, mpz_sizeinbase(p, 2));
        IcPolynomial poly;
        ic_polynomial_init(poly);
        EXPECT_FALSE(nfs_polynomial_select(poly, p, c.degree, params)) << c.p << " " << c.degree;
        EXPECT_EQ(poly.degree, 0u);
        ic_polynomial_clear(poly);
        mpz_clear(p);
    }
}

} // namespace
