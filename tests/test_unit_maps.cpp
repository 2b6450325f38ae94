// Tests of Schirokauer's maps: f's factors modulo q, additivity on products and powers computed
// exactly in Z[theta], the units of known fields, pairs and integers against general elements,
// the elements and primes refused, the threads and the memory.
#include "lab/unit_maps.h"
#include "lab/work.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class UnitMapsTest : public LeakCheckedTest {};

// A field: f's coefficients from the constant up, its discriminant and its unit rank.
struct Field {
    const char *name;
    std::vector<long> f;
    const char *discriminant;
    unsigned units;
};

const Field FIELDS[] = {
    {"x^3 - 2", {-2, 0, 0, 1}, "-108", 1},
    {"x^3 - 3x + 1", {1, -3, 0, 1}, "81", 2},
    {"x^4 + 1", {1, 0, 0, 0, 1}, "256", 1},
    {"3x^3 + x + 7", {7, 1, 0, 3}, "-11919", 1},
    {"x^4 - x - 1", {-1, -1, 0, 0, 1}, "-283", 2},
    {"2x^5 + x^3 - 3x + 5", {5, -3, 0, 1, 0, 2}, "34585400", 2},
    {"x^6 - x - 1", {-1, -1, 0, 0, 0, 0, 1}, "49781", 3},
};
constexpr size_t FIELD_COUNT = sizeof(FIELDS) / sizeof(FIELDS[0]);

// Two small primes, 2^127 - 1, 2^255 - 19 and 2^256 - 189, the largest q that dlog meets.
const char *const PRIMES[] = {
    "101",
    "1009",
    "170141183460469231731687303715884105727",
    "57896044618658097711785492504343953926634992332820282019728792003956564819949",
    "115792089237316195423570985008687907853269984665640564039457584007913129639747",
};
constexpr size_t PRIME_COUNT = sizeof(PRIMES) / sizeof(PRIMES[0]);

// The field's polynomial record, as the sieve's field selection fills it.
struct Polynomial {
    IcPolynomial poly;
    explicit Polynomial(const Field &field) {
        ic_polynomial_init(poly);
        poly.degree = static_cast<unsigned>(field.f.size() - 1);
        for (size_t i = 0; i < field.f.size(); ++i) {
            mpz_set_si(poly.f[i], field.f[i]);
            poly.fd[i] = static_cast<double>(field.f[i]);
        }
        mpz_set_str(poly.discriminant, field.discriminant, 10);
        poly.units = field.units;
    }
    ~Polynomial() { ic_polynomial_clear(poly); }
    Polynomial(const Polynomial &) = delete;
    Polynomial &operator=(const Polynomial &) = delete;
};

// The maps of one field modulo one prime.
struct Maps {
    Polynomial polynomial;
    UnitMaps maps = UnitMaps{};
    mpz_t q;
    bool ok;
    Maps(const Field &field, const char *prime) : polynomial(field) {
        mpz_init_set_str(q, prime, 10);
        ok = unit_maps_setup(maps, polynomial.poly, q);
    }
    ~Maps() {
        unit_maps_clear(maps);
        mpz_clear(q);
    }
    Maps(const Maps &) = delete;
    Maps &operator=(const Maps &) = delete;
};

// Map values, as many as a field can have.
struct Values {
    mpz_t v[IC_MAX_DEGREE];
    Values() {
        for (mpz_t &x : v)
            mpz_init(x);
    }
    ~Values() {
        for (mpz_t &x : v)
            mpz_clear(x);
    }
    Values(const Values &) = delete;
    Values &operator=(const Values &) = delete;
    std::vector<std::string> text(unsigned count) const {
        std::vector<std::string> all;
        for (unsigned j = 0; j < count; ++j)
            all.push_back(digits_of(v[j]));
        return all;
    }
};

// An element of Z[theta] as a polynomial in theta of degree up to twice the field's.
constexpr int ELEMENT_SIZE = 2 * IC_MAX_DEGREE + 1;
struct Element {
    mpz_t c[ELEMENT_SIZE];
    Element() {
        for (mpz_t &x : c)
            mpz_init(x);
    }
    ~Element() {
        for (mpz_t &x : c)
            mpz_clear(x);
    }
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
};

void set_element(Element &x, const std::vector<std::string> &coef) {
    for (int i = 0; i < ELEMENT_SIZE; ++i)
        mpz_set_ui(x.c[i], 0);
    for (size_t i = 0; i < coef.size(); ++i)
        mpz_set_str(x.c[i], coef[i].c_str(), 10);
}

