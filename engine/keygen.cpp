// Key pair generation: the safe-prime search, which sieves windows of candidates before any
// probable-prime test, and the whole key of a requested bit length.
#include "engine/keygen.h"

#include "engine/montgomery.h"
#include "engine/random_source.h"

#include <cstring>

namespace {

constexpr int PRIME_REPS = 25;

// The table holds the odd primes below SIEVE_PRIME_LIMIT; there are SIEVE_PRIME_CAPACITY of them.
constexpr uint32_t SIEVE_PRIME_LIMIT = 1u << 22;
constexpr size_t SIEVE_PRIME_CAPACITY = 295946;

// The table and the residues live for the whole process: the search must not fail for want of
// memory, and the program runs on one thread.
uint32_t sieve_primes[SIEVE_PRIME_CAPACITY];
size_t sieve_prime_count = 0;
uint32_t sieve_primes_below = 3; // every odd prime below this value is in the table
uint32_t residues[SIEVE_PRIME_CAPACITY];
unsigned char marks[MAX_SAFE_PRIME_WINDOW];
uint32_t survivor_index[MAX_SAFE_PRIME_WINDOW];

bool probable_prime(const mpz_t x) {
    return mpz_probab_prime_p(x, PRIME_REPS) != 0;
}

// True when (n - 1) / 2 is a probable prime; q is scratch space.
bool half_is_prime(mpz_t q, const mpz_t n) {
    mpz_sub_ui(q, n, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    return probable_prime(q);
}

// Extends the table until it holds every odd prime below limit (at most SIEVE_PRIME_LIMIT),
// segment by segment in the marks buffer, no further than needed: a key pair's whole process
// pays for every number sieved and every page of the table touched. The first segment also
// finds the primes that sieve the later ones, since its end lies beyond the square root of
// SIEVE_PRIME_LIMIT.
void extend_sieve_primes(uint32_t limit) {
    if (limit > SIEVE_PRIME_LIMIT)
        limit = SIEVE_PRIME_LIMIT;
    constexpr uint32_t SPAN =
        2 * MAX_SAFE_PRIME_WINDOW;        // odd numbers lo, lo + 2, ... below lo + SPAN
    constexpr uint32_t ROOT_BOUND = 2049; // above the square root of SIEVE_PRIME_LIMIT
    const uint32_t wanted = (limit > ROOT_BOUND ? limit : ROOT_BOUND) | 1;
    while (sieve_primes_below < limit) {
        uint32_t lo = sieve_primes_below;
        uint32_t hi = lo + SPAN < SIEVE_PRIME_LIMIT ? lo + SPAN : SIEVE_PRIME_LIMIT;
        if (hi > wanted)
            hi = wanted;
        size_t count = (hi - lo) / 2;
        memset(marks, 0, count);
        bool first = sieve_prime_count == 0;
        if (first) {
            for (uint32_t d = lo; static_cast<uint64_t>(d) * d < hi; d += 2) {
                if (marks[(d - lo) / 2])
                    continue;
                for (uint32_t m = d * d; m < hi; m += 2 * d)
                    marks[(m - lo) / 2] = 1;
            }
        } else {
            for (size_t k = 0; k < sieve_prime_count; ++k) {
                uint32_t d = sieve_primes[k];
                if (static_cast<uint64_t>(d) * d >= hi)
                    break;
                // The first odd multiple of d from lo on.
                uint32_t m = (lo + d - 1) / d * d;
                if (m % 2 == 0)
                    m += d;
                for (; m < hi; m += 2 * d)
                    marks[(m - lo) / 2] = 1;
            }
        }
        for (size_t i = 0; i < count; ++i)
            if (!marks[i])
                sieve_primes[sieve_prime_count++] = lo + 2 * static_cast<uint32_t>(i);
        sieve_primes_below = hi;
    }
}

// x / 2 modulo the odd d, for 0 <= x < d.
inline uint32_t half_mod(uint32_t x, uint32_t d) {
    return x % 2 == 0 ? x / 2 : (x + d) / 2;
}

// x / 3 modulo the prime d > 3, for 0 <= x < d: (x + t * d) / 3 for the t of 0, 1, 2 that makes
// the sum a multiple of 3.
inline uint32_t third_mod(uint32_t x, uint32_t d) {
    uint32_t t = d % 3 == 1 ? (3 - x % 3) % 3 : x % 3;
    return (x + t * d) / 3;
}

// Sets residues[k] = x mod sieve_primes[k] for the first count primes; primes whose product fits
// in an unsigned long share one division of x.
void compute_residues(const mpz_t x, size_t count) {
    // The widest product one division takes: the library's unsigned long.
    constexpr unsigned long long WIDEST = static_cast<unsigned long long>(~0ul);
    size_t k = 0;
    while (k < count) {
        size_t end = k;
        unsigned long long product = 1;
        while (end < count && product <= WIDEST / sieve_primes[end])
            product *= sieve_primes[end++];
        unsigned long long r = mpz_tdiv_ui(x, static_cast<unsigned long>(product));
        for (; k < end; ++k)
            residues[k] = static_cast<uint32_t>(r % sieve_primes[k]);
    }
}

// True unless x (odd, at least 3) is shown composite by the strong probable-prime test to base 2;
// y and t are scratch space. The full test runs this very test (after its trial division, and
// exactly below 10^6), so whatever this rejects, the full test rejects too.
bool strong_base2(mpz_t y, mpz_t t, const mpz_t two, const mpz_t x) {
    mpz_sub_ui(t, x, 1);
    mp_bitcnt_t s = mpz_scan1(t, 0);
    mpz_tdiv_q_2exp(t, t, s);
    mpz_powm(y, two, t, x);
    mpz_sub_ui(t, x, 1);
    if (mpz_cmp_ui(y, 1) == 0 || mpz_cmp(y, t) == 0)
        return true;
    for (mp_bitcnt_t i = 1; i < s; ++i) {
        mpz_powm_ui(y, y, 2, x);
        if (mpz_cmp(y, t) == 0)
            return true;
    }
    return false;
}

// strong_base2 by the engine's Montgomery arithmetic where x fits it, which for the sizes of
// the program's keys takes well under half the time of the library's power; y and t are scratch.
bool strong_base2_fast(mpz_t y, mpz_t t, const mpz_t two, const mpz_t x) {
    Montgomery m;
    if (!montgomery_setup(m, x))
        return strong_base2(y, t, two, x);
    // x - 1 = d * 2^s with d odd.
    mpz_sub_ui(t, x, 1);
    mp_bitcnt_t s = mpz_scan1(t, 0);
    mpz_tdiv_q_2exp(t, t, s);
    MontWord power[MONT_MAX_WORDS];
    montgomery_pow2(power, t, m);
    mpz_sub_ui(t, x, 1);
    montgomery_to_number(y, power, m);
    if (mpz_cmp_ui(y, 1) == 0 || mpz_cmp(y, t) == 0)
        return true;
    for (mp_bitcnt_t i = 1; i < s; ++i) {
        montgomery_mul(power, power, power, m);
        montgomery_to_number(y, power, m);
        if (mpz_cmp(y, t) == 0)
            return true;
    }
    return false;
}

// Working numbers of strong_base2_group.
struct GroupScratch {
    mpz_t d[MONT_POW2_GROUP], y[MONT_POW2_GROUP], t;
};

void group_scratch_init(GroupScratch &g) {
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        mpz_inits(g.d[i], g.y[i], nullptr);
    mpz_init(g.t);
}

void group_scratch_clear(GroupScratch &g) {
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        mpz_clears(g.d[i], g.y[i], nullptr);
    mpz_clear(g.t);
}

// Sets pass[j], for the first count (1 to MONT_POW2_GROUP) odd numbers x[j] of at least 3, to the
// result of strong_base2 on x[j]: all at once in vector lanes where the processor has them.
void strong_base2_group(bool pass[MONT_POW2_GROUP], mpz_t x[MONT_POW2_GROUP], size_t count,
                        GroupScratch &g, const mpz_t two) {
    mpz_srcptr moduli[MONT_POW2_GROUP], exponents[MONT_POW2_GROUP];
    mp_bitcnt_t s[MONT_POW2_GROUP];
    for (size_t j = 0; j < MONT_POW2_GROUP; ++j) {
        // Spare lanes repeat the first number.
        size_t from = j < count ? j : 0;
        mpz_sub_ui(g.d[j], x[from], 1);
        s[j] = mpz_scan1(g.d[j], 0);
        mpz_tdiv_q_2exp(g.d[j], g.d[j], s[j]);
        moduli[j] = x[from];
        exponents[j] = g.d[j];
    }
    if (!montgomery_lanes_pow2(g.y, moduli, exponents)) {
        for (size_t j = 0; j < count; ++j)
            pass[j] = strong_base2_fast(g.y[0], g.t, two, x[j]);
        return;
    }
    for (size_t j = 0; j < count; ++j) {
        mpz_sub_ui(g.t, x[j], 1);
        pass[j] = mpz_cmp_ui(g.y[j], 1) == 0 || mpz_cmp(g.y[j], g.t) == 0;
        for (mp_bitcnt_t i = 1; i < s[j] && !pass[j]; ++i) {
            mpz_powm_ui(g.y[j], g.y[j], 2, x[j]);
            pass[j] = mpz_cmp(g.y[j], g.t) == 0;
        }
    }
}

} // namespace

size_t safe_prime_window(size_t bits) {
    // About twice the candidates (11 mod 12) that lie, on average, between two safe primes of
    // this size: ln(2^bits)^2 / 0.66 numbers, a twelfth of them candidates.
    double expected = (bits * 0.6931) * (bits * 0.6931) / 7.92;
    size_t window = 64;
    while (window < MAX_SAFE_PRIME_WINDOW && window < 2 * expected)
        window *= 2;
    return window;
}

uint32_t safe_prime_sieve_limit(size_t bits) {
    // A sieve prime pays while the residue it costs per search is cheaper than the base-2 tests
    // it saves; with both costs measured, the break-even prime grows like bits^3.
    uint64_t limit = static_cast<uint64_t>(bits) * bits * bits / 400;
    if (limit < 64)
        return 64;
    return limit > SIEVE_PRIME_LIMIT ? SIEVE_PRIME_LIMIT : static_cast<uint32_t>(limit);
}

void next_safe_prime(mpz_t n) {
    size_t bits = mpz_sizeinbase(n, 2);
    sieve_next_safe_prime(n, safe_prime_window(bits), safe_prime_sieve_limit(bits));
}

void sieve_next_safe_prime(mpz_t n, size_t window, uint32_t sieve_limit) {
    if (window < 1)
        window = 1;
    if (window > MAX_SAFE_PRIME_WINDOW)
        window = MAX_SAFE_PRIME_WINDOW;
    mpz_t q;
    mpz_init(q);

    // The candidates in the order of the candidate-by-candidate search: an even start is made odd
    // and is the first candidate, an odd start is skipped.
    mpz_add_ui(n, n, mpz_even_p(n) ? 1 : 2);
    // Up to 9 (where 5 = 2 * 2 + 1 is the one safe prime with an even half, and 7 = 2 * 3 + 1 the
    // one whose half is 3) and for negative starts, candidates are tested one by one, exactly as
    // the plain search tests them.
    while (mpz_cmp_ui(n, 11) < 0) {
        if (probable_prime(n) && half_is_prime(q, n)) {
            mpz_clear(q);
            return;
        }
        mpz_add_ui(n, n, 2);
    }
    // From 11 on, no test accepts a candidate of the form 4k + 1 (its half is even and above 2),
    // a multiple of 3, or one of the form 3k + 1 (its half is a multiple of 3 above 3): the
    // windows hold only candidates of the form 12k + 11, and the sieve starts at 5.
    mpz_add_ui(n, n, (23 - mpz_fdiv_ui(n, 12)) % 12);

    extend_sieve_primes(sieve_limit);
    size_t primes = 0;
    while (primes < sieve_prime_count && sieve_primes[primes] < sieve_limit)
        ++primes;
    const size_t first_prime = primes > 0 && sieve_primes[0] == 3 ? 1 : 0;
    compute_residues(n, primes);

    // The sieve strikes a candidate when it or its half has a proper factor below the sieve
    // limit: it is composite. The full test is exact below 2^64 and from there on accepts a
    // composite only when it passes both the base-2 and the Lucas test (a BPSW pseudoprime), of
    // which none has ever been found; so the sieve strikes nothing the plain search stops at.
    // Where the window starts below the largest sieve prime, a candidate or its half may be that
    // prime itself, which the sieve must not strike.
    constexpr uint32_t SMALL_BASE = 2 * SIEVE_PRIME_LIMIT + 1;
    mpz_t c, y, t, two;
    mpz_inits(c, y, t, nullptr);
    mpz_init_set_ui(two, 2);
    mpz_t group_c[MONT_POW2_GROUP], group_q[MONT_POW2_GROUP];
    for (size_t k = 0; k < MONT_POW2_GROUP; ++k)
        mpz_inits(group_c[k], group_q[k], nullptr);
    GroupScratch scratch;
    group_scratch_init(scratch);
    const uint32_t step = static_cast<uint32_t>(12 * window);
    for (;;) {
        // Window: candidate i is c = n + 12i, with half q = (n - 1) / 2 + 6i.
        memset(marks, 0, window);
        bool near_start = mpz_cmp_ui(n, SMALL_BASE) < 0;
        uint64_t base = near_start ? mpz_get_ui(n) : 0;
        for (size_t k = first_prime; k < primes; ++k) {
            uint32_t d = sieve_primes[k];
            uint32_t r = residues[k];
            // c = 0 mod d where 12i = -r, and q = 0 mod d where 6i = -(r - 1) / 2.
            uint32_t ic = third_mod(half_mod(half_mod(r == 0 ? 0 : d - r, d), d), d);
            uint32_t rq = half_mod(r == 0 ? d - 1 : r - 1, d);
            uint32_t iq = third_mod(half_mod(rq == 0 ? 0 : d - rq, d), d);
            if (near_start && base + 12 * static_cast<uint64_t>(ic) == d)
                ic += d;
            if (near_start && (base - 1) / 2 + 6 * static_cast<uint64_t>(iq) == d)
                iq += d;
            for (size_t i = ic; i < window; i += d)
                marks[i] = 1;
            for (size_t i = iq; i < window; i += d)
                marks[i] = 1;
        }
        // The candidates the sieve leaves, in order, in groups whose halves take the base-2
        // test together; the first candidate of a group that passes everything ends the search,
        // so the result is the candidate-by-candidate one.
        size_t survivors = 0;
        for (size_t i = 0; i < window; ++i)
            if (!marks[i])
                survivor_index[survivors++] = static_cast<uint32_t>(i);
        for (size_t first = 0; first < survivors; first += MONT_POW2_GROUP) {
            size_t count =
                survivors - first < MONT_POW2_GROUP ? survivors - first : MONT_POW2_GROUP;
            for (size_t j = 0; j < count; ++j) {
                mpz_add_ui(group_c[j], n,
                           12 * static_cast<unsigned long>(survivor_index[first + j]));
                mpz_tdiv_q_2exp(group_q[j], group_c[j], 1);
            }
            bool half_passes[MONT_POW2_GROUP];
            strong_base2_group(half_passes, group_q, count, scratch, two);
            for (size_t j = 0; j < count; ++j) {
                if (!half_passes[j] || !strong_base2_fast(y, t, two, group_c[j]))
                    continue;
                // c = 2q + 1 has passed the base-2 test, so 2^(c - 1) = 1 mod c, and c is of the
                // form 12k + 11, so 2^2 - 1 shares no factor with c. For a
                // prime q > sqrt(c) that proves c prime (Pocklington's theorem), and a prime
                // always passes the full test: when the full test accepts q, it would accept c,
                // so it runs on q alone. (It accepts a composite q only as a pseudoprime of
                // both the base-2 and the Lucas test, as above.)
                if (probable_prime(group_q[j])) {
                    mpz_swap(n, group_c[j]);
                    for (size_t k = 0; k < MONT_POW2_GROUP; ++k)
                        mpz_clears(group_c[k], group_q[k], nullptr);
                    group_scratch_clear(scratch);
                    mpz_clears(q, c, y, t, two, nullptr);
                    return;
                }
            }
        }
        mpz_add_ui(n, n, step);
        for (size_t k = 0; k < primes; ++k)
            residues[k] = static_cast<uint32_t>((static_cast<uint64_t>(residues[k]) + step) %
                                                sieve_primes[k]);
    }
}

namespace {

void report(KeyStepSink sink, void *context, KeyStep step) {
    if (sink)
        sink(context, step);
}

KeyStep step_of(KeyStepKind kind, KeyVerdict verdict, size_t words, mpz_srcptr value) {
    KeyStep step = {};
    step.kind = kind;
    step.verdict = verdict;
    step.words = words;
    step.value = value;
    return step;
}

// The candidates the plain search tests from start to the safe prime it ends on: an even start
// is made odd and tested, an odd one is skipped; every odd number up to the prime follows.
uint64_t plain_candidates(const mpz_t start, const mpz_t prime, mpz_t scratch) {
    mpz_sub(scratch, prime, start);
    if (mpz_even_p(start))
        mpz_add_ui(scratch, scratch, 1);
    mpz_tdiv_q_2exp(scratch, scratch, 1);
    return mpz_get_ui(scratch);
}

// The prime phase of a key pair from the stream as it stands: random starts, each searched up,
// until one ends on a safe prime of exactly bits bits; every search is reported.
void prime_phase(mpz_t p, unsigned bits, KeyStepSink sink, void *context) {
    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);
    // Only a trace keeps the start.
    mpz_t start, scratch;
    if (sink)
        mpz_inits(start, scratch, nullptr);
    // A search that ends on a prime of the wrong length is thrown away whole, and the next start
    // continues the stream without a reseed.
    const size_t start_words = word_count(mask) + 2;
    for (;;) {
        random_limbs(p, start_words);
        mpz_and(p, p, mask);
        if (sink)
            mpz_set(start, p);
        next_safe_prime(p);
        size_t length = mpz_sizeinbase(p, 2);
        if (sink) {
            KeyStep step = step_of(KEY_STEP_PRIME_SEARCH,
                                   length == bits  ? KEY_KEPT
                                   : length < bits ? KEY_TOO_SHORT
                                                   : KEY_TOO_LONG,
                                   start_words, p);
            step.start = start;
            step.candidates = plain_candidates(start, p, scratch);
            report(sink, context, step);
        }
        if (length == bits)
            break;
    }
    mpz_clear(mask);
    if (sink)
        mpz_clears(start, scratch, nullptr);
}

// The generator phase for the safe prime p from the stream as it stands: generator candidates
// until one is accepted, exponent draws until one is at most p - 2, then beta; every candidate
// and draw is reported. beta is the working value until it is computed last.
// Returns the number of candidates refused.
size_t generator_phase(mpz_t alpha, mpz_t a, mpz_t beta, const mpz_t p, KeyStepSink sink,
                       void *context) {
    mpz_ptr t = beta;
    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, mpz_sizeinbase(p, 2));
    mpz_sub_ui(mask, mask, 1);
    // Only a trace keeps the square of the generator test.
    mpz_t square;
    if (sink)
        mpz_init(square);
    const size_t words = word_count(p);
    size_t refused = 0;
    for (;; ++refused) {
        random_limbs(alpha, words);
        mpz_and(alpha, alpha, mask);
        // 0 and p would pass both tests below, yet make every ciphertext undecryptable.
        int against_p = mpz_cmp(alpha, p);
        if (mpz_sgn(alpha) == 0 || against_p >= 0) {
            report(sink, context,
                   step_of(KEY_STEP_GENERATOR, against_p > 0 ? KEY_ABOVE_P : KEY_ZERO_OR_P, words,
                           alpha));
            continue;
        }
        mpz_powm_ui(t, alpha, 2, p);
        bool square_is_one = mpz_cmp_ui(t, 1) == 0;
        if (sink)
            mpz_set(square, t);
        if (!square_is_one) {
            mpz_sub_ui(t, p, 1);
            mpz_tdiv_q_2exp(t, t, 1);
            mpz_powm(t, alpha, t, p);
        }
        bool accepted = mpz_cmp_ui(t, 1) != 0;
        if (sink) {
            KeyStep step = step_of(KEY_STEP_GENERATOR,
                                   accepted        ? KEY_ACCEPTED
                                   : square_is_one ? KEY_SQUARE_IS_ONE
                                                   : KEY_HALF_POWER_IS_ONE,
                                   words, alpha);
            step.square = square;
            step.half_power = square_is_one ? nullptr : t;
            report(sink, context, step);
        }
        if (accepted)
            break;
    }

