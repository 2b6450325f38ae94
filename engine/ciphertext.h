// Ciphertext text: numbers written in the radix, each followed by an underscore.
#pragma once

#include "engine/numbers.h"

// Returns a new text (text_alloc) of every number of numbers in the radix (2 to 36), lower-case,
// each followed by "_"; nullptr for another radix or when the memory cannot be obtained; the
// caller releases it with text_free.
char *format_ciphertext(const NumberArray &numbers, int radix);

// Returns one number per "_" in text: number t parsed from the characters before the t-th "_"
// (white space ignored; an invalid or empty token gives 0), characters after the last "_"
// ignored. Nothing for a radix outside 2 to 36 or when the memory cannot be obtained; the
// caller releases the array.
NumberArray parse_ciphertext(const char *text, int radix);