// r = a b as polynomials (degrees below the field's, so the product fits).
void multiply(Element &r, const Element &a, const Element &b, unsigned degree) {
    for (int i = 0; i < ELEMENT_SIZE; ++i)
        mpz_set_ui(r.c[i], 0);
    for (unsigned i = 0; i < degree; ++i)
        for (unsigned j = 0; j < degree; ++j)
            mpz_addmul(r.c[i + j], a.c[i], b.c[j]);
}

// x becomes f[degree]^e x reduced modulo f to degree below f's, with integer coefficients (the
// pseudo-remainder); returns e.
unsigned pseudo_reduce(Element &x, const IcPolynomial &poly) {
    const unsigned n = poly.degree;
    unsigned e = 0;
    mpz_t top;
    mpz_init(top);
    for (unsigned t = 2 * n - 2; t >= n; --t, ++e) {
        mpz_set(top, x.c[t]);
        for (unsigned i = 0; i <= t; ++i)
            mpz_mul(x.c[i], x.c[i], poly.f[n]);
        for (unsigned i = 0; i <= n; ++i)
            mpz_submul(x.c[t - n + i], top, poly.f[i]);
    }
    mpz_clear(top);
    return e;
}

// out = the sum of factor times values over the terms, modulo q.
void combine(Values &out, const UnitMaps &maps,
             const std::vector<std::pair<long, const Values *>> &terms) {
    for (unsigned j = 0; j < maps.count; ++j) {
        mpz_set_ui(out.v[j], 0);
        for (const auto &term : terms) {
            mpz_t k;
            mpz_init_set_si(k, term.first);
            mpz_addmul(out.v[j], k, term.second->v[j]);
            mpz_clear(k);
        }
        mpz_mod(out.v[j], out.v[j], maps.q);
    }
}

// The rank modulo q of the rows' first count values.
unsigned rank_mod_q(std::vector<const Values *> rows, unsigned count, const mpz_t q) {
    std::vector<std::vector<std::string>> text;
    const size_t n = rows.size();
    mpz_t m[IC_MAX_DEGREE][IC_MAX_DEGREE], inv, t;
    mpz_inits(inv, t, nullptr);
    for (size_t r = 0; r < n; ++r)
        for (unsigned c = 0; c < count; ++c)
            mpz_init_set(m[r][c], rows[r]->v[c]);
    unsigned rank = 0;
    for (unsigned c = 0; c < count && rank < n; ++c) {
        size_t pivot = rank;
        while (pivot < n && mpz_divisible_p(m[pivot][c], q))
            ++pivot;
        if (pivot == n)
            continue;
        for (unsigned k = 0; k < count; ++k)
            mpz_swap(m[pivot][k], m[rank][k]);
        mpz_invert(inv, m[rank][c], q);
        for (size_t r = rank + 1; r < n; ++r) {
            mpz_mul(t, m[r][c], inv);
            for (unsigned k = 0; k < count; ++k) {
                mpz_submul(m[r][k], t, m[rank][k]);
                mpz_mod(m[r][k], m[r][k], q);
            }
        }
        ++rank;
    }
    for (size_t r = 0; r < n; ++r)
        for (unsigned c = 0; c < count; ++c)
            mpz_clear(m[r][c]);
    mpz_clears(inv, t, nullptr);
    return rank;
}

std::vector<std::string> zeros(unsigned count) {
    return std::vector<std::string>(count, "0");
}

// The degrees of f's factors modulo each prime of PRIMES, ascending, field by field.
const char *const FACTOR_DEGREES[FIELD_COUNT][PRIME_COUNT] = {
    {"1 2", "3", "1 1 1", "3", "3"},         {"3", "1 1 1", "1 1 1", "3", "3"},
    {"2 2", "1 1 1 1", "2 2", "2 2", "2 2"}, {"3", "3", "1 2", "1 2", "3"},
    {"2 2", "1 3", "1 3", "1 3", "4"},       {"1 1 3", "1 4", "5", "5", "5"},
    {"6", "6", "2 4", "1 1 1 3", "1 1 4"},
};

