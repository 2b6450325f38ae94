// Makes each of a call's own allocations fail in turn and checks that the call reports it and
// keeps nothing.
#pragma once

#include "engine/memory.h"
#include "tests/support/gmp_counter.h"

#include <gtest/gtest.h>

// call() runs the function under test, releases whatever it returned, and says whether it got a
// result. It must succeed without failures; then, for k = 1 up to the number of requests it
// made, the k-th request fails, and the call must return nothing and leave no buffer or GMP
// block behind.
template <typename Call> void expect_every_allocation_failure_reported(Call call) {
    unsigned long before = memory_request_count();
    ASSERT_TRUE(call()) << "the call fails with every allocation granted";
    unsigned long requests = memory_request_count() - before;
    ASSERT_GT(requests, 0u) << "the call makes no allocation of its own";
    for (unsigned long k = 1; k <= requests; ++k) {
        long gmp_blocks = gmp_live_blocks();
        long buffers = memory_live_blocks();
        memory_fail_at(k);
        EXPECT_FALSE(call()) << "request " << k << " of " << requests << " failed";
        memory_fail_at(0);
        EXPECT_EQ(gmp_live_blocks(), gmp_blocks) << "request " << k << " of " << requests;
        EXPECT_EQ(memory_live_blocks(), buffers) << "request " << k << " of " << requests;
    }
}
