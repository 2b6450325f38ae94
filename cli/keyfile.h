// The key file of the command line: lines "name = value" for p, alpha, beta and a.
#pragma once

#include <string>

struct KeyFile {
    // Field texts by name; has_* tells whether the file named the value at all.
    std::string p, alpha, beta, a;
    bool has_p = false, has_alpha = false, has_beta = false, has_a = false;
};

// Sets key from the text of a key file: lines end in LF or CR LF (the last needs none), blanks
// around "=" and around the value are dropped, blank lines are skipped, and a line without "="
// continues the value before it (a field that held a line break). Returns false with the reason
// in why for a line that names no known value, names one twice, or continues nothing.
bool parse_key_file(KeyFile &key, std::string &why, const std::string &text);
