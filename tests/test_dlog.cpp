// Tests of the discrete logarithm: keys of the program from their public numbers alone, the split
// by the factors of alpha's order, and each method on its own.
#include "engine/keygen.h"
#include "lab/dlog.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// The logarithms of 48 bits and more take seconds without optimisation and minutes under the
// sanitizers or valgrind; those builds leave them out (scripts/memcheck by their names).
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define VORPELK_LARGE_CASES 1
#endif

namespace {

class Dlog : public LeakCheckedTest {};

struct Numbers {
    mpz_t p, alpha, beta, a;
    Numbers(const char *p_text, const char *alpha_text, const char *beta_text) {
        mpz_init_set_str(p, p_text, 10);
        mpz_init_set_str(alpha, alpha_text, 10);
        mpz_init_set_str(beta, beta_text, 10);
        mpz_init(a);
    }
    ~Numbers() { mpz_clears(p, alpha, beta, a, nullptr); }
    Numbers(const Numbers &) = delete;
    Numbers &operator=(const Numbers &) = delete;
};

struct Solved {
    DlogCheck check;
    SearchStatus status;
    std::string a, order;
};

Solved solve(const mpz_t p, const mpz_t alpha, const mpz_t beta, unsigned threads = 2) {
    DlogPlan plan;
    dlog_plan_init(plan);
    Solved s = {dlog_plan(plan, p, alpha, beta, threads), SEARCH_NOTHING, "", ""};
    if (s.check == DLOG_READY) {
        mpz_t a;
        mpz_init(a);
        WorkControl control;
        s.status = dlog_run(a, plan, p, alpha, beta, control);
        s.a = digits_of(a);
        s.order = digits_of(plan.order);
        mpz_clear(a);
    }
    dlog_plan_clear(plan);
    return s;
}

void expect_key_solved(unsigned bits, uint32_t second, unsigned threads = 2) {
    SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
    mpz_t p, alpha, beta, dec_p, a;
    mpz_inits(p, alpha, beta, dec_p, a, nullptr);
    generate_key_pair_at(p, alpha, beta, dec_p, a, bits, second, second);
    Solved s = solve(p, alpha, beta, threads);
    EXPECT_EQ(s.check, DLOG_READY);
    EXPECT_EQ(s.status, SEARCH_FOUND);
    EXPECT_EQ(s.a, digits_of(a));
    mpz_clears(p, alpha, beta, dec_p, a, nullptr);
}

TEST_F(Dlog, KeysOf20To44BitsFromManySeconds) {
    for (unsigned bits : {20u, 24u, 28u, 32u, 36u, 40u, 44u})
        for (uint32_t second : {1766369000u, 1766369001u, 2147483648u, 4294967295u, 7u})
            expect_key_solved(bits, second);
}

#ifdef VORPELK_LARGE_CASES
TEST_F(Dlog, LargeKeysOf48To56Bits) {
    for (uint32_t second : {1766369000u, 3000000000u, 2147483647u})
        expect_key_solved(48, second);
    for (uint32_t second : {1766369000u, 4294967295u})
        expect_key_solved(52, second);
    expect_key_solved(56, 1766369000u);
}
#endif

TEST_F(Dlog, TheAnswerDoesNotDependOnTheThreads) {
    for (unsigned threads : {1u, 3u, 8u})
        expect_key_solved(40, 1766369000u, threads);
}

TEST_F(Dlog, EveryMethodFindsTheSameLogarithm) {
    // The order-q subgroup of a 40-bit key and of a 98-bit prime with a 35-bit factor of p - 1;
    // the wide walk serves both.
    struct Case {
        const char *p, *l, *g, *x;
    };
    const Case cases[] = {
        {"957239244959", "478619622479", "4", "123456789012"},
        {"288347299641104814713288857711", "34359738421", "106169289736935008693670997152",
         "31415926535"},
    };
    for (const Case &c : cases) {
        mpz_t p, l, g, x, h, found;
        mpz_init_set_str(p, c.p, 10);
        mpz_init_set_str(l, c.l, 10);
        mpz_init_set_str(g, c.g, 10);
        mpz_init_set_str(x, c.x, 10);
        mpz_inits(h, found, nullptr);
        mpz_powm(h, g, x, p);
        const bool narrow = mpz_sizeinbase(p, 2) <= 64;
        for (DlogMethod method : {DLOG_BSGS, DLOG_RHO_64, DLOG_RHO_WIDE}) {
            if (method == DLOG_RHO_64 && !narrow)
                continue;
            WorkControl control;
            mpz_set_ui(found, 0);
            EXPECT_EQ(dlog_prime_order(found, method, p, l, g, h, 2, control), SEARCH_FOUND)
                << c.p << " method " << method;
            EXPECT_EQ(mpz_cmp(found, x), 0) << c.p << " method " << method;
        }
        mpz_clears(p, l, g, x, h, found, nullptr);
    }
}

TEST_F(Dlog, ManyLogarithmsInASmallSubgroupByRho) {
    // In a subgroup of about 2^17 elements walks meet within a few hundred steps; meetings that
    // give no answer (equal exponents of h) come up far more often than in large ones.
    mpz_t p, l, g, h, x;
    mpz_init_set_ui(p, 262643); // a safe prime: l = 131321 is prime
    mpz_init_set_ui(l, 131321);
    mpz_init_set_ui(g, 4);
    mpz_inits(h, x, nullptr);
    for (unsigned long e = 1; e < 131321; e += 997) {
        mpz_powm_ui(h, g, e, p);
        WorkControl control;
        ASSERT_EQ(dlog_prime_order(x, DLOG_RHO_64, p, l, g, h, 1, control), SEARCH_FOUND) << e;
        ASSERT_EQ(mpz_get_ui(x), e);
    }
    mpz_clears(p, l, g, h, x, nullptr);
}

TEST_F(Dlog, PrimesThatAreNotSafeSplitIntoSmallParts) {
    // p - 1 = 2 * 3 * 166667, and a 98-bit p whose p - 1 has no factor above 35 bits.
    Numbers small("1000003", "2", "1");
    mpz_set_ui(small.a, 12345);
    mpz_powm(small.beta, small.alpha, small.a, small.p);
    Solved s = solve(small.p, small.alpha, small.beta);
    EXPECT_EQ(s.check, DLOG_READY);
    EXPECT_EQ(s.a, "12345");

    Numbers wide("288347299641104814713288857711", "7", "116468662599111590190098863727");
    s = solve(wide.p, wide.alpha, wide.beta);
    EXPECT_EQ(s.check, DLOG_READY);
    EXPECT_EQ(s.status, SEARCH_FOUND);
    EXPECT_EQ(s.a, "36670736274551804994545948170");
    EXPECT_EQ(s.order, "288347299641104814713288857710");
}

TEST_F(Dlog, AnAlphaThatIsNoGeneratorGivesTheLogarithmModuloItsOrder) {
    // p = 559319 = 2q + 1; 109142 generates the group, its square the subgroup of order q.
    Numbers key("559319", "109142", "1");
    struct Case {
        const char *alpha;
        unsigned long exponent;
        const char *a, *order;
    };
    const Case cases[] = {
        {"109142", 400000, "400000", "559318"},
        {"159421", 400000, "120341", "279659"}, // 109142^2 mod p: a is known modulo q only
        {"559318", 3, "1", "2"},                // p - 1
        {"1", 5, "0", "1"},
    };
    for (const Case &c : cases) {
        mpz_set_str(key.alpha, c.alpha, 10);
        mpz_powm_ui(key.beta, key.alpha, c.exponent, key.p);
        Solved s = solve(key.p, key.alpha, key.beta);
        EXPECT_EQ(s.check, DLOG_READY) << c.alpha;
        EXPECT_EQ(s.status, SEARCH_FOUND) << c.alpha;
        EXPECT_EQ(s.a, c.a) << c.alpha;
        EXPECT_EQ(s.order, c.order) << c.alpha;
    }
}

TEST_F(Dlog, UnusableNumbersAreNamed) {
    struct Case {
        const char *p, *alpha, *beta;
        DlogCheck expected;
    };
    const Case cases[] = {
        {"559317", "2", "3", DLOG_P_NOT_PRIME},
        {"2", "1", "1", DLOG_P_NOT_PRIME},
        {"0", "1", "1", DLOG_P_NOT_PRIME},
        {"231584178474632390847141970017375815706539969331281128078915168015826259279871", "3", "5",
         DLOG_P_TOO_LARGE}, // 2^257 - 1 would be too large even if it were prime
        {"559319", "0", "3", DLOG_ALPHA_OUT_OF_RANGE},
        {"559319", "559319", "3", DLOG_ALPHA_OUT_OF_RANGE},
        {"559319", "109142", "0", DLOG_BETA_OUT_OF_RANGE},
        {"559319", "109142", "559320", DLOG_BETA_OUT_OF_RANGE},
        {"559319", "159421", "109142", DLOG_NO_LOGARITHM}, // a generator is no power of a square
        {"559319", "1", "2", DLOG_NO_LOGARITHM},
    };
    for (const Case &c : cases) {
        Numbers n(c.p, c.alpha, c.beta);
        EXPECT_EQ(solve(n.p, n.alpha, n.beta).check, c.expected) << c.p << " " << c.alpha;
    }
}

// The plan of a key and its known a: a safe prime's of the program, or p and alpha given with
// beta = alpha^a.
struct PlannedKey {
    mpz_t p, alpha, beta, a;
    DlogPlan plan;
    DlogCheck check;
    PlannedKey(unsigned bits, uint32_t second, DlogChoice choice, unsigned threads = 2) {
        mpz_inits(p, alpha, beta, a, nullptr);
        mpz_t dec_p;
        mpz_init(dec_p);
        generate_key_pair_at(p, alpha, beta, dec_p, a, bits, second, second);
        mpz_clear(dec_p);
        dlog_plan_init(plan);
        check = dlog_plan(plan, p, alpha, beta, threads, choice);
    }
    PlannedKey(const char *p_text, const char *alpha_text, const char *a_text, DlogChoice choice) {
        mpz_init_set_str(p, p_text, 10);
        mpz_init_set_str(alpha, alpha_text, 10);
        mpz_init_set_str(a, a_text, 10);
        mpz_init(beta);
        mpz_powm(beta, alpha, a, p);
        dlog_plan_init(plan);
        check = dlog_plan(plan, p, alpha, beta, 2, choice);
    }
    ~PlannedKey() {
        dlog_plan_clear(plan);
        mpz_clears(p, alpha, beta, a, nullptr);
    }
    PlannedKey(const PlannedKey &) = delete;
    PlannedKey &operator=(const PlannedKey &) = delete;
};

// A part's modulus, prime^exponent.
void part_power(mpz_t power, const DlogPart &part) {
    mpz_pow_ui(power, part.prime, part.exponent);
}

TEST_F(Dlog, APlanThatLeavesOutAPartGivesNoWrongLogarithm) {
    // Without part k the parts give a modulo M = order / (its modulus), and dlog_run's answer
    // would be a mod M: right only where a < M. Everywhere else the final check must turn it
    // into SEARCH_NOTHING with a untouched.
    struct Case {
        unsigned bits;
        DlogChoice choice;
        const char *p, *alpha, *a; // when bits is 0
    };
    const Case cases[] = {
        {40, DLOG_CHOOSE_FASTEST, nullptr, nullptr, nullptr},
        {44, DLOG_CHOOSE_RHO, nullptr, nullptr, nullptr},
        {30, DLOG_CHOOSE_INDEX, nullptr, nullptr, nullptr},
        // p - 1 = 2 * 3 * 166667, and p - 1 = 2 * 3^2 * 5 * q with a 41-bit q
        {0, DLOG_CHOOSE_FASTEST, "1000003", "2", "12345"},
        {0, DLOG_CHOOSE_FASTEST, "1000003", "2", "987654"},
        {0, DLOG_CHOOSE_INDEX, "98956047619531", "2", "51234567890123"},
    };
    size_t refused = 0;
    for (const Case &c : cases) {
        const size_t parts = [&] {
            PlannedKey k = c.bits ? PlannedKey(c.bits, 1766369000u, c.choice)
                                  : PlannedKey(c.p, c.alpha, c.a, c.choice);
            return k.plan.part_count;
        }();
        for (size_t left_out = 0; left_out < parts; ++left_out) {
            PlannedKey k = c.bits ? PlannedKey(c.bits, 1766369000u, c.choice)
                                  : PlannedKey(c.p, c.alpha, c.a, c.choice);
            ASSERT_EQ(k.check, DLOG_READY);
            SCOPED_TRACE(testing::Message() << "p " << digits_of(k.p) << ", a " << digits_of(k.a)
                                            << ", part " << left_out << " left out");
            mpz_t m, power, found;
            mpz_inits(m, power, found, nullptr);
            part_power(power, k.plan.parts[left_out]);
            mpz_divexact(m, k.plan.order, power);
            for (size_t i = left_out; i + 1 < k.plan.part_count; ++i)
                std::swap(k.plan.parts[i], k.plan.parts[i + 1]);
            --k.plan.part_count;
            mpz_set(found, k.p); // no answer: every a is below the order
            WorkControl control;
            const SearchStatus status = dlog_run(found, k.plan, k.p, k.alpha, k.beta, control);
            if (mpz_cmp(k.a, m) < 0) {
                EXPECT_EQ(status, SEARCH_FOUND);
                EXPECT_EQ(digits_of(found), digits_of(k.a));
            } else {
                EXPECT_EQ(status, SEARCH_NOTHING);
                EXPECT_EQ(digits_of(found), digits_of(k.p)) << "a was changed";
                ++refused;
            }
            mpz_clears(m, power, found, nullptr);
        }
    }
    EXPECT_GE(refused, 6u) << "the cases where the part is missed";
}

TEST_F(Dlog, TheResiduesCombineOnlyIntoACheckedLogarithm) {
    // The parts' true residues (a mod each modulus, or that plus the modulus) give a; any one of
    // them wrong gives nothing, and a stays as it was.
    struct Case {
        unsigned bits;
        const char *p, *alpha, *a;
    };
    const Case cases[] = {
        {40, nullptr, nullptr, nullptr},
        {0, "1000003", "2", "987654"},
        {0, "98956047619531", "2", "51234567890123"},
    };
    for (const Case &c : cases) {
        PlannedKey k = c.bits ? PlannedKey(c.bits, 1766369000u, DLOG_CHOOSE_FASTEST)
                              : PlannedKey(c.p, c.alpha, c.a, DLOG_CHOOSE_FASTEST);
        ASSERT_EQ(k.check, DLOG_READY);
        SCOPED_TRACE(digits_of(k.p));
        const size_t n = k.plan.part_count;
        mpz_t residues[MAX_DLOG_FACTORS];
        mpz_t power, found;
        mpz_inits(power, found, nullptr);
        for (size_t i = 0; i < n; ++i) {
            mpz_init(residues[i]);
            part_power(power, k.plan.parts[i]);
            mpz_mod(residues[i], k.a, power);
        }
        mpz_set_ui(found, 0);
        EXPECT_TRUE(dlog_combine(found, k.plan, residues, k.p, k.alpha, k.beta));
        EXPECT_EQ(digits_of(found), digits_of(k.a));
        for (size_t i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "part " << i);
            part_power(power, k.plan.parts[i]);
            mpz_add(residues[i], residues[i], power);
            mpz_set_ui(found, 0);
            EXPECT_TRUE(dlog_combine(found, k.plan, residues, k.p, k.alpha, k.beta));
            EXPECT_EQ(digits_of(found), digits_of(k.a));
            mpz_add_ui(residues[i], residues[i], 1);
            mpz_set(found, k.p);
            EXPECT_FALSE(dlog_combine(found, k.plan, residues, k.p, k.alpha, k.beta));
            EXPECT_EQ(digits_of(found), digits_of(k.p)) << "a was changed";
            mpz_sub(residues[i], residues[i], power);
            mpz_sub_ui(residues[i], residues[i], 1);
        }
        for (size_t i = 0; i < n; ++i)
            mpz_clear(residues[i]);
        mpz_clears(power, found, nullptr);
    }
}

