// The random word source: a bit-exact rendering of the C library's default random() generator,
// so that one clock second gives the same numbers on every platform the program is built for.
#include "engine/random_source.h"

namespace {

// Separation of the trinomial x^31 + x^3 + 1 behind the default generator.
constexpr int SEPARATION = 3;

RandomState generator;
bool seeded = false;
RandomClock random_clock = nullptr;

} // namespace

size_t word_count(const mpz_t x) {
    if (mpz_sgn(x) == 0)
        return 0;
    return (mpz_sizeinbase(x, 2) + 31) / 32;
}

void random_state_seed(RandomState &g, uint32_t seed) {
    // The C library stores the seed in a signed 32-bit word, so seeds from 2^31 on start the
    // recurrence from a negative value; the arithmetic below follows it exactly.
    int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
    g.words[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < RANDOM_DEGREE; ++i) {
        // 16807 * word mod (2^31 - 1) by Schrage's method, without overflowing 32 bits.
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        g.words[i] = static_cast<uint32_t>(word);
    }
    g.front = SEPARATION;
    g.rear = 0;
    for (int i = 0; i < 10 * RANDOM_DEGREE; ++i)
        random_state_next(g);
}

uint32_t random_state_next(RandomState &g) {
    g.words[g.front] += g.words[g.rear];
    uint32_t result = g.words[g.front] >> 1;
    g.front = (g.front + 1) % RANDOM_DEGREE;
    g.rear = (g.rear + 1) % RANDOM_DEGREE;
    return result;
}

uint32_t random_state_word(RandomState &g) {
    uint32_t r1 = random_state_next(g);
    uint32_t r2 = random_state_next(g);
    return r1 ^ (r2 << 1);
}

void seed_random(uint32_t seed) {
    random_state_seed(generator, seed);
    seeded = true;
}

uint32_t next_random() {
    if (!seeded)
        seed_random(1); // the C library's initial state is that of seed 1
    return random_state_next(generator);
}

uint32_t reseed_random() {
    time_t now = random_clock ? random_clock() : time(nullptr);
    uint32_t seed = static_cast<uint32_t>(now);
    seed_random(seed);
    return seed;
}

RandomClock set_random_clock(RandomClock clock) {
    RandomClock previous = random_clock;
    random_clock = clock;
    return previous;
}

void random_limbs(mpz_t x, size_t n) {
    // Words are drawn least significant first and imported in chunks, so that no allocation of
    // the program's own is needed however large n is.
    constexpr size_t CHUNK = 64;
    uint32_t words[CHUNK];
    mpz_set_ui(x, 0);
    mpz_t part;
    mpz_init(part);
    for (size_t done = 0; done < n; done += CHUNK) {
        size_t count = n - done < CHUNK ? n - done : CHUNK;
        for (size_t i = 0; i < count; ++i) {
            uint32_t r1 = next_random();
            uint32_t r2 = next_random();
            words[i] = r1 ^ (r2 << 1);
        }
        mpz_import(part, count, -1, sizeof(uint32_t), 0, 0, words);
        mpz_mul_2exp(part, part, 32 * done);
        mpz_add(x, x, part);
    }
    mpz_clear(part);
}
