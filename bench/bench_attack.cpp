// Benchmarks of the teaching lab's attacks: seconds scanned per second by the key and ciphertext
// searches, rho and baby-step giant-step rates, whole discrete logarithms, on one thread and on
// all of them; and the factoring of index calculus' cofactors and its sparse solve.
#include "bench/bench.h"
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/keygen.h"
#include "engine/random_source.h"
#include "lab/dlog.h"
#include "lab/recover.h"
#include "lab/smooth.h"
#include "lab/sparse_solve.h"
#include "lab/splitmix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t KEY_SECOND = 1766369000u;

struct Key {
    mpz_t p, alpha, beta, dec_p, a;
    Key(unsigned bits, uint32_t second) {
        mpz_inits(p, alpha, beta, dec_p, a, nullptr);
        generate_key_pair_at(p, alpha, beta, dec_p, a, bits, second, second);
    }
    ~Key() { mpz_clears(p, alpha, beta, dec_p, a, nullptr); }
};

// The best of `runs` timings of f, in seconds: on a shared machine other work only adds time.
template <class F> double fastest(int runs, F f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        double start = steady_seconds();
        f();
        best = std::min(best, steady_seconds() - start);
    }
    return best;
}

// The share of the program's keys whose a lies within 10^6 below p: after the second reseed the
// stream starts over, so a is often the kept prime search's own start, and p - a the distance the
// search walked. 400 seconds a size from 1700000000 on, `step` apart: 1 for consecutive seconds,
// 1000003 to spread them over the seed's range; a fixed set, so that every run counts the same
// keys.
void a_below_p(benchmark::State &state, unsigned bits, uint32_t step) {
    constexpr int SECONDS = 400;
    std::vector<double> close;
    mpz_t d;
    mpz_init(d);
    for (auto _ : state) {
        close.clear();
        for (int i = 0; i < SECONDS; ++i) {
            Key key(bits, 1700000000u + step * static_cast<uint32_t>(i));
            mpz_sub(d, key.p, key.a);
            if (mpz_cmp_ui(d, 1000000) < 0)
                close.push_back(mpz_get_d(d));
        }
    }
    mpz_clear(d);
    std::sort(close.begin(), close.end());
    state.counters["keys"] = SECONDS;
    state.counters["a_within_1e6_below_p"] = static_cast<double>(close.size());
    state.counters["share"] = static_cast<double>(close.size()) / SECONDS;
    const size_t n = close.size();
    state.counters["median_p_minus_a"] = n == 0  ? 0
                                         : n % 2 ? close[n / 2]
                                                 : (close[n / 2 - 1] + close[n / 2]) / 2;
    state.counters["largest_p_minus_a"] = close.empty() ? 0 : close.back();
}

// A window of seconds that holds no second of the key: every candidate of every second is
// looked at, which is what a key from outside the window costs.
void recover_key(benchmark::State &state, unsigned bits, unsigned threads) {
    Key key(bits, KEY_SECOND);
    KeySearchPlan plan;
    const uint32_t seconds = threads == 1 ? (1u << 21) : (1u << 24);
    key_search_plan(plan, key.p, {KEY_SECOND + 100, KEY_SECOND + 100 + seconds - 1});
    mpz_t a;
    mpz_init(a);
    double took = 0;
    for (auto _ : state) {
        took = fastest(3, [&] {
            KeySearchResult result;
            WorkControl control;
            key_search_run(result, a, plan, key.p, key.alpha, key.beta, threads, control);
        });
    }
    mpz_clear(a);
    state.counters["rate"] = plan.seconds / took;
    state.counters["positions"] = plan.positions;
    state.counters["calibrated"] = key_search_calibrate(plan, key.p, key.alpha);
}