TEST_F(Dlog, IndexCalculusTakesAtMostItsModuliAndTheOtherPartsStayGeneric) {
    // p - 1 = 2 * nine primes of 17 bits: one more part than index calculus solves in one run.
    // Each part index calculus takes must be among its moduli; the ninth goes to a generic
    // method.
    PlannedKey k("53229468917545601832935264877433921045053107", "2", "31415926535897932384626",
                 DLOG_CHOOSE_INDEX);
    ASSERT_EQ(k.check, DLOG_READY);
    ASSERT_EQ(k.plan.part_count, 10u);
    EXPECT_EQ(k.plan.index_parts, IC_MAX_MODULI);
    size_t index = 0;
    for (size_t i = 0; i < k.plan.part_count; ++i) {
        const DlogPart &part = k.plan.parts[i];
        if (part.method != DLOG_INDEX)
            continue;
        ++index;
        bool among = false;
        for (size_t m = 0; m < k.plan.index_parts; ++m)
            among = among || mpz_cmp(k.plan.index_moduli[m], part.prime) == 0;
        EXPECT_TRUE(among) << digits_of(part.prime);
    }
    EXPECT_EQ(index, IC_MAX_MODULI);
    EXPECT_NE(k.plan.parts[9].method, DLOG_INDEX);
}

