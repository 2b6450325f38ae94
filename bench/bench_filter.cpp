// Benchmarks of the relation filter on a system shaped like a 200-bit sieve's: two million rows
// over a factor base with a dense head of small primes and large primes that mostly occur once;
// the time of each step, relation_excess, the recovery of every column, and the peak memory
// (resident, above the input's).
#include "bench/bench.h"
#include "lab/relation_filter.h"
#include "lab/splitmix.h"

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Rng {
    uint64_t state;
    uint64_t next() { return splitmix_next(state); }
    double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
};

// A relation holds a prime of the factor base, or a large prime, with a chance about inverse to
// its place in the range: column j is drawn with ln(j + 1) uniform between the range's ends, which
// gives a dense head of small primes and weights that fall towards 1 at the large end.
uint32_t draw_column(Rng &rng, double low, double high) {
    double t = low + rng.unit() * (high - low);
    return static_cast<uint32_t>(std::exp(t)) - 1;
}

struct Sieved {
    std::vector<size_t> row_start;
    std::vector<uint32_t> col;
    std::vector<int32_t> coef;
    std::vector<int32_t> rhs;
    size_t cols;
    RelationRows view() const {
        return {rhs.size(), cols, row_start.data(), col.data(), coef.data(), rhs.data()};
    }
};

// Two million rows of 12 draws from the factor base (small primes and prime ideals of both sides
// as one range of columns) and 0 to 4 large primes up to 2^22: about 2.5 million columns that
// occur, of which about 190,000 survive the singletons with an excess of about 10%, as when a
// sieve stops soon after the excess turned positive.
constexpr size_t SIEVE_ROWS = 2000000;
constexpr uint32_t FACTOR_BASE = 380000;
constexpr uint32_t LARGE_END = 1u << 22;
constexpr unsigned BASE_DRAWS = 12;

const Sieved &sieved() {
    static Sieved s = [] {
        Sieved s;
        Rng rng{2026};
        const double base = std::log(FACTOR_BASE + 1.0), end = std::log(LARGE_END + 1.0);
        s.cols = LARGE_END;
        s.row_start.reserve(SIEVE_ROWS + 1);
        s.row_start.push_back(0);
        uint32_t row[BASE_DRAWS + 4];
        for (size_t i = 0; i < SIEVE_ROWS; ++i) {
            size_t n = 0;
            uint64_t bits = rng.next();
            unsigned large = static_cast<unsigned>(bits & 3) + ((bits >> 2) & 1);
            for (unsigned t = 0; t < BASE_DRAWS + large; ++t) {
                uint32_t j =
                    t < BASE_DRAWS ? draw_column(rng, 0, base) : draw_column(rng, base, end);
                bool seen = false;
                for (size_t k = 0; k < n; ++k)
                    seen = seen || row[k] == j;
                if (!seen)
                    row[n++] = j;
            }
            // Exponents 1 but for the smallest primes; either sign, as the two sides give.
            for (size_t k = 0; k < n; ++k) {
                uint64_t r = rng.next();
                int32_t e = 1 + (row[k] < 8 && (r & 6) == 0);
                s.col.push_back(row[k]);
                s.coef.push_back(r & 1 ? e : -e);
            }
            s.row_start.push_back(s.col.size());
            s.rhs.push_back(static_cast<int32_t>(bits >> 63));
        }
        return s;
    }();
    return s;
}

// The resident peak above the present size is counted from here on; false when it cannot be.
bool reset_peak(long *start) {
    malloc_trim(0);
    *start = status_bytes("VmRSS");
    FILE *clear = fopen("/proc/self/clear_refs", "w");
    return clear && fputs("5", clear) >= 0 && fclose(clear) == 0 && *start >= 0;
}

// relation_excess, the fastest of the runs: on a shared machine other work only adds time.
void relation_excess_2m(benchmark::State &state) {
    const Sieved &s = sieved();
    SystemSize size = {0, 0, 0};
    double fastest = 1e300;
    for (auto _ : state) {
        double began = steady_seconds();
        relation_excess(&size, s.view());
        fastest = std::min(fastest, steady_seconds() - began);
    }
    state.counters["fastest_s"] = fastest;
    state.counters["rows"] = double(size.rows);
    state.counters["cols"] = double(size.cols);
}

// The whole filter with the given excess to keep, then the recovery of every column from some
// solution modulo a 200-bit prime.
void filter_2m(benchmark::State &state, size_t excess) {
    const Sieved &s = sieved();
    FilteredSystem out = {};
    long start = 0, peak = -1;
    for (auto _ : state) {
        WorkControl control;
        filtered_system_release(out);
        bool measured = reset_peak(&start);
        FilterStatus status = filter_relations(out, s.view(), {excess, 100, 0}, control);
        peak = measured ? status_bytes("VmHWM") - start : -1;
        if (status != FILTER_READY) {
            state.SkipWithError("the system was not filtered");
            return;
        }
    }
    mpz_t q;
    mpz_init_set_ui(q, 1);
    mpz_mul_2exp(q, q, 199);
    mpz_nextprime(q, q);
    std::unique_ptr<mpz_t[]> x(new mpz_t[out.merged.cols + 1]), value(new mpz_t[out.cols + 1]);
    gmp_randstate_t random;
    gmp_randinit_default(random);
    for (size_t j = 0; j < out.merged.cols; ++j) {
        mpz_init(x[j]);
        mpz_urandomm(x[j], random, q);
    }
    for (size_t j = 0; j < out.cols; ++j)
        mpz_init(value[j]);
    std::unique_ptr<bool[]> known(new bool[out.cols]);
    double began = steady_seconds();
    filter_recover(value.get(), known.get(), out, x.get(), q);
    const double recover_seconds = steady_seconds() - began;
    for (size_t j = 0; j < out.merged.cols; ++j)
        mpz_clear(x[j]);
    for (size_t j = 0; j < out.cols; ++j)
        mpz_clear(value[j]);
    gmp_randclear(random);
    mpz_clear(q);

    const char *steps[] = {"input", "unique", "pruned", "trimmed", "merged"};
    const SystemSize *sizes[] = {&out.input, &out.unique, &out.pruned, &out.trimmed, &out.merged};
    for (int k = 0; k < 5; ++k) {
        state.counters[std::string(steps[k]) + "_rows"] = double(sizes[k]->rows);
        state.counters[std::string(steps[k]) + "_cols"] = double(sizes[k]->cols);
        state.counters[std::string(steps[k]) + "_entries"] = double(sizes[k]->entries);
    }
    const char *names[] = {"duplicates_s", "singletons_s", "cliques_s", "merge_s"};
    for (int k = 0; k < 4; ++k)
        state.counters[names[k]] = out.step_seconds[k];
    state.counters["recover_s"] = recover_seconds;
    state.counters["eliminated"] = double(out.eliminated);
    state.counters["pivot_entries"] = double(out.pivot_start[out.eliminated]);
    state.counters["peak_bytes"] = double(peak);
    filtered_system_release(out);
}

} // namespace

void register_filter_benchmarks() {
    benchmark::RegisterBenchmark("filter/relation-excess/2M", relation_excess_2m)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    // The excess the solver wants, and all of it kept (no cliques go): elimination at full size.
    benchmark::RegisterBenchmark("filter/excess-40/2M", filter_2m, size_t(40))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("filter/all-kept/2M", filter_2m, SIZE_MAX)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}