    mpz_sub_ui(t, p, 2);
    for (;;) {
        random_limbs(a, words);
        mpz_and(a, a, mask);
        bool above = mpz_cmp(a, t) > 0;
        report(sink, context,
               step_of(KEY_STEP_EXPONENT, above ? KEY_ABOVE_BOUND : KEY_ACCEPTED, words, a));
        if (!above)
            break;
    }

    mpz_clear(mask);
    if (sink)
        mpz_clear(square);
    mpz_powm(beta, alpha, a, p);
    report(sink, context, step_of(KEY_STEP_BETA, KEY_ACCEPTED, 0, beta));
    return refused;
}

} // namespace

void generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                       unsigned bits) {
    generate_key_pair_traced(enc_p, enc_alpha, enc_beta, dec_p, dec_a, bits, nullptr, nullptr);
}

void generate_key_pair_traced(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p,
                              mpz_t dec_a, unsigned bits, KeyStepSink sink, void *context) {
    KeyStep seed = {};
    seed.kind = KEY_STEP_SEED;
    seed.second = reseed_random();
    report(sink, context, seed);
    prime_phase(enc_p, bits, sink, context);
    mpz_set(dec_p, enc_p);
    seed.second = reseed_random();
    report(sink, context, seed);
    generator_phase(enc_alpha, dec_a, enc_beta, enc_p, sink, context);
}

void generate_key_pair_at(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                          unsigned bits, uint32_t prime_second, uint32_t generator_second) {
    seed_random(prime_second);
    prime_phase(enc_p, bits, nullptr, nullptr);
    mpz_set(dec_p, enc_p);
    seed_random(generator_second);
    generator_phase(enc_alpha, dec_a, enc_beta, enc_p, nullptr, nullptr);
}

void draw_key_prime(mpz_t p, unsigned bits) {
    prime_phase(p, bits, nullptr, nullptr);
}

size_t draw_key_generator(mpz_t alpha, mpz_t a, mpz_t beta, const mpz_t p) {
    return generator_phase(alpha, a, beta, p, nullptr, nullptr);
}