TEST_F(Dlog, APartThatIndexCalculusDidNotSolveGivesNothing) {
    // A plan whose index calculus part is not among the moduli its run solves: no residue for
    // it, so no a, and a untouched.
    PlannedKey k(30, 1766369000u, DLOG_CHOOSE_INDEX);
    ASSERT_EQ(k.check, DLOG_READY);
    ASSERT_EQ(k.plan.parts[1].method, DLOG_INDEX);
    mpz_nextprime(k.plan.index_moduli[0], k.plan.index_moduli[0]);
    mpz_t found;
    mpz_init_set(found, k.p);
    WorkControl control;
    const SearchStatus status = dlog_run(found, k.plan, k.p, k.alpha, k.beta, control);
    EXPECT_NE(status, SEARCH_FOUND);
    EXPECT_EQ(digits_of(found), digits_of(k.p)) << "a was changed";
    mpz_clear(found);
}

TEST_F(Dlog, ThePlansTimesShrinkWithTheThreads) {
    // At one thread index calculus's sieve takes its rows times the seconds of a row, and rho
    // its steps at the rate of one thread; on more each is that divided by the threads' speed-up,
    // which lies between 1 and their number and never falls as they grow. What the work is (the
    // rows or special-q, the steps) does not depend on the threads. From 180 bits the plan weighs
    // both forms of index calculus, and which is faster may itself depend on the threads: there
    // the number field sieve is forced.
    const struct {
        unsigned bits;
        DlogChoice choice;
    } cases[] = {{64, DLOG_CHOOSE_INDEX}, {100, DLOG_CHOOSE_INDEX}, {200, DLOG_CHOOSE_NFS}};
    for (const auto &c : cases) {
        const unsigned bits = c.bits;
        double rows = 0, steps = 0, sieve_share = 0, rho_share = 0;
        for (unsigned threads : {1u, 4u, 15u}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << threads << " threads");
            PlannedKey k(bits, 1766369000u, c.choice, threads);
            ASSERT_EQ(k.check, DLOG_READY);
            ASSERT_TRUE(k.plan.index_planned);
            const IcEstimate &e = k.plan.index_estimate;
            EXPECT_EQ(e.threads, threads);
            // The sieve's work: rows for the quadratic method, special-q for the number field
            // sieve.
            const double work = e.params.degree > 2 ? e.special_qs : e.rows_wanted;
            ASSERT_GT(work * e.seconds_per_row, 0);
            const double sieve = e.sieve_seconds / (work * e.seconds_per_row);
            EXPECT_NEAR(e.seconds,
                        e.sieve_seconds + e.filter_seconds + e.solve_seconds + e.descent_seconds,
                        1e-9 * e.seconds);
            EXPECT_GE(k.plan.seconds, e.seconds);

            dlog_plan_clear(k.plan);
            dlog_plan_init(k.plan);
            ASSERT_EQ(dlog_plan(k.plan, k.p, k.alpha, k.beta, threads, DLOG_CHOOSE_RHO),
                      DLOG_READY);
            const DlogPart &part = k.plan.parts[1];
            ASSERT_GT(part.steps, 0);
            const double rho = part.rho_seconds * k.plan.rho_rate / part.steps;
            if (threads == 1) {
                rows = work;
                steps = part.steps;
                EXPECT_NEAR(sieve, 1, 1e-12);
                EXPECT_NEAR(rho, 1, 1e-12);
            } else {
                EXPECT_EQ(work, rows);
                EXPECT_EQ(part.steps, steps);
                EXPECT_LE(sieve, sieve_share) << "the sieve's time grew with the threads";
                EXPECT_LE(rho, rho_share) << "rho's time grew with the threads";
                EXPECT_GE(sieve * threads, 1 - 1e-12) << "faster than one thread each";
                EXPECT_GE(rho * threads, 1 - 1e-12) << "faster than one thread each";
            }
            sieve_share = sieve;
            rho_share = rho;
        }
    }
}

