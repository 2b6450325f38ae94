// A test fixture that fails a test which leaves a GMP block or a program buffer behind.
#pragma once

#include "engine/memory.h"
#include "engine/random_source.h"
#include "tests/support/gmp_counter.h"

#include <gtest/gtest.h>

class LeakCheckedTest : public testing::Test {
  protected:
    void SetUp() override {
        gmp_before_ = gmp_live_blocks();
        memory_before_ = memory_live_blocks();
    }
    void TearDown() override {
        memory_fail_at(0);
        set_random_clock(nullptr);
        EXPECT_EQ(gmp_live_blocks(), gmp_before_) << "GMP blocks left behind";
        EXPECT_EQ(memory_live_blocks(), memory_before_) << "program buffers left behind";
    }

  private:
    long gmp_before_ = 0;
    long memory_before_ = 0;
};
