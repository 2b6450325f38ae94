// Random word source: the additive feedback generator, its reseeding from the clock, and random
// integers assembled from it 32 bits at a time.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

// Returns the number of 32-bit words needed for the magnitude of x; 0 for x = 0.
size_t word_count(const mpz_t x);

// Degree of the generator: the words of its state.
constexpr int RANDOM_DEGREE = 31;

// A generator state of its own, apart from the process's: for searches that redo many seconds'
// draws on several threads at once.
struct RandomState {
    uint32_t words[RANDOM_DEGREE];
    int front; // position of the value 3 places back, updated in place
    int rear;  // position of the value RANDOM_DEGREE places back
};

// Sets state as the C library's srandom(seed) sets its own at the default state size; a seed of 0
// acts as 1.
void random_state_seed(RandomState &state, uint32_t seed);

// Returns the state's next value, 0 to 2^31 - 1, as the C library's random() would.
uint32_t random_state_next(RandomState &state);

// Returns the next 32-bit word of the state's stream as random_limbs builds one: two values.
uint32_t random_state_word(RandomState &state);

// Replaces the process's generator state as the C library's srandom(seed) does; a seed of 0 acts
// as 1.
void seed_random(uint32_t seed);

// Returns the generator's next value, 0 to 2^31 - 1, as the C library's random() would.
uint32_t next_random();

// Seeds the generator with the clock's current calendar second, truncated to 32 bits; returns
// that seed.
uint32_t reseed_random();

// Sets x (initialised by the caller) to a random non-negative integer of at most n words: word 0
// least significant, each word built from two generator values; n = 0 gives 0.
void random_limbs(mpz_t x, size_t n);

// The clock that reseed_random reads: whole seconds, like time(NULL).
using RandomClock = time_t (*)();

// Makes reseed_random read clock instead of time(NULL), nullptr restores time(NULL); returns the
// clock read until now (nullptr for time(NULL)). The command line's --at and the tests hold the
// clock at a chosen second with it.
RandomClock set_random_clock(RandomClock clock);
