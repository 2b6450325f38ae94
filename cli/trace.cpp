// vorpelk-cli trace: key generation, encryption and decryption with every step and its numbers,
// as a table to read or as the lab's JSON document (lab/trace.h keeps the records). Each trace is
// checked against the command itself run at the same second, so what it shows is what the
// program does.
#include "lab/trace.h"
#include "app/cp1252.h"
#include "app/form.h"
#include "app/messages.h"
#include "app/seconds.h"
#include "cli/layout.h"
#include "cli/verbs.h"
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/ciphertext.h"
#include "engine/keygen.h"
#include "engine/memory.h"

#include <gmp.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string hex_bytes(const std::string &bytes, const char *between) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            out += between;
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

// The Windows-1252 bytes as UTF-8 text, with a dot for each byte that does not print.
std::string printable(const std::string &bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
        bool prints = (c >= 0x20 && c < 0x7f) || c >= 0xa0 ||
                      (c >= 0x80 && c != 0x81 && c != 0x8d && c != 0x8f && c != 0x90 && c != 0x9d);
        shown += prints ? std::string(1, static_cast<char>(c)) : std::string(".");
    }
    return cp1252_to_utf8(shown);
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A key file's value in the radix as a JSON string, null where the file lacks it.
std::string key_value_json(const std::string &value, int radix) {
    if (value.empty())
        return "null";
    mpz_t x;
    mpz_init(x);
    std::string text = mpz_set_str(x, value.c_str(), radix) == 0 ? radix_text(x, radix) : value;
    mpz_clear(x);
    return json_text(text);
}

std::string second_text(uint32_t second) {
    return std::to_string(second) + " (" + format_clock_second(second) + ")";
}

std::string words_text(size_t words) {
    return std::to_string(words) + (words == 1 ? " word" : " words") + " (" +
           std::to_string(32 * words) + " bits)";
}

// The block's bytes as lines that fit: the hexadecimal bytes broken between bytes under one
// another, then the text they spell; indent before each line.
std::string bytes_lines(const std::string &bytes, const std::string &indent, size_t columns) {
    const std::string label = indent + "bytes ";
    std::string out = label;
    size_t line = label.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && line + 3 > columns) {
            out += "\n" + std::string(label.size(), ' ');
            line = label.size();
        } else if (i > 0) {
            out += ' ';
            ++line;
        }
        out += hex_bytes(bytes.substr(i, 1), "");
        line += 2;
    }
    return out + "\n" + wrapped(indent + "\"" + printable(bytes) + "\"", columns);
}

std::string block_bits_line(uint64_t first_bit, uint64_t last_bit) {
    return "bits " + std::to_string(first_bit) + "-" + std::to_string(last_bit);
}

// --- trace keygen ---

std::string candidates_text(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " candidate" : " candidates");
}

const char *search_verdict(KeyVerdict v, unsigned bits, std::string &text) {
    text = v == KEY_KEPT        ? std::to_string(bits) + " bits: kept"
           : v == KEY_TOO_SHORT ? "shorter than " + std::to_string(bits) + " bits: thrown away"
                                : "longer than " + std::to_string(bits) + " bits: thrown away";
    return text.c_str();
}

// The note of a draw that is an earlier search's start again.
void print_repeat(std::ostream &out, const KeyTraceStep &s, const char *name, size_t columns) {
    if (!s.repeats_search)
        return;
    out << wrapped("  (the start of search " + std::to_string(s.repeats_search) +
                       " again: after the second seeding with the same second the stream "
                       "repeats its first words" +
                       (s.below_p.empty() ? std::string()
                                          : std::string("; p - ") + name + " = " + s.below_p) +
                       ")",
                   columns)
        << "\n";
}

