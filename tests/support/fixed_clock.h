// Holds the random source's clock at a chosen second for the length of a test.
#pragma once

#include "engine/random_source.h"

#include <ctime>

inline time_t &fixed_clock_value() {
    static time_t value = 0;
    return value;
}

inline time_t fixed_clock() { return fixed_clock_value(); }

// Makes reseed_random read `second` until set_random_clock(nullptr).
inline void freeze_clock(time_t second) {
    fixed_clock_value() = second;
    set_random_clock(fixed_clock);
}
