// Reads key files: the public key file the dialog saves, and the output of keygen.
#include "cli/keyfile.h"

#include "app/form.h"

#include <gmp.h>

namespace {

std::string trimmed(const std::string &s) {
    const char *blanks = " \t";
    size_t start = s.find_first_not_of(blanks);
    if (start == std::string::npos)
        return "";
    size_t end = s.find_last_not_of(blanks);
    return s.substr(start, end - start + 1);
}

// Whether the text holds nothing but digits of the radix, at least one.
bool only_digits(const std::string &text, int radix) {
    for (char ch : text) {
        int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10
                                             : 36;
        if (digit >= radix)
            return false;
    }
    return !text.empty();
}

// The length of the UTF-8 sequence at text[i] of a character that is no control character, or 0
// for a byte that starts none (a stray continuation byte, an overlong form, a surrogate, a
// character beyond U+10FFFF, or a control byte of C0, DEL or C1).
size_t printable_length(const std::string &text, size_t i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80)
        return b >= 0x20 && b != 0x7f ? 1 : 0;
    size_t length = b >= 0xc2 && b <= 0xdf   ? 2
                    : b >= 0xe0 && b <= 0xef ? 3
                    : b >= 0xf0 && b <= 0xf4 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    unsigned long code = b & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (c & 0x3f);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
        (code >= 0x80 && code <= 0x9f))
        return 0;
    return length;
}

} // namespace

std::string shown(const std::string &bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        size_t length = printable_length(bytes, i);
        if (length) {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        const char *hex = "0123456789abcdef";
        const unsigned char b = static_cast<unsigned char>(bytes[i++]);
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string value_lines(const KeyFile &key, const std::string &name) {
    const size_t first = name == "p"       ? key.p_line
                         : name == "alpha" ? key.alpha_line
                         : name == "beta"  ? key.beta_line
                                           : key.a_line;
    const size_t last = name == "p"       ? key.p_end
                        : name == "alpha" ? key.alpha_end
                        : name == "beta"  ? key.beta_end
                                          : key.a_end;
    if (last <= first)
        return "";
    return " (lines " + std::to_string(first) + " to " + std::to_string(last) + " of the key file)";
}

bool parse_key_file(KeyFile &key, std::string &why, const std::string &text, int radix) {
    std::string *previous = nullptr;
    size_t *previous_end = nullptr;
    size_t line_number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        const std::string where = "line " + std::to_string(line_number);
        // A zero byte would end the value where the program reads it, and the rest be lost.
        if (line.find('\0') != std::string::npos) {
            why = where + " holds a zero byte (at byte " + std::to_string(line.find('\0') + 1) +
                  " of the line), which no key file has";
            return false;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trimmed(line).empty())
            continue;

        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // Only a number's further digits go on over a line break, as the traces wrap a long
            // number; anything else is a mistake that joined to a value would hide.
            if (!previous || !only_digits(trimmed(line), radix)) {
                why = where + " is not \"name = value\"" +
                      (previous ? ", nor digits of radix " + std::to_string(radix) +
                                      " that continue the value before it"
                                : "");
                return false;
            }
            // The number's digits go on; the core ignores the line break between them.
            *previous += "\r\n" + trimmed(line);
            *previous_end = line_number;
            continue;
        }
        std::string name = trimmed(line.substr(0, eq));
        std::string value = trimmed(line.substr(eq + 1));
        std::string *slot = nullptr;
        bool *seen = nullptr;
        size_t *line_of = nullptr, *end_of = nullptr;
        if (name == "p") {
            slot = &key.p, seen = &key.has_p, line_of = &key.p_line, end_of = &key.p_end;
        } else if (name == "alpha") {
            slot = &key.alpha, seen = &key.has_alpha, line_of = &key.alpha_line;
            end_of = &key.alpha_end;
        } else if (name == "beta") {
            slot = &key.beta, seen = &key.has_beta, line_of = &key.beta_line;
            end_of = &key.beta_end;
        } else if (name == "a") {
            slot = &key.a, seen = &key.has_a, line_of = &key.a_line, end_of = &key.a_end;
        } else {
            why = where + " names \"" + shown(name) + "\", not one of p, alpha, beta, a";
            return false;
        }
        if (*seen) {
            why = where + " names " + name + " a second time";
            return false;
        }
        *seen = true;
        *line_of = *end_of = line_number;
        *slot = value;
        previous = slot;
        previous_end = end_of;
    }
    return true;
}

