// Tests of the safe-prime search and of key pair generation.
#include "engine/keygen.h"
#include "engine/random_source.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"
#include "tests/support/reference_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class KeyGeneration : public LeakCheckedTest {};

bool small_prime(unsigned long n) {
    if (n < 2)
        return false;
    for (unsigned long d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// The search's own rule, with trial division: an even start is made odd and tested, an odd
// start is skipped.
unsigned long trial_division_next_safe_prime(unsigned long n) {
    if (n % 2 == 0) {
        ++n;
        if (small_prime(n) && small_prime((n - 1) / 2))
            return n;
    }
    do
        n += 2;
    while (!(small_prime(n) && small_prime((n - 1) / 2)));
    return n;
}

TEST_F(KeyGeneration, NextSafePrimeExamples) {
    struct Case {
        unsigned long start, expected;
    };
    // 11 is odd, so it is never tested itself; 3 passes the first test but (3 - 1) / 2 = 1 is no
    // prime.
    const Case cases[] = {{10, 11}, {11, 23}, {2, 5},   {0, 5},   {1, 5},  {4, 5},
                          {5, 7},   {6, 7},   {22, 23}, {23, 47}, {46, 47}};
    for (const Case &c : cases) {
        mpz_t n;
        mpz_init_set_ui(n, c.start);
        next_safe_prime(n);
        EXPECT_EQ(mpz_get_ui(n), c.expected) << "start " << c.start;
        mpz_clear(n);
    }
}

TEST_F(KeyGeneration, NextSafePrimeAgreesWithTrialDivisionForEverySmallStart) {
    mpz_t n;
    mpz_init(n);
    for (unsigned long start = 0; start <= 5000; ++start) {
        mpz_set_ui(n, start);
        next_safe_prime(n);
        ASSERT_EQ(mpz_get_ui(n), trial_division_next_safe_prime(start)) << "start " << start;
    }
    mpz_clear(n);
}

struct Key {
    mpz_t p, alpha, beta, dec_p, a;
    Key() { mpz_inits(p, alpha, beta, dec_p, a, nullptr); }
    ~Key() { mpz_clears(p, alpha, beta, dec_p, a, nullptr); }
    void generate(unsigned bits) { generate_key_pair(p, alpha, beta, dec_p, a, bits); }
};

// Every property a key of `bits` bits must have.
void expect_valid_key(const Key &key, unsigned bits) {
    EXPECT_EQ(mpz_sizeinbase(key.p, 2), bits);
    EXPECT_NE(mpz_probab_prime_p(key.p, 25), 0);
    mpz_t q, t;
    mpz_inits(q, t, nullptr);
    mpz_sub_ui(q, key.p, 1);
    mpz_tdiv_q_2exp(q, q, 1);
    EXPECT_NE(mpz_probab_prime_p(q, 25), 0) << "(p - 1) / 2 must be prime";
    EXPECT_EQ(mpz_cmp(key.dec_p, key.p), 0);

    // alpha generates the whole group: neither alpha^2 nor alpha^q is 1, and it is no multiple
    // of p.
    EXPECT_GT(mpz_sgn(key.alpha), 0);
    EXPECT_LT(mpz_cmp(key.alpha, key.p), 0);
    mpz_powm_ui(t, key.alpha, 2, key.p);
    EXPECT_NE(mpz_cmp_ui(t, 1), 0);
    mpz_powm(t, key.alpha, q, key.p);
    EXPECT_NE(mpz_cmp_ui(t, 1), 0);

    EXPECT_GE(mpz_sgn(key.a), 0);
    mpz_sub_ui(t, key.p, 2);
    EXPECT_LE(mpz_cmp(key.a, t), 0);
    mpz_powm(t, key.alpha, key.a, key.p);
    EXPECT_EQ(mpz_cmp(key.beta, t), 0);
    mpz_clears(q, t, nullptr);
}

TEST_F(KeyGeneration, KeysOfManyLengthsHaveEveryProperty) {
    // Lengths at and around the word boundaries, and the bounds the dialog allows.
    const unsigned lengths[] = {20, 21, 31, 32, 33, 63, 64, 65, 96, 128, 200};
    for (unsigned bits : lengths) {
        for (time_t second : {1766369000, 1766369001}) {
            freeze_clock(second);
            Key key;
            key.generate(bits);
            SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
            expect_valid_key(key, bits);
        }
    }
}

TEST_F(KeyGeneration, TheSameSecondGivesTheSameKey) {
    for (unsigned bits : {20u, 64u, 200u}) {
        freeze_clock(1766369000);
        Key first, second;
        first.generate(bits);
        second.generate(bits);
        EXPECT_EQ(mpz_cmp(first.p, second.p), 0);
        EXPECT_EQ(mpz_cmp(first.alpha, second.alpha), 0);
        EXPECT_EQ(mpz_cmp(first.a, second.a), 0);
        EXPECT_EQ(mpz_cmp(first.beta, second.beta), 0);

        freeze_clock(1766369007);
        Key other;
        other.generate(bits);
        EXPECT_NE(mpz_cmp(first.a, other.a), 0) << bits << " bits";
    }
}

// Keys pinned for fixed seconds: the same second must give these numbers on every platform.
TEST_F(KeyGeneration, PinnedKeys) {
    struct Case {
        time_t second;
        unsigned bits;
        const char *p, *alpha, *beta, *a;
    };
    const Case cases[] = {
#include "tests/pinned_keys.inc"
    };
    for (const Case &c : cases) {
        freeze_clock(c.second);
        Key key;
        key.generate(c.bits);
        char *text[4] = {mpz_get_str(nullptr, 10, key.p), mpz_get_str(nullptr, 10, key.alpha),
                         mpz_get_str(nullptr, 10, key.beta), mpz_get_str(nullptr, 10, key.a)};
        EXPECT_STREQ(text[0], c.p) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[1], c.alpha) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[2], c.beta) << c.bits << " bits at " << c.second;
        EXPECT_STREQ(text[3], c.a) << c.bits << " bits at " << c.second;
        void (*release)(void *, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        for (char *t : text)
            release(t, strlen(t) + 1);
    }
}

// After the second reseed the first generator candidate is drawn exactly like the first prime
// start: the first word_count(mask) words of the stream, masked. Where that candidate is
// acceptable, it is the key's alpha.
TEST_F(KeyGeneration, FirstGeneratorCandidateIsTheFirstWordsOfTheStream) {
    const unsigned bits = 40;
    mpz_t mask, candidate, t, q;
    mpz_inits(mask, candidate, t, q, nullptr);
    mpz_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);
    int checked = 0;
    for (time_t second = 1766369000; checked < 5; ++second) {
        freeze_clock(second);
        Key key;
        key.generate(bits);
        seed_random(static_cast<uint32_t>(second));
        random_limbs(candidate, word_count(mask));
        mpz_and(candidate, candidate, mask);
        if (mpz_sgn(candidate) == 0 || mpz_cmp(candidate, key.p) >= 0)
            continue;
        mpz_sub_ui(q, key.p, 1);
        mpz_tdiv_q_2exp(q, q, 1);
        mpz_powm_ui(t, candidate, 2, key.p);
        bool square_is_one = mpz_cmp_ui(t, 1) == 0;
        mpz_powm(t, candidate, q, key.p);
        if (square_is_one || mpz_cmp_ui(t, 1) == 0)
            continue;
        EXPECT_EQ(mpz_cmp(key.alpha, candidate), 0) << "second " << second;
        ++checked;
    }
    mpz_clears(mask, candidate, t, q, nullptr);
}