TEST_F(UnitMapsTest, FactorsFModuloQ) {
    for (size_t fi = 0; fi < FIELD_COUNT; ++fi)
        for (size_t pi = 0; pi < PRIME_COUNT; ++pi) {
            SCOPED_TRACE(std::string(FIELDS[fi].name) + " modulo " + PRIMES[pi]);
            Maps m(FIELDS[fi], PRIMES[pi]);
            ASSERT_TRUE(m.ok);
            std::string degrees;
            for (unsigned i = 0; i < m.maps.factors; ++i)
                degrees += (i ? " " : "") + std::to_string(m.maps.factor_degree[i]);
            EXPECT_EQ(degrees, FACTOR_DEGREES[fi][pi]);
            EXPECT_EQ(m.maps.count, FIELDS[fi].units);
        }
}

// Lambda(a b) = Lambda(a) + Lambda(b) and Lambda(a^3) = 3 Lambda(a), with the products computed
// exactly in Z[theta]: f[degree]^e a b reduced modulo f has the maps of a b plus e times those
// of f[degree]. Also the product of two pairs against the pairs' maps.
TEST_F(UnitMapsTest, ProductsAndPowersAreSums) {
    const std::vector<std::string> A = {"3", "-1", "4", "1", "-5", "9"};
    const std::vector<std::string> B = {"123456789012345678901", "-2", "0", "7", "1", "-1"};
    for (size_t fi = 0; fi < FIELD_COUNT; ++fi)
        for (size_t pi = 0; pi < PRIME_COUNT; ++pi) {
            SCOPED_TRACE(std::string(FIELDS[fi].name) + " modulo " + PRIMES[pi]);
            Maps m(FIELDS[fi], PRIMES[pi]);
            ASSERT_TRUE(m.ok);
            const unsigned n = m.maps.degree, count = m.maps.count;
            const IcPolynomial &poly = m.polynomial.poly;
            Element a, b, ab, a2, a3;
            set_element(a, std::vector<std::string>(A.begin(), A.begin() + n));
            set_element(b, std::vector<std::string>(B.begin(), B.begin() + n));
            Values la, lb, lab, la3, lead, expected;
            unit_maps_element(la.v, m.maps, a.c);
            unit_maps_element(lb.v, m.maps, b.c);
            unit_maps_integer(lead.v, m.maps, poly.f[n]);
            ASSERT_NE(la.text(count), zeros(count)) << "a is not prime to q";
            ASSERT_NE(lb.text(count), zeros(count)) << "b is not prime to q";

            multiply(ab, a, b, n);
            const long e = pseudo_reduce(ab, poly);
            unit_maps_element(lab.v, m.maps, ab.c);
            combine(expected, m.maps, {{1, &la}, {1, &lb}, {e, &lead}});
            EXPECT_EQ(lab.text(count), expected.text(count)) << "a b";

            multiply(a2, a, a, n);
            long e3 = pseudo_reduce(a2, poly);
            multiply(a3, a2, a, n);
            e3 += pseudo_reduce(a3, poly);
            unit_maps_element(la3.v, m.maps, a3.c);
            combine(expected, m.maps, {{3, &la}, {e3, &lead}});
            EXPECT_EQ(la3.text(count), expected.text(count)) << "a^3";

            // (-7 - 3 theta)(1000003 - 999 theta) = -7000021 - 2993016 theta
            // + 2997 theta^2.
            Values l1, l2, l12;
            unit_maps_pair(l1.v, m.maps, -7, 3);
            unit_maps_pair(l2.v, m.maps, 1000003, 999);
            Element p12;
            set_element(p12, {"-7000021", "-2993016", "2997"});
            unit_maps_element(l12.v, m.maps, p12.c);
            combine(expected, m.maps, {{1, &l1}, {1, &l2}});
            EXPECT_EQ(l12.text(count), expected.text(count)) << "a product of pairs";
        }
}

