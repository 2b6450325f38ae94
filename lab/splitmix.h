// splitmix64, the lab's fixed pseudo-random numbers (rho's walks, the curves of the cofactor
// split, the solve's diagonal, the filter's row hashes, and the systems of the tests and
// benchmarks): the same on every build, and nothing to do with the random source keys come from.
#pragma once

#include <cstdint>

// A well-mixed function of z: splitmix64's finaliser.
inline uint64_t splitmix_mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The next number of the sequence that state holds; advances state.
inline uint64_t splitmix_next(uint64_t &state) {
    return splitmix_mix(state += 0x9E3779B97F4A7C15ull);
}