namespace {

struct NamedValue {
    const char *name;
    const std::string *text;
    bool present;
    size_t line, end;
};

// True when text is a number in the radix by the rules of the dialog's fields.
bool reads_as_number(const std::string &text, int radix) {
    mpz_t x;
    mpz_init(x);
    bool ok = mpz_set_str(x, text.c_str(), radix) == 0;
    mpz_clear(x);
    return ok;
}

} // namespace

bool check_key_numbers(std::string &why, const KeyFile &key, int radix) {
    const NamedValue values[] = {
        {"p", &key.p, key.has_p, key.p_line, key.p_end},
        {"alpha", &key.alpha, key.has_alpha, key.alpha_line, key.alpha_end},
        {"beta", &key.beta, key.has_beta, key.beta_line, key.beta_end},
        {"a", &key.a, key.has_a, key.a_line, key.a_end},
    };
    for (const NamedValue &v : values) {
        if (!v.present || v.text->empty())
            continue;
        // A value that went on over lines is named by all of them: its text is all of theirs.
        std::string where =
            (v.end > v.line ? "lines " + std::to_string(v.line) + " to " + std::to_string(v.end)
                            : "line " + std::to_string(v.line)) +
            ": the value of " + v.name;
        if (v.text->size() > MAX_FIELD_CHARS) {
            why = where + " has " + std::to_string(v.text->size()) +
                  " characters; the program reads at most " + std::to_string(MAX_FIELD_CHARS);
            return false;
        }
        if (reads_as_number(*v.text, radix))
            continue;
        why = where + " is not a number in radix " + std::to_string(radix);
        // A digit that a radix lacks is lacking in every smaller radix too, so only larger ones
        // can read the file; the first that reads all of it is the likely mistake.
        for (int other : {10, 16, 36}) {
            bool all = true;
            for (const NamedValue &w : values)
                all = all && (!w.present || w.text->empty() || reads_as_number(*w.text, other));
            if (all) {
                why += "; did you mean --radix " + std::to_string(other) + "?";
                break;
            }
        }
        return false;
    }
    return true;
}

int radix_of_usable_key(const KeyFile &key, int radix) {
    for (int other : {10, 16}) {
        if (other == radix || key.p.empty())
            continue;
        const std::string *texts[] = {&key.p, &key.alpha, &key.beta, &key.a};
        bool all = true;
        for (const std::string *t : texts)
            all = all && (t->empty() || reads_as_number(*t, other));
        if (!all)
            continue;
        mpz_t p, x;
        mpz_inits(p, x, nullptr);
        mpz_set_str(p, key.p.c_str(), other);
        bool usable = mpz_cmp_ui(p, 3) >= 0 && mpz_probab_prime_p(p, 25) != 0;
        for (const std::string *t : {&key.alpha, &key.beta, &key.a}) {
            if (!usable || t->empty())
                continue;
            mpz_set_str(x, t->c_str(), other);
            // alpha and beta from 1 to p - 1; a from 0 to p - 2.
            if (t == &key.a)
                mpz_add_ui(x, x, 1);
            usable = mpz_sgn(x) > 0 && mpz_cmp(x, p) < 0;
        }
        mpz_clears(p, x, nullptr);
        if (usable)
            return other;
    }
    return 0;
}

std::string radix_hint(const KeyFile &key, int radix) {
    int other = radix_of_usable_key(key, radix);
    return other ? "did you mean --radix " + std::to_string(other) + "?" : "";
}