// Units of the fields: roots of unity have zero maps; units known independent (their real
// logarithms' regulator is nonzero) have maps of full rank.
TEST_F(UnitMapsTest, UnitsOfKnownFields) {
    struct Case {
        size_t field;
        std::vector<std::vector<std::string>> units;
        bool torsion;
    };
    const Case cases[] = {
        {0, {{"-1"}}, true},
        {3, {{"-1"}}, true},
        {2, {{"0", "1"}}, true},             // theta, an eighth root of unity
        {2, {{"0", "0", "0", "-1"}}, true},  // -theta^3 likewise
        {0, {{"-1", "1"}}, false},           // theta - 1, of norm 1
        {2, {{"1", "1", "0", "-1"}}, false}, // 1 + sqrt 2 = 1 + theta - theta^3
        {1, {{"0", "1"}, {"-1", "1"}}, false},
        {4, {{"0", "1"}, {"-1", "1"}}, false},
        {6, {{"0", "1"}, {"-1", "1"}, {"1", "1", "1"}}, false},
    };
    for (const Case &c : cases)
        for (size_t pi = 0; pi < PRIME_COUNT; ++pi) {
            const Field &field = FIELDS[c.field];
            SCOPED_TRACE(std::string(field.name) + " modulo " + PRIMES[pi]);
            Maps m(field, PRIMES[pi]);
            ASSERT_TRUE(m.ok);
            const unsigned count = m.maps.count;
            std::vector<Values> values(c.units.size());
            std::vector<const Values *> rows;
            for (size_t u = 0; u < c.units.size(); ++u) {
                Element x;
                set_element(x, c.units[u]);
                unit_maps_element(values[u].v, m.maps, x.c);
                rows.push_back(&values[u]);
            }
            if (c.torsion)
                EXPECT_EQ(values[0].text(count), zeros(count));
            else
                EXPECT_EQ(rank_mod_q(rows, count, m.q), count);
        }
}

TEST_F(UnitMapsTest, PairsMatchElements) {
    const int64_t pairs[][2] = {
        {0, 1},
        {-5, 3},
        {9007199254740993, -3},
        {-4611686018427387904, 4611686018427387903},
        {INT64_MIN, INT64_MAX},
    };
    for (size_t fi = 0; fi < FIELD_COUNT; ++fi)
        for (size_t pi = 0; pi < PRIME_COUNT; ++pi) {
            SCOPED_TRACE(std::string(FIELDS[fi].name) + " modulo " + PRIMES[pi]);
            Maps m(FIELDS[fi], PRIMES[pi]);
            ASSERT_TRUE(m.ok);
            for (const auto &pair : pairs) {
                SCOPED_TRACE(std::to_string(pair[0]) + " - " + std::to_string(pair[1]) + " theta");
                Values by_pair, by_element;
                unit_maps_pair(by_pair.v, m.maps, pair[0], pair[1]);
                Element x;
                set_element(x, {std::to_string(pair[0]), std::to_string(pair[1])});
                mpz_neg(x.c[1], x.c[1]);
                unit_maps_element(by_element.v, m.maps, x.c);
                EXPECT_EQ(by_pair.text(m.maps.count), by_element.text(m.maps.count));
            }
        }
}

TEST_F(UnitMapsTest, IntegersMatchConstants) {
    const char *const integers[] = {
        "1", "2", "-7", "1000000007", "-123456789012345678901234567890123456789012345678901",
    };
    for (size_t fi = 0; fi < FIELD_COUNT; ++fi)
        for (size_t pi = 0; pi < PRIME_COUNT; ++pi) {
            SCOPED_TRACE(std::string(FIELDS[fi].name) + " modulo " + PRIMES[pi]);
            Maps m(FIELDS[fi], PRIMES[pi]);
            ASSERT_TRUE(m.ok);
            for (const char *integer : integers) {
                SCOPED_TRACE(integer);
                Values by_integer, by_element;
                Element x;
                set_element(x, {integer});
                unit_maps_integer(by_integer.v, m.maps, x.c[0]);
                unit_maps_element(by_element.v, m.maps, x.c);
                EXPECT_EQ(by_integer.text(m.maps.count), by_element.text(m.maps.count));
            }
        }
}

