// The key file of the command line: lines "name = value" for p, alpha, beta and a.
#pragma once

#include <string>

struct KeyFile {
    // Field texts by name; has_* tells whether the file named the value at all, *_line on which
    // line (counted from 1) it did, *_end the last line it went on to (the same line when it did
    // not go on).
    std::string p, alpha, beta, a;
    bool has_p = false, has_alpha = false, has_beta = false, has_a = false;
    size_t p_line = 0, alpha_line = 0, beta_line = 0, a_line = 0;
    size_t p_end = 0, alpha_end = 0, beta_end = 0, a_end = 0;
};

// The most bytes a key file may hold: its four lines take well under a kilobyte.
constexpr size_t MAX_KEY_FILE_BYTES = 64 * 1024;

// Sets key from the text of a key file: lines end in LF or CR LF (the last needs none), blanks
// around "=" and around the value are dropped, blank lines are skipped, and a line without "="
// that holds nothing but digits of the radix (2 to 36) continues the value before it, as a number
// that a trace wrapped goes on under itself. Returns false with the reason in why, naming the
// line, for a line that names no known value, names one twice, holds a zero byte, or has no "="
// and is not such a continuation.
bool parse_key_file(KeyFile &key, std::string &why, const std::string &text, int radix);

// What a message about the value of name ("p", "alpha", "beta" or "a") adds to name it: " (lines
// 3 to 5 of the key file)" for a value that went on over lines, "" for one of a single line.
std::string value_lines(const KeyFile &key, const std::string &name);

// The bytes as a message may show them: control bytes (C0, DEL and C1) and bytes that are not
// UTF-8 as \x1b, so that text from a file never reaches a terminal as its commands.
std::string shown(const std::string &bytes);

// Checks every value the file names against the number text rules in the radix (2 to 36) and
// against the MAX_FIELD_CHARS characters that the program reads of a key field. Returns false,
// with why naming the line (or lines, for a value that went on), the value's name and the radix,
// for a non-empty value that is not a number in the radix or is longer; where every value of the
// file reads in radix 10, 16 or 36, the first such radix is suggested. Empty values pass: the
// commands ask for them.
bool check_key_numbers(std::string &why, const KeyFile &key, int radix);

// The radix, 10 or 16 and other than radix, in which every value of the file reads as a number
// and together they make a key that can work (p an odd prime, alpha and beta from 1 to p - 1, a
// below p - 1, as far as the file holds them); 0 when neither does. A decimal key read in radix 16
// parses, but rarely gives a prime: this names the likely mistake.
int radix_of_usable_key(const KeyFile &key, int radix);

// "did you mean --radix N?" for radix_of_usable_key's N, or "" when there is none.
std::string radix_hint(const KeyFile &key, int radix);