void recover_text(benchmark::State &state, unsigned bits, unsigned threads) {
    Key key(bits, KEY_SECOND);
    const char text[] = "Hallo, dies ist ein kurzer Text.";
    NumberArray blocks = text_to_blocks(text, strlen(text), bits - 1);
    seed_random(KEY_SECOND);
    NumberArray pairs = encrypt_blocks(blocks, key.p, key.alpha, key.beta);
    TextSearchPlan plan;
    const uint32_t seconds = threads == 1 ? (1u << 17) : (1u << 21);
    text_search_plan(plan, key.p, {KEY_SECOND - seconds, KEY_SECOND - 1});
    double took = 0;
    for (auto _ : state) {
        took = fastest(3, [&] {
            TextSearchResult result;
            WorkControl control;
            text_search_run(result, plan, key.p, key.alpha, pairs[0], threads, control);
        });
    }
    state.counters["rate"] = plan.seconds / took;
    state.counters["calibrated"] = text_search_calibrate(plan, key.p, key.alpha);
}

// The rho walk's steps per second on one thread, modulo a key's p.
void rho_rate(benchmark::State &state, unsigned bits) {
    Key key(bits, KEY_SECOND);
    DlogMethod method = bits <= 64 ? DLOG_RHO_64 : DLOG_RHO_WIDE;
    double rate = 0;
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            rate = std::max(rate, dlog_rho_rate(method, key.p));
    state.counters["rate"] = rate;
    // The expected steps for the key's order-q part, and their time on one thread.
    mpz_t q;
    mpz_init(q);
    mpz_sub_ui(q, key.p, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    double steps = dlog_rho_expected_steps(q);
    mpz_clear(q);
    state.counters["expected_steps"] = steps;
    state.counters["expected_seconds"] = steps / rate;
}

void bsgs_rate(benchmark::State &state, unsigned bits) {
    Key key(bits, KEY_SECOND);
    double rate = 0;
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            rate = std::max(rate, dlog_bsgs_rate(key.p));
    state.counters["rate"] = rate;
}

// Whole logarithms of keys from `count` seconds: the median time, and the steps walked against
// those expected.
void dlog_keys(benchmark::State &state, unsigned bits, unsigned threads, int count) {
    std::vector<double> times;
    double steps = 0, expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            Key key(bits, KEY_SECOND + 7919 * i);
            DlogPlan plan;
            dlog_plan_init(plan);
            dlog_plan(plan, key.p, key.alpha, key.beta, threads);
            mpz_t a;
            mpz_init(a);
            WorkControl control;
            double start = steady_seconds();
            SearchStatus status = dlog_run(a, plan, key.p, key.alpha, key.beta, control);
            times.push_back(steady_seconds() - start);
            if (status != SEARCH_FOUND || mpz_cmp(a, key.a) != 0)
                state.SkipWithError("the logarithm is wrong");
            steps += static_cast<double>(control.done.load());
            expected += plan.steps;
            mpz_clear(a);
            dlog_plan_clear(plan);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_seconds"] = times[times.size() / 2];
    state.counters["steps_per_expected"] = steps / expected;
}

// ---- Cofactors ----

uint64_t word_of(const mpz_t x) {
    uint64_t v = 0;
    mpz_export(&v, nullptr, -1, sizeof(v), 0, 0, x);
    return v;
}

void random_prime(mpz_t p, gmp_randstate_t state, unsigned bits) {
    do {
        mpz_urandomb(p, state, bits - 1);
        mpz_setbit(p, bits - 1);
        mpz_nextprime(p, p);
    } while (mpz_sizeinbase(p, 2) != bits);
}

// is_prime_u64 on primes of `bits` bits (every base runs) and on random odd numbers of that
// size (most stop at the first base), nanoseconds per call.
void smooth_is_prime(benchmark::State &state, unsigned bits) {
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, bits);
    std::vector<uint64_t> primes, odd;
    mpz_t x;
    mpz_init(x);
    for (int i = 0; i < 4096; ++i) {
        random_prime(x, random, bits);
        primes.push_back(word_of(x));
        mpz_urandomb(x, random, bits - 1);
        mpz_setbit(x, bits - 1);
        odd.push_back(word_of(x) | 1);
    }
    mpz_clear(x);
    gmp_randclear(random);
    double prime_time = 0, odd_time = 0;
    unsigned found = 0;
    for (auto _ : state) {
        prime_time = fastest(5, [&] {
            for (uint64_t n : primes)
                found += is_prime_u64(n);
        });
        odd_time = fastest(5, [&] {
            for (uint64_t n : odd)
                found += is_prime_u64(n);
        });
    }
    benchmark::DoNotOptimize(found);
    state.counters["prime_ns"] = prime_time / primes.size() * 1e9;
    state.counters["random_odd_ns"] = odd_time / odd.size() * 1e9;
}