void print_key_table(std::ostream &out, const KeyTrace &trace, size_t columns) {
    const unsigned bits = trace.bits;
    const size_t width = trace.width;
    out << "Key pair of " << bits << " bits, numbers in radix " << trace.radix << "\n";
    int seeds = 0;
    size_t search = 0, candidate = 0, draw = 0;
    for (const KeyTraceStep &s : trace.steps) {
        switch (s.kind) {
        case KEY_STEP_SEED:
            out << "\n"
                << wrapped(std::string("The random source is seeded") + (seeds++ ? " again" : "") +
                               " with the clock second " + second_text(s.second) + ".",
                           columns)
                << "\n";
            break;
        case KEY_STEP_PRIME_SEARCH: {
            if (search == 0)
                out << "\n"
                    << wrapped("Safe prime p: each search draws a random number of " +
                                   words_text(s.words) + " and keeps its low " +
                                   std::to_string(bits) +
                                   " bits as its start. It tests the odd numbers above the "
                                   "start: start + 1 first when the start is even, start + 2 "
                                   "when it is odd (an odd start is not tested itself), then "
                                   "every second number, until a candidate n has n and "
                                   "(n - 1) / 2 both prime. A safe prime of another length is "
                                   "thrown away and the next start is drawn.",
                               columns)
                    << "\n";
            ++search;
            const std::string label = "  search " + std::to_string(search) + "  ";
            const std::string indent(label.size(), ' ');
            std::string verdict;
            out << number_line(label + "start       ", s.start, width, "", columns) << "\n"
                << number_line(indent + "first tried ", s.first_tested, width,
                               "then every second: " + candidates_text(s.candidates), columns)
                << "\n"
                << number_line(indent + "safe prime  ", s.value, width,
                               search_verdict(s.verdict, bits, verdict), columns)
                << "\n";
            if (s.verdict == KEY_KEPT)
                out << number_line("p = ", trace.p, 0, "", columns) << "\n"
                    << number_line("q = (p - 1) / 2 = ", trace.q, 0, "", columns) << "\n";
            break;
        }
        case KEY_STEP_GENERATOR: {
            if (candidate++ == 0)
                out << "\n"
                    << wrapped("Generator alpha: each candidate is a random number of " +
                                   words_text(s.words) + " cut to its low " + std::to_string(bits) +
                                   " bits. Its powers run through every number from 1 to p - 1 "
                                   "exactly when alpha^2 and alpha^q are both other than 1 (mod "
                                   "p); any other candidate is refused, and so are 0, p and "
                                   "candidates above p.",
                               columns)
                    << "\n";
            const std::string label = "  candidate " + std::to_string(candidate) + "  ";
            const std::string indent(label.size(), ' ');
            // alpha^q is 1 or p - 1, that is -1: said so rather than as a number of p's size.
            const std::string half = s.half_power_is_minus_one ? "p - 1 = -1" : s.half_power;
            std::string verdict;
            switch (s.verdict) {
            case KEY_ABOVE_P:
                verdict = "above p: refused";
                break;
            case KEY_ZERO_OR_P:
                verdict = "0 or p: refused";
                break;
            case KEY_ACCEPTED:
                verdict = "accepted";
                break;
            case KEY_SQUARE_IS_ONE:
                verdict = "refused (alpha^2 = 1)";
                break;
            default:
                verdict = "refused (alpha^q = 1)";
            }
            const bool refused_early = s.verdict == KEY_ABOVE_P || s.verdict == KEY_ZERO_OR_P;
            std::string one_line = label + padded(s.value, width) + "  ";
            if (refused_early)
                one_line += verdict;
            else
                one_line += "alpha^2 = " + s.square +
                            (s.has_half_power ? ", alpha^q = " + half : std::string()) + ": " +
                            verdict;
            if (one_line.size() <= columns) {
                out << one_line << "\n";
            } else {
                out << number_line(label, s.value, width, "", columns) << "\n";
                if (!refused_early) {
                    out << number_line(indent + "alpha^2 = ", s.square, 0, "", columns) << "\n";
                    if (s.has_half_power)
                        out << wrapped(indent + "alpha^q = " + half, columns) << "\n";
                }
                out << indent << verdict << "\n";
            }
            print_repeat(out, s, "alpha", columns);
            break;
        }
        case KEY_STEP_EXPONENT:
            if (draw++ == 0)
                out << "\n"
                    << wrapped("Private exponent a: each draw is a random number of " +
                                   words_text(s.words) + " cut to its low " + std::to_string(bits) +
                                   " bits, drawn again while it is above p - 2; every draw from "
                                   "0 to p - 2 is kept (a = 0 would make beta = 1, a = 1 beta = "
                                   "alpha: the program allows both).",
                               columns)
                    << "\n";
            out << number_line("  draw " + std::to_string(draw) + "  ", s.value, width,
                               s.verdict == KEY_ACCEPTED ? "accepted" : "above p - 2: refused",
                               columns)
                << "\n";
            print_repeat(out, s, "a", columns);
            break;
        case KEY_STEP_BETA:
            out << "\n" << number_line("beta = alpha^a mod p = ", s.value, 0, "", columns) << "\n";
            break;
        }
    }
    out << "\nThe key, as keygen prints it:\n";
    print_key_file(out, trace.p, trace.alpha, trace.beta, trace.a);
}