TEST_F(Dlog, ThePlanOfASafePrimeHasTwoPartsAndTheStopFlagEndsTheWalk) {
    mpz_t p, alpha, beta, dec_p, a;
    mpz_inits(p, alpha, beta, dec_p, a, nullptr);
    generate_key_pair_at(p, alpha, beta, dec_p, a, 56, 1766369000u, 1766369000u);
    DlogPlan plan;
    dlog_plan_init(plan);
    ASSERT_EQ(dlog_plan(plan, p, alpha, beta, 2, DLOG_CHOOSE_RHO), DLOG_READY);
    EXPECT_TRUE(plan.safe_prime);
    ASSERT_EQ(plan.part_count, 2u);
    EXPECT_EQ(mpz_cmp_ui(plan.parts[0].prime, 2), 0);
    mpz_sub_ui(dec_p, p, 1);
    mpz_tdiv_q_2exp(dec_p, dec_p, 1);
    EXPECT_EQ(mpz_cmp(plan.parts[1].prime, dec_p), 0);
    EXPECT_EQ(plan.parts[1].method, DLOG_RHO_64);
    EXPECT_GT(plan.rho_rate, 0);
    EXPECT_GT(plan.seconds, 0);
    WorkControl control;
    control.stop = true;
    EXPECT_EQ(dlog_run(a, plan, p, alpha, beta, control), SEARCH_STOPPED);
    dlog_plan_clear(plan);
    mpz_clears(p, alpha, beta, dec_p, a, nullptr);
}