// split_u64 on semiprimes of `bits` bits with balanced factors (the longest walks) and with a
// factor of a third of the bits, microseconds per call.
void smooth_split(benchmark::State &state, unsigned bits) {
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, bits);
    std::vector<uint64_t> balanced, third;
    mpz_t p, q, n;
    mpz_inits(p, q, n, nullptr);
    while (balanced.size() < 200 || third.size() < 200) {
        const bool even = balanced.size() < 200;
        const unsigned a = even ? bits / 2 : bits / 3;
        random_prime(p, random, a);
        random_prime(q, random, bits - a);
        mpz_mul(n, p, q);
        if (mpz_sizeinbase(n, 2) <= 64)
            (even ? balanced : third).push_back(word_of(n));
    }
    mpz_clears(p, q, n, nullptr);
    gmp_randclear(random);
    double balanced_time = 0, third_time = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        balanced_time = fastest(3, [&] {
            for (uint64_t m : balanced)
                sum += split_u64(m);
        });
        third_time = fastest(3, [&] {
            for (uint64_t m : third)
                sum += split_u64(m);
        });
    }
    benchmark::DoNotOptimize(sum);
    state.counters["balanced_us"] = balanced_time / balanced.size() * 1e6;
    state.counters["third_us"] = third_time / third.size() * 1e6;
}

// Numbers of a benchmark's own, initialised and cleared with it.
struct NumberList {
    std::vector<__mpz_struct> items;
    ~NumberList() {
        for (__mpz_struct &x : items)
            mpz_clear(&x);
    }
    void add(const mpz_t x) {
        items.emplace_back();
        mpz_init_set(&items.back(), x);
    }
};

// factor_smooth on random `bits`-bit numbers without a prime factor below 2^low_bits, with
// bound 2^bound_bits: candidates per second; and on products of random primes of low_bits + 1
// to bound_bits bits, all smooth: the share it finds and their rate.
void smooth_candidates(benchmark::State &state, unsigned bits, unsigned bound_bits,
                       unsigned low_bits) {
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, 1000 * bits + bound_bits);
    const size_t count = 1000;
    std::vector<unsigned long> small_primes;
    std::vector<bool> composite(size_t(1) << low_bits);
    for (unsigned long d = 3; d < composite.size(); d += 2) {
        if (composite[d])
            continue;
        small_primes.push_back(d);
        for (unsigned long k = d * d; k < composite.size(); k += 2 * d)
            composite[k] = true;
    }
    NumberList candidates, smooth;
    mpz_t x, p;
    mpz_inits(x, p, nullptr);
    while (candidates.items.size() < count) {
        mpz_urandomb(x, random, bits - 1);
        mpz_setbit(x, bits - 1);
        mpz_setbit(x, 0);
        bool rough = true;
        for (size_t i = 0; rough && i < small_primes.size(); ++i)
            rough = !mpz_divisible_ui_p(x, small_primes[i]);
        if (rough)
            candidates.add(x);
    }
    while (smooth.items.size() < count) {
        mpz_set_ui(x, 1);
        while (mpz_sizeinbase(x, 2) + low_bits + 1 < bits) {
            const unsigned room = bits - static_cast<unsigned>(mpz_sizeinbase(x, 2));
            unsigned size = low_bits + 1 +
                            static_cast<unsigned>(gmp_urandomm_ui(random, bound_bits - low_bits));
            random_prime(p, random, size < room ? size : room);
            mpz_mul(x, x, p);
        }
        if (mpz_sizeinbase(x, 2) + 2 >= bits)
            smooth.add(x);
    }
    mpz_clears(x, p, nullptr);
    gmp_randclear(random);

    const uint64_t bound = uint64_t(1) << bound_bits;
    uint64_t prime[64];
    unsigned exponent[64];
    size_t got = 0;
    double random_time = 0, smooth_time = 0;
    size_t random_smooth = 0, found = 0;
    for (auto _ : state) {
        random_time = fastest(2, [&] {
            random_smooth = 0;
            for (__mpz_struct &n : candidates.items)
                random_smooth += factor_smooth(prime, exponent, &got, 64, &n, bound);
        });
        smooth_time = fastest(2, [&] {
            found = 0;
            for (__mpz_struct &n : smooth.items)
                found += factor_smooth(prime, exponent, &got, 64, &n, bound);
        });
    }
    state.counters["candidates_per_second"] = count / random_time;
    state.counters["random_smooth_share"] = static_cast<double>(random_smooth) / count;
    state.counters["smooth_found_share"] = static_cast<double>(found) / count;
    state.counters["smooth_per_second"] = count / smooth_time;
}

