// vorpelk-cli leak: the bit of every block that the public key and the ciphertext give away,
// whether m is a square modulo p, with the Legendre symbols it follows from; checked against the
// decryption where the key file holds a.
#include "lab/leak.h"
#include "cli/verbs.h"
#include "engine/ciphertext.h"

#include <gmp.h>

#include <ostream>
#include <string>

namespace {

const char *bit_text(LeakedBit bit) {
    switch (bit) {
    case LEAK_SQUARE:
        return "square";
    case LEAK_NON_SQUARE:
        return "non-square";
    case LEAK_ZERO:
        return "zero";
    case LEAK_UNKNOWN:
        return "unknown: c1 = 0 mod p, and alpha^k never is";
    }
    return "";
}

} // namespace

int leak(const Options &options, std::istream &in, std::ostream &out, std::ostream &err) {
    PublicKey key;
    KeyFile file;
    int status;
    if (!load_public_key(key, file, options, err, &status))
        return 2; // a key without p, alpha or beta gives away nothing: unusable
    const std::string hint = radix_hint(file, options.radix);
    const std::string more = hint.empty() ? "" : "; " + hint;
    switch (leak_key_check(key.p, key.alpha, key.beta)) {
    case LEAK_KEY_USABLE:
        break;
    case LEAK_KEY_P_NOT_PRIME:
        return input_error(mpz_cmp_ui(key.p, 2) == 0
                               ? "p is 2, a prime, but too small: the Legendre symbols need an "
                                 "odd prime"
                               : "p" + value_lines(file, "p") +
                                     " is not an odd prime: the Legendre symbols need one" + more,
                           err);
    case LEAK_KEY_ALPHA_NOT_GENERATOR:
        return input_error("alpha" + value_lines(file, "alpha") +
                               " is no generator of the group modulo p (it is a square, or "
                               "outside 1 to p - 1): the parity of each k does not show in c1" +
                               more,
                           err);
    case LEAK_KEY_BETA_OUT_OF_RANGE:
        return input_error("beta" + value_lines(file, "beta") + " lies outside 1 to p - 1" + more,
                           err);
    }
    std::string ciphertext;
    if (!ciphertext_input(ciphertext, in, options.raw, err))
        return 2;
    NumberArray numbers = parse_ciphertext(ciphertext.c_str(), options.radix);
    if (!numbers.obtained())
        return out_of_memory(err);
    const size_t pairs = numbers.size() / 2;
    if (pairs == 0)
        return input_error("the ciphertext holds no pair of numbers", err);
    warn_about_ciphertext(numbers, key.p, nullptr, err);

    // With a, every block's m is decrypted and its own symbol compared.
    mpz_t a;
    mpz_init(a);
    const bool with_a = !file.a.empty() && mpz_set_str(a, file.a.c_str(), options.radix) == 0;
    const std::vector<LeakedBlock> blocks = leak_blocks(numbers, pairs, key.p, key.beta);
    LeakCheck check;
    const bool checked =
        with_a && leak_check(check, numbers, blocks, key.p, key.alpha, key.beta, a);
    mpz_clear(a);
    if (with_a && !checked)
        return out_of_memory(err);
    for (size_t i = 0; i < pairs; ++i) {
        const LeakedBlock &b = blocks[i];
        out << "block " << i + 1 << ": " << bit_text(b.bit) << "\n  (beta/p = " << b.beta_symbol
            << ", c1/p = " << b.c1_symbol << ", c2/p = " << b.c2_symbol << ")\n";
    }
    if (!checked)
        return 0;
    const size_t disagree = check.disagree, first_disagree = check.first_disagree;
    const bool a_is_logarithm = check.a_is_logarithm;
    if (disagree == 0) {
        out << "checked: every decrypted m agrees (" << pairs << (pairs == 1 ? " block" : " blocks")
            << ")\n";
        return 0;
    }
    out << "checked: " << disagree << " of " << pairs << " decrypted blocks disagree, the first "
        << "block " << first_disagree
        << (a_is_logarithm ? ""
                           : ": the key file's a is not beta's logarithm (alpha^a is not beta)")
        << "\n";
    return 1;
}