TEST_F(Dlog, ThePlanTakesTheFastestMethodOrTheOneForced) {
    struct Case {
        unsigned bits;
        DlogChoice choice;
        DlogCheck check;
        DlogMethod method; // of the part of order q
    };
    const Case cases[] = {
        // Where a few thousand steps do, the generic methods beat the sieve's setup; from
        // about 60 bits on index calculus wins, and far beyond 100 bits rho takes years.
        {30, DLOG_CHOOSE_FASTEST, DLOG_READY, DLOG_BSGS},
        {100, DLOG_CHOOSE_FASTEST, DLOG_READY, DLOG_INDEX},
        {30, DLOG_CHOOSE_INDEX, DLOG_READY, DLOG_INDEX},
        {100, DLOG_CHOOSE_RHO, DLOG_READY, DLOG_RHO_WIDE},
        {40, DLOG_CHOOSE_BSGS, DLOG_READY, DLOG_BSGS},
        {128, DLOG_CHOOSE_BSGS, DLOG_BSGS_TOO_LARGE, DLOG_BSGS},
        {40, DLOG_CHOOSE_NFS, DLOG_NFS_TOO_SMALL, DLOG_INDEX},
        {100, DLOG_CHOOSE_NFS, DLOG_READY, DLOG_INDEX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, choice " << c.choice);
        mpz_t p, alpha, beta, dec_p, a;
        mpz_inits(p, alpha, beta, dec_p, a, nullptr);
        generate_key_pair_at(p, alpha, beta, dec_p, a, c.bits, 1766369000u, 1766369000u);
        DlogPlan plan;
        dlog_plan_init(plan);
        ASSERT_EQ(dlog_plan(plan, p, alpha, beta, 2, c.choice), c.check);
        if (c.check == DLOG_READY) {
            ASSERT_EQ(plan.part_count, 2u);
            DlogMethod m = plan.parts[1].method;
            if (c.choice == DLOG_CHOOSE_FASTEST && c.bits == 30)
                EXPECT_NE(m, DLOG_INDEX);
            else
                EXPECT_EQ(m, c.method);
            EXPECT_GT(plan.seconds, 0);
            if (m == DLOG_INDEX) {
                EXPECT_TRUE(plan.index_planned);
                const IcEstimate &e = plan.index_estimate;
                EXPECT_EQ(e.params.degree > 2, c.choice == DLOG_CHOOSE_NFS);
                EXPECT_GT(e.params.degree > 2 ? e.special_qs : e.rows_wanted, 0);
                EXPECT_GT(plan.index_estimate.relations_per_row, 0);
            }
        }
        dlog_plan_clear(plan);
        mpz_clears(p, alpha, beta, dec_p, a, nullptr);
    }
    // 262643 = 2 * 131321 + 1 is a safe prime of 18 bits: below what index calculus takes.
    Numbers small("262643", "2", "3");
    DlogPlan plan;
    dlog_plan_init(plan);
    EXPECT_EQ(dlog_plan(plan, small.p, small.alpha, small.beta, 2, DLOG_CHOOSE_INDEX),
              DLOG_INDEX_UNAVAILABLE);
    dlog_plan_clear(plan);
}

} // namespace