// A system of the shape the filter leaves: cols columns, 50 rows more, about per_row entries a
// row, a third of them drawn with density falling as 1/column (the small primes of the factor
// base), coefficients mostly +-1; solvable, its right side m times small integers.
struct SolveSystem {
    SparseMatrix m = {};
    std::vector<int64_t> rhs;
    SolveSystem(size_t cols, size_t per_row, uint64_t seed) {
        const size_t rows = cols + 50;
        uint64_t state = seed;
        auto next = [&state] { return splitmix_next(state); };
        std::vector<std::vector<uint32_t>> cols_of(rows);
        size_t entries = 0;
        for (auto &row : cols_of) {
            for (size_t k = 0; k < per_row; ++k) {
                double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
                row.push_back(k % 3 == 0 ? static_cast<uint32_t>(std::pow(double(cols), u)) - 1
                                         : static_cast<uint32_t>(next() % cols));
            }
            std::sort(row.begin(), row.end());
            row.erase(std::unique(row.begin(), row.end()), row.end());
            entries += row.size();
        }
        sparse_matrix_setup(m, rows, cols, entries);
        std::vector<int64_t> y(cols);
        for (auto &v : y)
            v = static_cast<int64_t>(next() % 2001) - 1000;
        rhs.assign(rows, 0);
        size_t at = 0;
        for (size_t i = 0; i < rows; ++i) {
            m.row_start[i] = at;
            for (uint32_t j : cols_of[i]) {
                const uint64_t r = next();
                m.col[at] = j;
                m.coef[at] = (r & 1 ? -1 : 1) * (r % 16 < 13 ? 1 : static_cast<int32_t>(2 + r % 5));
                rhs[i] += m.coef[at] * y[j];
                ++at;
            }
        }
        m.row_start[rows] = at;
    }
    ~SolveSystem() { sparse_matrix_release(m); }
};