// The number as hexadecimal text, for failure messages.
std::string hex(const mpz_t x) {
    std::string text(mpz_sizeinbase(x, 16) + 2, '\0');
    mpz_get_str(&text[0], 16, x);
    text.resize(strlen(text.c_str()));
    return text;
}

// Runs the sieving search with the given shape (or next_safe_prime for a window of 0) and the
// plain search from the same start; true when they end on the same number.
::testing::AssertionResult same_search(const mpz_t start, size_t window = 0,
                                       uint32_t sieve_limit = 0) {
    mpz_t fast, plain;
    mpz_init_set(fast, start);
    mpz_init_set(plain, start);
    if (window == 0)
        next_safe_prime(fast);
    else
        sieve_next_safe_prime(fast, window, sieve_limit);
    reference_next_safe_prime(plain);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (mpz_cmp(fast, plain) != 0)
        result = ::testing::AssertionFailure()
                 << "start 0x" << hex(start) << ": sieve gives 0x" << hex(fast) << ", plain 0x"
                 << hex(plain) << " (window " << window << ", sieve limit " << sieve_limit << ")";
    mpz_clears(fast, plain, nullptr);
    return result;
}

// Random starts of at most `bits` bits from the program's own generator, seeded with `seed`.
void random_start(mpz_t x, unsigned bits) {
    random_limbs(x, (bits + 31) / 32);
    mpz_tdiv_r_2exp(x, x, bits);
}

