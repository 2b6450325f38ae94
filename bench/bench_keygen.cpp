// Key pair benchmarks: generate_key_pair and the plain search for the same clock seconds, and
// OpenSSL's safe-prime generation of the same sizes as the outside yardstick.
#include "bench/bench.h"
#include "engine/keygen.h"
#include "engine/random_source.h"
#include "tests/support/reference_engine.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <ctime>
#include <string>

namespace {

constexpr time_t FIRST_SECOND = 1766369000;

time_t &clock_second() {
    static time_t second = FIRST_SECOND;
    return second;
}

time_t frozen_clock() {
    return clock_second();
}

using Generator = void (*)(mpz_t, mpz_t, mpz_t, mpz_t, mpz_t, unsigned);

// One key pair per repetition, each for the next clock second: the repetitions are the seeds.
void key_pair(benchmark::State &state, Generator generate, unsigned bits, int *seed) {
    mpz_t p, alpha, beta, dec_p, a;
    mpz_inits(p, alpha, beta, dec_p, a, nullptr);
    for (auto _ : state) {
        clock_second() = FIRST_SECOND + (*seed)++;
        set_random_clock(frozen_clock);
        generate(p, alpha, beta, dec_p, a, bits);
        benchmark::DoNotOptimize(beta);
    }
    set_random_clock(nullptr);
    mpz_clears(p, alpha, beta, dec_p, a, nullptr);
}

void openssl_safe_prime(benchmark::State &state, unsigned bits) {
    BN_CTX *context = BN_CTX_new();
    BIGNUM *prime = BN_new();
    for (auto _ : state) {
        if (!BN_generate_prime_ex2(prime, static_cast<int>(bits), 1, nullptr, nullptr, nullptr,
                                   context)) {
            state.SkipWithError("BN_generate_prime_ex2 failed");
            break;
        }
        benchmark::DoNotOptimize(prime);
    }
    BN_free(prime);
    BN_CTX_free(context);
}

} // namespace

void register_key_pair_benchmarks() {
    // The seeds of each family run 0 .. KEY_SEEDS - 1 from the first second, so that the
    // program and the plain search meet the same starts.
    static int seeds[2][sizeof(KEY_BITS) / sizeof(KEY_BITS[0])] = {};
    for (size_t i = 0; i < sizeof(KEY_BITS) / sizeof(KEY_BITS[0]); ++i) {
        unsigned bits = KEY_BITS[i];
        std::string size = std::to_string(bits);
        benchmark::RegisterBenchmark(("keypair/fast/" + size).c_str(), key_pair, generate_key_pair,
                                     bits, &seeds[0][i])
            ->Iterations(1)
            ->Repetitions(KEY_SEEDS)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
        if (bits <= PLAIN_KEY_BITS_MAX)
            benchmark::RegisterBenchmark(("keypair/plain/" + size).c_str(), key_pair,
                                         reference_generate_key_pair, bits, &seeds[1][i])
                ->Iterations(1)
                ->Repetitions(KEY_SEEDS)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("safeprime/openssl/" + size).c_str(), openssl_safe_prime,
                                     bits)
            ->Iterations(1)
            ->Repetitions(KEY_SEEDS)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
}