// One whole solve modulo the q of a 200-bit key, and the time sparse_solve_cost predicts for it.
void sparse_solve_time(benchmark::State &state, size_t cols, unsigned threads) {
    Key key(200, KEY_SECOND);
    mpz_t q;
    mpz_init(q);
    mpz_sub_ui(q, key.p, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    SolveSystem system(cols, 100, cols);
    std::vector<mpz_t> x(cols);
    for (auto &z : x)
        mpz_init(z);
    double took = 0;
    SolveStatus status = SOLVE_SINGULAR;
    WorkControl control;
    for (auto _ : state) {
        const double start = steady_seconds();
        status = sparse_solve(x.data(), system.m, system.rhs.data(), q, 1, threads, control);
        took = steady_seconds() - start;
    }
    if (status != SOLVE_FOUND)
        state.SkipWithError("the system was not solved");
    const SolveCost cost = sparse_solve_cost(q);
    const double entries = static_cast<double>(system.m.row_start[system.m.rows]);
    const double predicted = static_cast<double>(cols) *
                             (entries * cost.entry_seconds + cols * cost.column_seconds) / threads;
    state.counters["seconds"] = took;
    state.counters["rounds"] = static_cast<double>(control.done.load());
    state.counters["entries"] = entries;
    state.counters["predicted_seconds"] = predicted;
    state.counters["predicted_per_measured"] = predicted / took;
    state.counters["entry_ns"] = cost.entry_seconds * 1e9;
    state.counters["column_ns"] = cost.column_seconds * 1e9;
    for (auto &z : x)
        mpz_clear(z);
    mpz_clear(q);
}

// A solve's rounds timed from outside: one member runs sparse_solve while another reads its
// round counter, and stops it once the rounds have run for about `seconds` (or the solve ends).
struct RoundWatch {
    const SolveSystem *system;
    mpz_srcptr q;
    unsigned threads;
    double seconds;
    WorkControl control;
    std::atomic<bool> finished{false};
    SolveStatus status = SOLVE_SINGULAR;
    double per_round = 0, rounds = 0;
};

void round_watch_member(void *context, unsigned index) {
    RoundWatch &w = *static_cast<RoundWatch *>(context);
    if (index == 0) {
        std::vector<mpz_t> x(w.system->m.cols);
        for (auto &z : x)
            mpz_init(z);
        w.status =
            sparse_solve(x.data(), w.system->m, w.system->rhs.data(), w.q, 1, w.threads, w.control);
        w.finished = true;
        for (auto &z : x)
            mpz_clear(z);
        return;
    }
    auto nap = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    // The first rounds are left out: the setup and the threads' start fall into them.
    while (w.control.done.load() < 3 && !w.finished)
        nap();
    const double start = steady_seconds();
    const uint64_t first = w.control.done.load();
    double end = start;
    uint64_t last = first;
    while (!w.finished) {
        end = steady_seconds();
        last = w.control.done.load();
        if (end - start >= w.seconds)
            break;
        nap();
    }
    w.control.stop = true;
    w.rounds = static_cast<double>(last - first);
    w.per_round = last > first ? (end - start) / w.rounds : 0;
}

// The time of one round of sparse_solve modulo the q of a key of `bits` bits on a system of
// cols columns and about per_row entries a row, against what sparse_solve_cost predicts for one
// thread: the median of five runs of about a second each.
void sparse_round_time(benchmark::State &state, unsigned bits, size_t cols, size_t per_row,
                       unsigned threads) {
    Key key(bits, KEY_SECOND);
    mpz_t q;
    mpz_init(q);
    mpz_sub_ui(q, key.p, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    SolveSystem system(cols, per_row, cols + per_row);
    std::vector<double> times;
    double rounds = 0;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            RoundWatch watch;
            watch.system = &system;
            watch.q = q;
            watch.threads = threads;
            watch.seconds = 1.0;
            run_threads(2, round_watch_member, &watch);
            if (watch.status == SOLVE_SINGULAR || watch.status == SOLVE_NO_MEMORY ||
                watch.rounds == 0) {
                state.SkipWithError("the rounds were not timed");
                break;
            }
            times.push_back(watch.per_round);
            rounds += watch.rounds;
        }
    }
    if (times.empty()) {
        mpz_clear(q);
        return;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const SolveCost cost = sparse_solve_cost(q);
    const double entries = static_cast<double>(system.m.row_start[system.m.rows]);
    const double predicted = entries * cost.entry_seconds + cols * cost.column_seconds;
    state.counters["round_us"] = median * 1e6;
    state.counters["fastest_us"] = times.front() * 1e6;
    state.counters["slowest_us"] = times.back() * 1e6;
    state.counters["rounds"] = rounds;
    state.counters["entries"] = entries;
    state.counters["predicted_us"] = predicted * 1e6;
    state.counters["one_thread_prediction_per_measured"] = predicted / median;
    state.counters["entry_ns"] = cost.entry_seconds * 1e9;
    state.counters["column_ns"] = cost.column_seconds * 1e9;
    mpz_clear(q);
}

} // namespace

