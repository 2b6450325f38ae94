// A counting GMP allocator for the tests: every block GMP obtains is counted until it is freed.
#pragma once

// Routes GMP's allocations through the counter; called once, before any number exists.
void install_gmp_counter();

// Returns the number of blocks GMP holds now.
long gmp_live_blocks();