TEST_F(KeyGeneration, SearchEqualsThePlainSearchFromRandomStarts) {
    struct Case {
        unsigned bits;
        int starts;
    };
    // Many small starts, where the plain search is cheap, and fewer up to the dialog's 200 bits;
    // word and limb boundaries included.
    const Case cases[] = {{20, 3000}, {21, 500}, {31, 300}, {32, 600}, {33, 300},
                          {48, 200},  {63, 100}, {64, 120}, {65, 60},  {96, 30},
                          {128, 16},  {160, 8},  {200, 8}};
    mpz_t start;
    mpz_init(start);
    for (const Case &c : cases) {
        seed_random(c.bits);
        for (int i = 0; i < c.starts; ++i) {
            random_start(start, c.bits);
            ASSERT_TRUE(same_search(start)) << c.bits << " bits";
        }
    }
    mpz_clear(start);
}

TEST_F(KeyGeneration, SearchEqualsThePlainSearchAroundPowersOfTwo) {
    // Key generation starts below 2^bits and searches past 2^(bits - 1) or 2^bits; these starts
    // sit right at both ends.
    mpz_t power, start;
    mpz_inits(power, start, nullptr);
    for (unsigned bits : {20u, 32u, 33u, 64u, 65u, 128u, 200u}) {
        for (unsigned top : {bits - 1, bits}) {
            mpz_set_ui(power, 1);
            mpz_mul_2exp(power, power, top);
            for (long offset = -2; offset <= 0; ++offset) {
                if (offset < 0)
                    mpz_sub_ui(start, power, static_cast<unsigned long>(-offset));
                else
                    mpz_add_ui(start, power, static_cast<unsigned long>(offset));
                ASSERT_TRUE(same_search(start)) << "2^" << top << " + " << offset;
            }
        }
    }
    mpz_clears(power, start, nullptr);
}

TEST_F(KeyGeneration, EverySieveShapeGivesThePlainResult) {
    struct Shape {
        size_t window;
        uint32_t sieve_limit;
        long last_small_start;
    };
    // Windows of one candidate put every candidate at a window edge; sieve primes larger than
    // the candidates make the sieve meet candidates and halves that are sieve primes themselves.
    // Large windows and sieves cost more for each small start, so they get fewer.
    const Shape shapes[] = {{1, 3, 3000},
                            {1, 64, 3000},
                            {2, 5, 3000},
                            {3, 1000, 3000},
                            {7, 1u << 16, 600},
                            {64, 1u << 22, 40},
                            {MAX_SAFE_PRIME_WINDOW, 64, 600},
                            {MAX_SAFE_PRIME_WINDOW, 1u << 22, 40}};
    mpz_t start;
    mpz_init(start);
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(testing::Message()
                     << "window " << shape.window << ", limit " << shape.sieve_limit);
        for (long s = -12; s <= shape.last_small_start; ++s) {
            mpz_set_si(start, s);
            ASSERT_TRUE(same_search(start, shape.window, shape.sieve_limit));
        }
        // Around the largest sieve prime below 2^22 (4194301) and twice it plus one, where the
        // window's first candidate or its half is the last sieve prime.
        for (unsigned long centre : {4194301ul, 8388603ul}) {
            for (unsigned long s = centre - 12; s <= centre + 12; s += 3) {
                mpz_set_ui(start, s);
                ASSERT_TRUE(same_search(start, shape.window, shape.sieve_limit));
            }
        }
        seed_random(static_cast<uint32_t>(shape.window + shape.sieve_limit));
        for (unsigned bits : {40u, 100u}) {
            for (int i = 0; i < 2; ++i) {
                random_start(start, bits);
                ASSERT_TRUE(same_search(start, shape.window, shape.sieve_limit));
            }
        }
    }
    mpz_clear(start);
}

