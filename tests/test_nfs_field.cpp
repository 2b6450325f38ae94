// Tests of the number field sieve's field: roots of the homogeneous form modulo primes, the
// multiple roots where the ideals are unsafe, the discriminant and the units of fixed fields.
#include "lab/index_calculus.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    {"18", "12", "0", "6"},               // 6(x^3 + 2x + 3): zero modulo 2 and 3
    {"6", "1", "1"},                      // x^2 + x + 6, the quadratic method's kind
    {"1", "0", "-10", "0", "1"},          // x^4 - 10x^2 + 1
    {"-4", "0", "0", "0", "0", "0", "4"}, // 4(x^6 - 1): a multiple projective root at 2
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

} // namespace
