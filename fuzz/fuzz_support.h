// What the fuzz targets share: choices read from the fuzzer's bytes, a check that stops the run
// with its reason, and the reading rules of number texts written out independently of GMP.
#pragma once

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run (libFuzzer then keeps the input) when a property does not hold.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);      \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

// The fuzzer's bytes, consumed from the front; once they run out every choice is 0 and every
// text empty, so any input is a complete run.
struct FuzzBytes {
    const uint8_t *data;
    size_t size;

    bool empty() const { return size == 0; }
    uint8_t byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    // A value from 0 to limit - 1 (limit >= 1) from two bytes.
    unsigned below(unsigned limit) {
        unsigned value = byte();
        value = value << 8 | byte();
        return value % limit;
    }
    // A text of at most max bytes, its length chosen first.
    std::string text(size_t max) {
        size_t length = below(static_cast<unsigned>(max) + 1);
        if (length > size)
            length = size;
        std::string out(reinterpret_cast<const char *>(data), length);
        data += length;
        size -= length;
        return out;
    }
    // Everything that is left.
    std::string rest() { return text(size); }
};

// The radix chosen by one byte: every value from 2 to 36.
inline int radix_of(uint8_t choice) {
    return 2 + choice % 35;
}

// White space as the number reader skips it.
inline bool is_number_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit (0 to 9, then a/A to z/Z for 10 to 35); 99 for any other byte.
inline int digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The number text rules: leading white space, an optional "-" straight before the first digit,
// then digits of the radix with white space anywhere among and after them. Sets x (initialised)
// and returns true for a valid text; returns false and leaves x alone otherwise. The text ends
// at its first zero byte, as a C string does.
inline bool reference_parse(mpz_t x, const std::string &whole, int radix) {
    std::string text = whole.substr(0, whole.find('\0'));
    size_t i = 0;
    while (i < text.size() && is_number_space(text[i]))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    if (i == text.size() || digit_value(text[i]) >= radix)
        return false;
    mpz_t value;
    mpz_init(value);
    for (; i < text.size(); ++i) {
        if (is_number_space(text[i]))
            continue;
        int digit = digit_value(text[i]);
        if (digit >= radix) {
            mpz_clear(value);
            return false;
        }
        mpz_mul_ui(value, value, static_cast<unsigned long>(radix));
        mpz_add_ui(value, value, static_cast<unsigned long>(digit));
    }
    if (negative)
        mpz_neg(value, value);
    mpz_set(x, value);
    mpz_clear(value);
    return true;
}

// x in the radix, printed into a string of the caller's (no GMP-allocated text).
inline std::string digits_of(mpz_srcptr x, int radix) {
    std::string text(mpz_sizeinbase(x, radix) + 2, '\0');
    mpz_get_str(&text[0], radix, x);
    text.resize(text.find('\0'));
    return text;
}

// True when text is x as the program prints it: lower-case digits of the radix, a "-" only for
// a negative value, no leading zero except in "0" itself.
inline bool is_printed_form(const std::string &text, int radix) {
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    if (text[i] == '0' && text.size() != 1)
        return false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if ((c >= 'A' && c <= 'Z') || digit_value(c) >= radix)
            return false;
    }
    return true;
}