// The key from generate_key_pair and from the plain form for one second; empty when they agree.
std::string key_difference(time_t second, unsigned bits) {
    freeze_clock(second);
    Key fast, plain;
    fast.generate(bits);
    reference_generate_key_pair(plain.p, plain.alpha, plain.beta, plain.dec_p, plain.a, bits);
    const char *names[] = {"p", "alpha", "beta", "dec_p", "a"};
    mpz_srcptr fast_numbers[] = {fast.p, fast.alpha, fast.beta, fast.dec_p, fast.a};
    mpz_srcptr plain_numbers[] = {plain.p, plain.alpha, plain.beta, plain.dec_p, plain.a};
    for (int i = 0; i < 5; ++i)
        if (mpz_cmp(fast_numbers[i], plain_numbers[i]) != 0)
            return std::string(names[i]) + " 0x" + hex(fast_numbers[i]) + " instead of 0x" +
                   hex(plain_numbers[i]);
    return "";
}

TEST_F(KeyGeneration, KeysEqualThePlainFormForTheSameSecond) {
    struct Case {
        unsigned bits;
        int seconds;
    };
    const Case cases[] = {{20, 60}, {21, 20}, {24, 20}, {31, 20}, {32, 30}, {33, 20},
                          {40, 20}, {63, 15}, {64, 20}, {65, 15}, {96, 10}, {127, 4},
                          {128, 4}, {129, 4}, {160, 4}, {199, 3}, {200, 6}};
    for (const Case &c : cases)
        for (int i = 0; i < c.seconds; ++i) {
            time_t second = 1766369000 + 7919 * i + c.bits;
            EXPECT_EQ(key_difference(second, c.bits), "") << c.bits << " bits, second " << second;
        }
}

TEST_F(KeyGeneration, KeysEqualThePlainFormAt512Bits) {
    // The plain search takes over a second for a typical 512-bit start; in these seconds the
    // first start already has 512 bits and lies a few thousand below its safe prime, so that the
    // plain form finishes quickly.
    for (time_t second : {1766369034, 1766369067, 1766369331})
        EXPECT_EQ(key_difference(second, 512), "") << "second " << second;
}

} // namespace

namespace {

// A traced step with its numbers kept as decimal texts.
struct RecordedStep {
    KeyStep step;
    std::string start, value, square, half_power;
};

void record(void *context, const KeyStep &step) {
    auto &steps = *static_cast<std::vector<RecordedStep> *>(context);
    auto text = [](mpz_srcptr x) { return x ? digits_of(x) : std::string(); };
    steps.push_back(
        {step, text(step.start), text(step.value), text(step.square), text(step.half_power)});
}

// A clock that moves on by one second at every reading, so that the two reseeds of a key pair
// read different seconds, as when the prime search crosses a second boundary.
time_t ticking_second = 0;
time_t ticking_clock() {
    return ticking_second++;
}

// Replays the recorded steps on the generator and checks each against the plain algorithm.
std::string replay_difference(const std::vector<RecordedStep> &steps, unsigned bits) {
    mpz_t mask, x, p, q, t;
    mpz_inits(mask, x, p, q, t, nullptr);
    mpz_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, bits);
    mpz_sub_ui(mask, mask, 1);
    std::string problem;
    for (size_t i = 0; i < steps.size() && problem.empty(); ++i) {
        const KeyStep &s = steps[i].step;
        std::string at = "step " + std::to_string(i) + ": ";
        switch (s.kind) {
        case KEY_STEP_SEED:
            seed_random(s.second);
            break;
        case KEY_STEP_PRIME_SEARCH: {
            random_limbs(x, s.words);
            mpz_and(x, x, mask);
            if (digits_of(x) != steps[i].start) {
                problem = at + "start " + steps[i].start + ", the stream gives " + digits_of(x);
                break;
            }
            // Walk the plain search candidate by candidate, counting.
            uint64_t candidates = 0;
            mpz_add_ui(x, x, mpz_even_p(x) ? 1 : 2);
            for (;; mpz_add_ui(x, x, 2)) {
                ++candidates;
                mpz_sub_ui(q, x, 1);
                mpz_tdiv_q_2exp(q, q, 1);
                if (mpz_probab_prime_p(x, 25) && mpz_probab_prime_p(q, 25))
                    break;
            }
            size_t length = mpz_sizeinbase(x, 2);
            KeyVerdict verdict = length == bits  ? KEY_KEPT
                                 : length < bits ? KEY_TOO_SHORT
                                                 : KEY_TOO_LONG;
            if (digits_of(x) != steps[i].value || candidates != s.candidates ||
                verdict != s.verdict)
                problem = at + "search ends on " + steps[i].value + " after " +
                          std::to_string(s.candidates) + ", the plain search on " + digits_of(x) +
                          " after " + std::to_string(candidates);
            if (verdict == KEY_KEPT) {
                mpz_set(p, x);
                mpz_sub_ui(q, p, 1);
                mpz_tdiv_q_2exp(q, q, 1);
            }
            break;
        }
        case KEY_STEP_GENERATOR: {
            random_limbs(x, s.words);
            mpz_and(x, x, mask);
            KeyVerdict verdict;
            std::string square, half_power;
            if (mpz_cmp(x, p) > 0) {
                verdict = KEY_ABOVE_P;
            } else if (mpz_sgn(x) == 0 || mpz_cmp(x, p) == 0) {
                verdict = KEY_ZERO_OR_P;
            } else {
                mpz_powm_ui(t, x, 2, p);
                square = digits_of(t);
                if (mpz_cmp_ui(t, 1) == 0) {
                    verdict = KEY_SQUARE_IS_ONE;
                } else {
                    mpz_powm(t, x, q, p);
                    half_power = digits_of(t);
                    verdict = mpz_cmp_ui(t, 1) == 0 ? KEY_HALF_POWER_IS_ONE : KEY_ACCEPTED;
                }
            }
            if (digits_of(x) != steps[i].value || verdict != s.verdict ||
                square != steps[i].square || half_power != steps[i].half_power)
                problem = at + "generator candidate " + steps[i].value + " differs";
            break;
        }
        case KEY_STEP_EXPONENT:
            random_limbs(x, s.words);
            mpz_and(x, x, mask);
            mpz_sub_ui(t, p, 2);
            if (digits_of(x) != steps[i].value ||
                (mpz_cmp(x, t) > 0 ? KEY_ABOVE_BOUND : KEY_ACCEPTED) != s.verdict)
                problem = at + "exponent draw " + steps[i].value + " differs";
            break;
        case KEY_STEP_BETA:
            break;
        }
    }
    mpz_clears(mask, x, p, q, t, nullptr);
    return problem;
}

} // namespace