// A trace that differs from the command it traces is a fault of the program, not of the input.
int trace_mismatch(const char *what, std::ostream &err) {
    err << "vorpelk-cli: internal error: the traced " << what
        << " differs from the program's own; nothing was written\n";
    return 2;
}

// Reads the key fields into x, y and z as the command reads them; false when a field's text
// cannot be obtained.
bool read_key_fields(const AppState &app, MemoryForm &form, int id_x, mpz_t x, int id_y, mpz_t y,
                     int id_z = 0, mpz_t z = nullptr) {
    return field_to_number(app, form, id_x, x) && field_to_number(app, form, id_y, y) &&
           (!z || field_to_number(app, form, id_z, z));
}

} // namespace

int trace_keygen(const Options &options, std::istream &, std::ostream &out, std::ostream &err) {
    // The bit length is read and checked as the key pair command reads and checks it.
    MemoryForm form;
    int status = run_keygen_command(form, options, err);
    if (status != 0)
        return status;
    KeyTrace trace;
    trace_key_pair(trace, form.read_uint(IDC_BITS), options.radix);
    if (trace.p != form.field(IDC_P) || trace.alpha != form.field(IDC_ALPHA) ||
        trace.beta != form.field(IDC_BETA) || trace.a != form.field(IDC_A))
        return trace_mismatch("key", err);
    if (options.json)
        out << key_trace_json(trace);
    else
        print_key_table(out, trace, trace_width());
    return 0;
}

int trace_encrypt(const Options &options, std::istream &in, std::ostream &out, std::ostream &err) {
    MemoryForm form;
    std::string plaintext;
    KeyFile file;
    int status = run_encrypt_command(form, plaintext, options, in, err, &file);
    if (status != 0)
        return status;
    const std::string ciphertext = form.field(IDC_CIPHERTEXT);
    const size_t columns = trace_width();

    AppState app;
    app.radix = options.radix;
    app_init(app);
    EncryptionTrace trace;
    bool obtained = read_key_fields(app, form, IDC_ALPHA, app.enc_alpha, IDC_BETA, app.enc_beta,
                                    IDC_P, app.enc_p) &&
                    trace_encryption(trace, plaintext, app.enc_p, app.enc_alpha, app.enc_beta,
                                     options.radix, options.at);
    const size_t width = mpz_sizeinbase(app.enc_p, options.radix);
    app_close(app, form);
    if (!obtained)
        return out_of_memory(err);
    if (trace.ciphertext != ciphertext)
        return trace_mismatch("ciphertext", err);
    if (options.json) {
        out << encryption_trace_json(trace);
        return 0;
    }

    out << "Encryption with p of " << trace.bits << " bits, numbers in radix " << options.radix
        << "\n";
    if (trace.width == 0) {
        out << "\np has 1 bit: a block would hold no bit of the text, so no block is formed and "
               "the ciphertext is empty.\n";
        return 0;
    }
    out << "\n"
        << wrapped("The text has " + std::to_string(plaintext.size()) + " bytes, " +
                       std::to_string(8 * plaintext.size()) +
                       " bits, read as one stream of bits, each byte's highest bit first. "
                       "Every block m holds w = " +
                       std::to_string(trace.width) +
                       " of them, one bit fewer than p has, so that m < p; the last block is "
                       "filled up with zero bits: " +
                       std::to_string(trace.blocks.size()) +
                       (trace.blocks.size() == 1 ? " block." : " blocks."),
                   columns)
        << "\n\n"
        << wrapped("The random source is seeded with the clock second " +
                       second_text(trace.second) +
                       ". Each block gets a fresh random exponent k from 0 to p - 2 (a draw "
                       "above p - 2 is drawn again; k = 0 would give c1 = 1 and c2 = m, the "
                       "block in the clear, which the program allows) and becomes the pair "
                       "c1 = alpha^k mod p, c2 = m * beta^k mod p.",
                   columns)
        << "\n";
    for (const BlockTrace &b : trace.blocks) {
        out << "\nblock " << b.index + 1 << "  " << block_bits_line(b.first_bit, b.last_bit) << "\n"
            << (b.bytes.empty() ? "  only the zero bits that fill the last block"
                                : bytes_lines(b.bytes, "  ", columns))
            << "\n"
            << number_line("  m       = ", b.m, width, "", columns) << "\n"
            << number_line("  k       = ", b.k, width,
                           b.draws > 1 ? "(draw " + std::to_string(b.draws) +
                                             "; the ones before were above p - 2)"
                                       : "",
                           columns)
            << "\n"
            << number_line("  c1      = ", b.c1, width, "alpha^k mod p", columns) << "\n"
            << number_line("  beta^k  = ", b.beta_k, width, "beta^k mod p", columns) << "\n"
            << number_line("  c2      = ", b.c2, width, "m * beta^k mod p", columns) << "\n";
        if (b.k_is_alpha)
            out << wrapped("  k equals the key's alpha: the text was encrypted in the second "
                           "that made the key, so anyone can read k off the public key and "
                           "decrypt this block.",
                           columns)
                << "\n";
        if (b.c1_is_beta)
            out << wrapped("  c1 equals beta, so k is the private exponent a itself: the key's "
                           "own draws were used again.",
                           columns)
                << "\n";
    }
    out << "\nThe ciphertext: c1 and c2 of every block in turn, each followed by \"_\":\n"
        << ciphertext << "\n";
    return 0;
}

