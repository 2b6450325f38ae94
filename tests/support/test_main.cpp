// Test entry: installs the counting GMP allocator before any test creates a number.
#include "tests/support/gmp_counter.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    install_gmp_counter();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
