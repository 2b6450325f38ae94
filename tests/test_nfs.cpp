// Tests of the number field sieve as a whole: logarithms of keys where the method is forced, the
// same run on any thread count, and every kept relation consistent with the logarithms and the
// unit maps' logarithms that the solve gave.
#include "engine/keygen.h"
#include "lab/index_calculus.h"
#include "lab/unit_maps.h"
#include "tests/support/gmp_counter.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
#define VORPELK_LARGE_CASES 1
#endif

namespace {

class Nfs : public LeakCheckedTest {};

// A key of the program, made at a second, with q = (p - 1) / 2.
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

// Runs the number field sieve of the degree on the key; true when it gave a mod q.
bool solve(IcRun &run, const Key &k, unsigned degree, unsigned threads) {
    IcEstimate e;
    if (!ic_estimate(e, k.p, &k.q, 1, threads, degree))
        return false;
    EXPECT_EQ(e.params.degree, degree);
    WorkControl control;
    if (ic_solve(run, k.p, k.alpha, k.beta, &k.q, 1, &e, threads, control) != SEARCH_FOUND)
        return false;
    mpz_t a_mod_q;
    mpz_init(a_mod_q);
    mpz_mod(a_mod_q, k.a, k.q);
    const bool right = mpz_cmp(run.result[0], a_mod_q) == 0;
    mpz_clear(a_mod_q);
    return right;
}

struct Forced {
    unsigned bits, degree;
    uint32_t second;
};

void expect_forced_keys_solved(const Forced *cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Forced &c = cases[i];
        SCOPED_TRACE(testing::Message() << c.bits << " bits, degree " << c.degree);
        Key k(c.bits, c.second);
        IcRun run;
        ic_run_init(run);
        EXPECT_TRUE(solve(run, k, c.degree, 2));
        EXPECT_EQ(run.poly.degree, c.degree);
        EXPECT_GE(run.poly.units, 1u);
        ic_run_clear(run);
    }
}

TEST_F(Nfs, KeysWhereTheMethodIsForced) {
    const Forced cases[] = {{64, 3, 1766369000u}};
    expect_forced_keys_solved(cases, 1);
}

#ifdef VORPELK_LARGE_CASES
TEST_F(Nfs, LargeKeysWhereTheMethodIsForced) {
    const Forced cases[] = {{64, 4, 7u}, {80, 3, 3000000000u}, {100, 3, 1766369000u}};
    expect_forced_keys_solved(cases, 3);
}
#endif

TEST_F(Nfs, TheThreadsChangeNothingInTheRun) {
    Key k(64, 1766369001u);
    std::vector<std::string> seen;
    for (unsigned threads : {1u, 4u}) {
        IcRun run;
        ic_run_init(run);
        EXPECT_TRUE(solve(run, k, 3, threads)) << threads;
        seen.push_back(std::to_string(run.store.count) + " " +
                       std::to_string(run.filtered.merged.cols) + " " +
                       digits_of(run.unit_log[0][0]) + " " + digits_of(run.log_beta[0]));
        ic_run_clear(run);
    }
    EXPECT_EQ(seen[0], seen[1]);
}