int trace_decrypt(const Options &options, std::istream &in, std::ostream &out, std::ostream &err) {
    MemoryForm form;
    KeyFile file;
    int status = run_decrypt_command(form, options, in, err, &file);
    if (status != 0)
        return status;
    const std::string plaintext = form.field(IDC_PLAINTEXT);
    const size_t columns = trace_width();

    AppState app;
    app.radix = options.radix;
    app_init(app);
    DecryptionTrace trace;
    bool obtained =
        read_key_fields(app, form, IDC_P, app.dec_p, IDC_A, app.dec_a) &&
        trace_decryption(trace, form.field(IDC_CIPHERTEXT), app.dec_p, app.dec_a, options.radix, 0);
    const size_t width = mpz_sizeinbase(app.dec_p, options.radix);
    app_close(app, form);
    if (!obtained)
        return out_of_memory(err);
    if (trace.plaintext != plaintext)
        return trace_mismatch("plaintext", err);

    if (options.json) {
        out << decryption_trace_json(trace, key_value_json(file.alpha, options.radix),
                                     key_value_json(file.beta, options.radix),
                                     text_output(plaintext, false));
        return 0;
    }

    const size_t count = trace.numbers;
    std::string summary = "The ciphertext holds " + std::to_string(count) +
                          (count == 1 ? " number" : " numbers") + ": " + std::to_string(count / 2) +
                          (count / 2 == 1 ? " pair" : " pairs") + " (c1, c2)";
    if (count % 2)
        summary += "; the last number, " + trace.unpaired + ", belongs to no pair";
    summary += ". Each pair gives back its block m = c2 * (c1^a)^-1 mod p, w = " +
               std::to_string(trace.width) + " bits of the text.";
    out << "Decryption with p of " << trace.bits
        << " bits and the private exponent a, numbers in radix " << options.radix << "\n\n"
        << wrapped(summary, columns) << "\n";
    for (const PairTrace &r : trace.pairs) {
        out << "\npair " << r.index + 1 << "\n"
            << number_line("  c1      = ", r.c1, width, "", columns) << "\n"
            << number_line("  c2      = ", r.c2, width, "", columns) << "\n"
            << number_line("  c1^a    = ", r.power, width, "c1^a mod p", columns) << "\n";
        if (r.invertible)
            out << number_line("  inverse = ", r.inverse, width, "(c1^a)^-1 mod p", columns);
        else
            out << wrapped("  inverse   none: c1^a shares a factor with p, so the block is 0",
                           columns);
        out << "\n"
            << number_line("  m       = ", r.m, width, "c2 * inverse mod p", columns) << "\n"
            << "  " << block_bits_line(r.first_bit, r.last_bit) << "\n"
            << (r.bytes.empty() ? "  only the zero bits that fill the last block"
                                : bytes_lines(r.bytes, "  ", columns))
            << "\n";
    }
    out << "\nThe plaintext: the bytes of the blocks up to the first zero byte ("
        << plaintext.size() << (plaintext.size() == 1 ? " byte" : " bytes") << ")\n"
        << (plaintext.empty() ? "" : bytes_lines(plaintext, "", columns) + "\n");
    return 0;
}
