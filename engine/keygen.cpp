// Key pair generation: the safe-prime search, which sieves windows of candidates before any
// probable-prime test, and the whole key of a requested bit length.
#include "engine/keygen.h"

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
// segment by segment in the marks buffer; the first segment also finds the primes that sieve
// the later ones, since its end lies beyond the square root of SIEVE_PRIME_LIMIT.
void extend_sieve_primes(uint32_t limit) {
    if (limit > SIEVE_PRIME_LIMIT)
        limit = SIEVE_PRIME_LIMIT;
    constexpr uint32_t SPAN =
        2 * MAX_SAFE_PRIME_WINDOW; // odd numbers lo, lo + 2, ... below lo + SPAN
    while (sieve_primes_below < limit) {
        uint32_t lo = sieve_primes_below;
        uint32_t hi = lo + SPAN < SIEVE_PRIME_LIMIT ? lo + SPAN : SIEVE_PRIME_LIMIT;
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

// Sets residues[k] = x mod sieve_primes[k] for the first count primes; primes whose product fits
// in 32 bits share one division of x.
void compute_residues(const mpz_t x, size_t count) {
    size_t k = 0;
    while (k < count) {
        size_t end = k;
        uint64_t product = 1;
        while (end < count && product * sieve_primes[end] <= 0xFFFFFFFFu)
            product *= sieve_primes[end++];
        uint32_t r = static_cast<uint32_t>(mpz_tdiv_ui(x, static_cast<unsigned long>(product)));
        for (; k < end; ++k)
            residues[k] = r % sieve_primes[k];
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

} // namespace

size_t safe_prime_window(size_t bits) {
    // About twice the candidates (3 mod 4) that lie, on average, between two safe primes of this
    // size: ln(2^bits)^2 / 0.66 numbers, a quarter of them candidates.
    double expected = (bits * 0.6931) * (bits * 0.6931) / 2.64;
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
    // Up to 5 (where 5 = 2 * 2 + 1 is the one safe prime with an even half) and for negative
    // starts, candidates are tested one by one, exactly as the plain search tests them.
    while (mpz_cmp_ui(n, 7) < 0) {
        if (probable_prime(n) && half_is_prime(q, n)) {
            mpz_clear(q);
            return;
        }
        mpz_add_ui(n, n, 2);
    }
    // From 7 on, a candidate of the form 4k + 1 has an even half above 2, which no test accepts;
    // the windows hold only candidates of the form 4k + 3.
    if (mpz_tstbit(n, 1) == 0)
        mpz_add_ui(n, n, 2);

    extend_sieve_primes(sieve_limit);
    size_t primes = 0;
    while (primes < sieve_prime_count && sieve_primes[primes] < sieve_limit)
        ++primes;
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
    const uint32_t step = static_cast<uint32_t>(4 * window);
    for (;;) {
        // Window: candidate i is c = n + 4i, with half q = (n - 1) / 2 + 2i.
        memset(marks, 0, window);
        bool near_start = mpz_cmp_ui(n, SMALL_BASE) < 0;
        uint64_t base = near_start ? mpz_get_ui(n) : 0;
        for (size_t k = 0; k < primes; ++k) {
            uint32_t d = sieve_primes[k];
            uint32_t r = residues[k];
            // c = 0 mod d where 4i = -r, and q = 0 mod d where 2i = -(r - 1) / 2.
            uint32_t ic = half_mod(half_mod(r == 0 ? 0 : d - r, d), d);
            uint32_t rq = half_mod(r == 0 ? d - 1 : r - 1, d);
            uint32_t iq = half_mod(rq == 0 ? 0 : d - rq, d);
            if (near_start && base + 4 * static_cast<uint64_t>(ic) == d)
                ic += d;
            if (near_start && (base - 1) / 2 + 2 * static_cast<uint64_t>(iq) == d)
                iq += d;
            for (size_t i = ic; i < window; i += d)
                marks[i] = 1;
            for (size_t i = iq; i < window; i += d)
                marks[i] = 1;
        }
        for (size_t i = 0; i < window; ++i) {
            if (marks[i])
                continue;
            mpz_add_ui(c, n, 4 * static_cast<unsigned long>(i));
            mpz_tdiv_q_2exp(q, c, 1);
            if (!strong_base2(y, t, two, q) || !strong_base2(y, t, two, c))
                continue;
            if (probable_prime(c) && probable_prime(q)) {
                mpz_swap(n, c);
                mpz_clears(q, c, y, t, two, nullptr);
                return;
            }
        }
        mpz_add_ui(n, n, step);
        for (size_t k = 0; k < primes; ++k)
            residues[k] = static_cast<uint32_t>((static_cast<uint64_t>(residues[k]) + step) %
                                                sieve_primes[k]);
    }
}

void draw_key_prime(mpz_t p, unsigned bits) {
    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);
    // A search that ends on a prime of the wrong length is thrown away whole, and the next start
    // continues the stream without a reseed.
    do {
        random_limbs(p, word_count(mask) + 2);
        mpz_and(p, p, mask);
        next_safe_prime(p);
    } while (mpz_sizeinbase(p, 2) != bits);
    mpz_clear(mask);
}

size_t draw_key_generator(mpz_t alpha, mpz_t a, mpz_t beta, const mpz_t p) {
    mpz_ptr t = beta; // working value until beta is computed last
    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, mpz_sizeinbase(p, 2));
    mpz_sub_ui(mask, mask, 1);
    size_t refused = 0;
    for (;; ++refused) {
        random_limbs(alpha, word_count(p));
        mpz_and(alpha, alpha, mask);
        // 0 and p would pass both tests below, yet make every ciphertext undecryptable.
        if (mpz_sgn(alpha) == 0 || mpz_cmp(alpha, p) >= 0)
            continue;
        mpz_powm_ui(t, alpha, 2, p);
        if (mpz_cmp_ui(t, 1) != 0) {
            mpz_sub_ui(t, p, 1);
            mpz_tdiv_q_2exp(t, t, 1);
            mpz_powm(t, alpha, t, p);
        }
        if (mpz_cmp_ui(t, 1) != 0)
            break;
    }

    mpz_sub_ui(t, p, 2);
    do {
        random_limbs(a, word_count(p));
        mpz_and(a, a, mask);
    } while (mpz_cmp(a, t) > 0);

    mpz_clear(mask);
    mpz_powm(beta, alpha, a, p);
    return refused;
}

void generate_key_pair(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                       unsigned bits) {
    reseed_random();
    draw_key_prime(enc_p, bits);
    mpz_set(dec_p, enc_p);
    reseed_random();
    draw_key_generator(enc_alpha, dec_a, enc_beta, enc_p);
}

void generate_key_pair_at(mpz_t enc_p, mpz_t enc_alpha, mpz_t enc_beta, mpz_t dec_p, mpz_t dec_a,
                          unsigned bits, uint32_t prime_second, uint32_t generator_second) {
    seed_random(prime_second);
    draw_key_prime(enc_p, bits);
    mpz_set(dec_p, enc_p);
    seed_random(generator_second);
    draw_key_generator(enc_alpha, dec_a, enc_beta, enc_p);
}