// The trace of a key pair is the plain algorithm step by step, and its key is the program's own.
TEST_F(KeyGeneration, TracedStepsAreThePlainAlgorithmsAndGiveTheSameKey) {
    struct Case {
        unsigned bits;
        time_t second;
        bool ticking; // the second reseed reads the next second
    };
    const Case cases[] = {
        {20, 1766369000, false},    {20, 1766371278, false},
        {24, 1797933600, false},    {33, 1766369123, false},
        {40, -2147483648LL, false}, {64, 1766369000, false},
        {20, 1766369000, true},     {48, -2, true}}; // -2: the seeds 2^32 - 2 and 2^32 - 1
    for (const Case &c : cases) {
        std::vector<RecordedStep> steps;
        Key traced, plain;
        if (c.ticking) {
            ticking_second = c.second;
            set_random_clock(ticking_clock);
        } else {
            freeze_clock(c.second);
        }
        generate_key_pair_traced(traced.p, traced.alpha, traced.beta, traced.dec_p, traced.a,
                                 c.bits, record, &steps);
        if (c.ticking)
            ticking_second = c.second;
        else
            freeze_clock(c.second);
        plain.generate(c.bits);
        EXPECT_EQ(mpz_cmp(traced.p, plain.p), 0) << c.bits << " bits at " << c.second;
        EXPECT_EQ(mpz_cmp(traced.a, plain.a), 0) << c.bits << " bits at " << c.second;
        EXPECT_EQ(mpz_cmp(traced.beta, plain.beta), 0) << c.bits << " bits at " << c.second;

        // Two seeds, the searches, the candidates, the draws, beta: in this order.
        ASSERT_GE(steps.size(), 6u);
        EXPECT_EQ(steps.front().step.kind, KEY_STEP_SEED);
        EXPECT_EQ(steps.front().step.second, static_cast<uint32_t>(c.second));
        EXPECT_EQ(steps.back().step.kind, KEY_STEP_BETA);
        EXPECT_EQ(steps.back().value, digits_of(plain.beta));
        size_t seeds = 0;
        for (const RecordedStep &s : steps) {
            if (s.step.kind == KEY_STEP_SEED) {
                EXPECT_EQ(s.step.second, static_cast<uint32_t>(c.second + (c.ticking ? seeds : 0)));
            }
            seeds += s.step.kind == KEY_STEP_SEED;
        }
        EXPECT_EQ(seeds, 2u);
        EXPECT_EQ(replay_difference(steps, c.bits), "") << c.bits << " bits at " << c.second;
    }
}
