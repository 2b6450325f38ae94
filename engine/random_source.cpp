// The random word source: a bit-exact rendering of the C library's default random() generator,
// so that one clock second gives the same numbers on every platform the program is built for.
#include "engine/random_source.h"

namespace {

// Degree and separation of the trinomial x^31 + x^3 + 1 behind the default generator.
constexpr int DEGREE = 31;
constexpr int SEPARATION = 3;

struct Generator {
    uint32_t state[DEGREE];
    int front; // position of the value SEPARATION places back, updated in place
    int rear;  // position of the value DEGREE places back
    bool seeded;
};

Generator generator = {{0}, 0, 0, false};
RandomClock random_clock = nullptr;

uint32_t step(Generator &g) {
    g.state[g.front] += g.state[g.rear];
    uint32_t result = g.state[g.front] >> 1;
    g.front = (g.front + 1) % DEGREE;
    g.rear = (g.rear + 1) % DEGREE;
    return result;
}

} // namespace

size_t word_count(const mpz_t x) {
    if (mpz_sgn(x) == 0)
        return 0;
    return (mpz_sizeinbase(x, 2) + 31) / 32;
}

void seed_random(uint32_t seed) {
    Generator &g = generator;
    // The C library stores the seed in a signed 32-bit word, so seeds from 2^31 on start the
    // recurrence from a negative value; the arithmetic below follows it exactly.
    int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
    g.state[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < DEGREE; ++i) {
        // 16807 * word mod (2^31 - 1) by Schrage's method, without overflowing 32 bits.
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        g.state[i] = static_cast<uint32_t>(word);
    }
    g.front = SEPARATION;
    g.rear = 0;
    g.seeded = true;
    for (int i = 0; i < 10 * DEGREE; ++i)
        step(g);
}

uint32_t next_random() {
    if (!generator.seeded)
        seed_random(1); // the C library's initial state is that of seed 1
    return step(generator);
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