// Elements with a prime ideal above q among their factors get zero maps, whatever the values
// held before.
TEST_F(UnitMapsTest, ElementsNotPrimeToQHaveZeroMaps) {
    // x^3 - 3x + 1 splits modulo 1009, x^3 - 2 is irreducible there.
    for (size_t fi : {size_t{1}, size_t{0}}) {
        SCOPED_TRACE(FIELDS[fi].name);
        Maps m(FIELDS[fi], "1009");
        ASSERT_TRUE(m.ok);
        const unsigned count = m.maps.count;
        Values values;
        auto refill = [&] {
            for (unsigned j = 0; j < count; ++j)
                mpz_set_ui(values.v[j], 5);
        };
        refill();
        Element x;
        set_element(x, {"5045"}); // 5 q
        unit_maps_integer(values.v, m.maps, x.c[0]);
        EXPECT_EQ(values.text(count), zeros(count)) << "5 q as an integer";
        refill();
        unit_maps_element(values.v, m.maps, x.c);
        EXPECT_EQ(values.text(count), zeros(count)) << "5 q as an element";
        refill();
        set_element(x, {"1009", "-2018", "3027"});
        unit_maps_element(values.v, m.maps, x.c);
        EXPECT_EQ(values.text(count), zeros(count)) << "q (1 - 2 theta + 3 theta^2)";
        if (fi == 1) {
            // A root c of f modulo q: q divides N(c - theta) = f(c).
            int64_t root = 0;
            while ((root * root * root - 3 * root + 1) % 1009 != 0)
                ++root;
            refill();
            unit_maps_pair(values.v, m.maps, root, 1);
            EXPECT_EQ(values.text(count), zeros(count)) << root << " - theta";
            refill();
            unit_maps_pair(values.v, m.maps, root + 1009 * 7, 1);
            EXPECT_EQ(values.text(count), zeros(count)) << root << " + 7 q - theta";
        }
    }
}

TEST_F(UnitMapsTest, RefusesPrimesAndRanks) {
    const struct {
        Field field;
        const char *q;
        const char *why;
    } cases[] = {
        {{"x^3 - 2", {-2, 0, 0, 1}, "-108", 1}, "3", "q divides the discriminant"},
        {{"x^3 - 3x + 1", {1, -3, 0, 1}, "81", 2}, "3", "q divides the discriminant"},
        {{"3x^3 + x + 7", {7, 1, 0, 3}, "-11919", 1}, "137", "a double root modulo q"},
        {{"3x^3 + x^2 + 1", {1, 0, 1, 3}, "-247", 1}, "3", "q divides the leading coefficient"},
        {{"x^4 + 1", {1, 0, 0, 0, 1}, "256", 1}, "2", "q is 2"},
        {{"x^3 - 2", {-2, 0, 0, 1}, "-108", 3}, "101", "as many units as the degree"},
        {{"x^3 - 2", {-2, 0, 0, 1}, "-108", 1},
         "68647976601306097149819007990813932172694353001433054093944634591855431833976560521225596"
         "40661454554977296311391480858037121987999716643812574028291115057151",
         "q = 2^521 - 1, longer than IC_MAX_BITS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.field.name) + " modulo " + c.q + ": " + c.why);
        Maps m(c.field, c.q);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.maps.numbers, nullptr);
    }
    // The same leading coefficient modulo a prime that divides neither is taken.
    Maps taken({"3x^3 + x^2 + 1", {1, 0, 1, 3}, "-247", 1}, "101");
    EXPECT_TRUE(taken.ok);
}

// One setup read by several threads at once (where the build has threads) gives what one thread
// gives.
struct ThreadRun {
    const UnitMaps *maps;
    std::vector<std::string> results[4];
};

void maps_of_pairs(void *context, unsigned index) {
    ThreadRun &run = *static_cast<ThreadRun *>(context);
    Values v;
    for (int i = 0; i < 12; ++i) {
        unit_maps_pair(v.v, *run.maps, 1000 * static_cast<int64_t>(index) + 2 * i + 1, 3 * i + 7);
        for (const std::string &s : v.text(run.maps->count))
            run.results[index].push_back(s);
    }
}

TEST_F(UnitMapsTest, ThreadsShareOneSetup) {
    Maps m(FIELDS[4], PRIMES[3]);
    ASSERT_TRUE(m.ok);
    ThreadRun alone{&m.maps, {}}, together{&m.maps, {}};
    for (unsigned t = 0; t < 4; ++t)
        maps_of_pairs(&alone, t);
    run_threads(4, maps_of_pairs, &together);
    for (unsigned t = 0; t < 4; ++t)
        EXPECT_EQ(together.results[t], alone.results[t]) << "thread " << t;
}

TEST_F(UnitMapsTest, SetupReportsMemoryFailures) {
    Polynomial polynomial(FIELDS[6]);
    mpz_t q;
    mpz_init_set_str(q, PRIMES[3], 10);
    expect_every_allocation_failure_reported([&] {
        UnitMaps maps = UnitMaps{};
        const bool ok = unit_maps_setup(maps, polynomial.poly, q);
        unit_maps_clear(maps);
        return ok;
    });
    mpz_clear(q);
}

} // namespace