unsigned attack_threads() {
    return hardware_threads();
}

void register_attack_benchmarks() {
    const unsigned all = attack_threads();
    auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    for (unsigned bits : {32u, 48u, 64u, 100u, 128u, 160u, 200u})
        for (const char *seconds : {"consecutive", "spread"})
            once(benchmark::RegisterBenchmark(
                ("attack/a-below-p/" + std::to_string(bits) + "/" + seconds).c_str(), a_below_p,
                bits, seconds[0] == 'c' ? 1u : 1000003u));
    for (unsigned bits : {20u, 64u, 200u})
        for (unsigned threads : {1u, all})
            once(benchmark::RegisterBenchmark(
                ("attack/recover-key/" + std::to_string(bits) + "/" + std::to_string(threads))
                    .c_str(),
                recover_key, bits, threads));
    for (unsigned threads : {1u, all})
        once(benchmark::RegisterBenchmark(
            ("attack/recover-text/200/" + std::to_string(threads)).c_str(), recover_text, 200u,
            threads));
    for (unsigned bits : DLOG_BENCH_BITS)
        once(benchmark::RegisterBenchmark(("attack/rho/" + std::to_string(bits)).c_str(), rho_rate,
                                          bits));
    once(benchmark::RegisterBenchmark("attack/bsgs/48", bsgs_rate, 48u));
    for (unsigned threads : {1u, all}) {
        once(benchmark::RegisterBenchmark(("attack/dlog/48/" + std::to_string(threads)).c_str(),
                                          dlog_keys, 48u, threads, 5));
        once(benchmark::RegisterBenchmark(("attack/dlog/56/" + std::to_string(threads)).c_str(),
                                          dlog_keys, 56u, threads, 1));
    }
    once(benchmark::RegisterBenchmark(("attack/dlog/64/" + std::to_string(all)).c_str(), dlog_keys,
                                      64u, all, 1));
    for (unsigned bits : {32u, 48u, 64u})
        once(benchmark::RegisterBenchmark(
            ("attack/smooth/is-prime/" + std::to_string(bits)).c_str(), smooth_is_prime, bits));
    for (unsigned bits : {40u, 50u, 60u, 64u})
        once(benchmark::RegisterBenchmark(("attack/smooth/split/" + std::to_string(bits)).c_str(),
                                          smooth_split, bits));
    once(benchmark::RegisterBenchmark("attack/smooth/factor/100/36", smooth_candidates, 100u, 36u,
                                      18u));
    once(benchmark::RegisterBenchmark("attack/smooth/factor/130/45", smooth_candidates, 130u, 45u,
                                      20u));
    for (size_t cols : {5000u, 20000u})
        for (unsigned threads : {1u, all})
            once(benchmark::RegisterBenchmark(
                ("attack/sparse-solve/200/" + std::to_string(cols) + "/" + std::to_string(threads))
                    .c_str(),
                sparse_solve_time, cols, threads));
    // Thirteen threads besides all: the most that a machine of fifteen with two cores kept free
    // for other timing runs.
    std::vector<unsigned> round_threads = {1u};
    if (all > 13)
        round_threads.push_back(13);
    if (all > 1)
        round_threads.push_back(all);
    for (unsigned bits : {128u, 200u})
        for (size_t cols : {2000u, 5000u, 16000u})
            for (size_t per_row : {30u, 90u})
                for (unsigned threads : round_threads)
                    once(benchmark::RegisterBenchmark(
                        ("attack/sparse-round/" + std::to_string(bits) + "/" +
                         std::to_string(cols) + "/" + std::to_string(per_row) + "/" +
                         std::to_string(threads))
                            .c_str(),
                        sparse_round_time, bits, cols, per_row, threads));
}