// Every sieve relation whose columns are all known reads
//   sum e_l log l - sum e_P vlog P + vlog J - sum_j Lambda_j chi_j = 1 (mod q)
// with the logarithms the run found; without the maps' part most would not.
TEST_F(Nfs, EveryRelationAgreesWithTheLogarithmsAndTheMapsLogarithms) {
    Key k(64, 1766369002u);
    IcRun run;
    ic_run_init(run);
    ASSERT_TRUE(solve(run, k, 3, 2));
    const IcSystem &sys = run.system;
    const unsigned u = run.poly.units;
    ASSERT_EQ(run.row_maps_count, (sys.sieve_rows + sys.free_rows) * u);
    const IcLogs &logs = run.logs[0];
    size_t checked = 0, agree = 0, agree_without_maps = 0;
    mpz_t sum, t;
    mpz_inits(sum, t, nullptr);
    for (size_t r = 0; r < sys.sieve_rows + sys.free_rows; ++r) {
        bool all = true;
        mpz_set_ui(sum, 0);
        for (size_t e = sys.row_start[r]; e < sys.row_start[r + 1] && all; ++e) {
            all = run.known[sys.col[e]] != 0;
            mpz_mul_si(t, logs.value[sys.col[e]], sys.coef[e]);
            mpz_add(sum, sum, t);
        }
        if (!all)
            continue;
        ++checked;
        mpz_set_si(t, sys.rhs[r]);
        mpz_sub(t, sum, t);
        mpz_mod(t, t, logs.q);
        agree_without_maps += mpz_sgn(t) == 0;
        for (unsigned j = 0; j < u; ++j)
            mpz_submul(sum, run.row_maps[0][r * u + j], run.unit_log[0][j]);
        mpz_set_si(t, sys.rhs[r]);
        mpz_sub(sum, sum, t);
        mpz_mod(sum, sum, logs.q);
        agree += mpz_sgn(sum) == 0;
    }
    mpz_clears(sum, t, nullptr);
    EXPECT_GT(checked, sys.columns.count / 2);
    EXPECT_EQ(agree, checked);
    EXPECT_LT(agree_without_maps, checked / 10 + 1);
    ic_run_clear(run);
}

TEST_F(Nfs, TheStopFlagEndsEveryPhase) {
    Key k(64, 1766369000u);
    IcEstimate e;
    ASSERT_TRUE(ic_estimate(e, k.p, &k.q, 1, 2, 3));
    for (IcPhase phase :
         {IC_PHASE_SETUP, IC_PHASE_SIEVE, IC_PHASE_FILTER, IC_PHASE_SOLVE, IC_PHASE_DESCENT}) {
        IcRun run;
        ic_run_init(run);
        WorkControl control;
        control.stop_in_phase = phase;
        EXPECT_EQ(ic_solve(run, k.p, k.alpha, k.beta, &k.q, 1, &e, 2, control), SEARCH_STOPPED)
            << phase;
        EXPECT_EQ(control.phase.load(), phase);
        ic_run_clear(run);
    }
}

TEST_F(Nfs, MemoryFailuresAreReportedOrSurvived) {
    // A whole run makes thousands of requests (every special-q's lattice among them): a spread of
    // about twenty of them fails in turn, the maps', the dense columns' and the descents' own
    // among the last. The run reports each, or goes round it, leaves nothing behind and never
    // gives a wrong logarithm modulo q.
    Key k(64, 1766369000u);
    IcEstimate e;
    ASSERT_TRUE(ic_estimate(e, k.p, &k.q, 1, 1, 3));
    mpz_t expected;
    mpz_init(expected);
    mpz_mod(expected, k.a, k.q);
    IcRun first;
    ic_run_init(first);
    WorkControl control;
    const unsigned long before = memory_request_count();
    ASSERT_EQ(ic_solve(first, k.p, k.alpha, k.beta, &k.q, 1, &e, 1, control), SEARCH_FOUND);
    ic_run_clear(first);
    const unsigned long requests = memory_request_count() - before;
#if defined(VORPELK_LARGE_CASES) && !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    const unsigned long stride = requests / 12 + 1, tail = 8;
#else
    // Under the sanitizers, Wine or Node.js a run takes seconds: a few of each.
    const unsigned long stride = requests / 3 + 1, tail = 3;
#endif
    std::vector<unsigned long> failing;
    for (unsigned long n = 1; n <= requests; n += stride)
        failing.push_back(n);
    for (unsigned long n = requests > tail ? requests - tail : 1; n <= requests; ++n)
        failing.push_back(n);
    for (unsigned long n : failing) {
        const long gmp_blocks = gmp_live_blocks(), buffers = memory_live_blocks();
        IcRun run;
        ic_run_init(run);
        WorkControl c;
        memory_fail_at(n);
        SearchStatus s = ic_solve(run, k.p, k.alpha, k.beta, &k.q, 1, &e, 1, c);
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

} // namespace
