// Number arrays to and from digit strings, so that tests can state and compare numbers as text.
#pragma once

#include "engine/numbers.h"

#include <gmp.h>

#include <cstring>
#include <string>
#include <vector>

// x in the radix, printed into a string of the test's own (no GMP-allocated text to release).
inline std::string digits_of(mpz_srcptr x, int radix = 10) {
    std::string text(mpz_sizeinbase(x, radix) + 2, '\0');
    mpz_get_str(&text[0], radix, x);
    text.resize(strlen(text.c_str()));
    return text;
}

inline std::vector<std::string> digits_of(const NumberArray &numbers, int radix = 10) {
    std::vector<std::string> all;
    for (size_t i = 0; i < numbers.size(); ++i)
        all.push_back(digits_of(numbers[i], radix));
    return all;
}

// An obtained array of the numbers written in the radix.
inline NumberArray array_of(const std::vector<std::string> &values, int radix = 10) {
    NumberArray numbers;
    if (numbers.obtain(values.size()))
        for (size_t i = 0; i < values.size(); ++i)
            mpz_set_str(numbers[i], values[i].c_str(), radix);
    return numbers;
}
