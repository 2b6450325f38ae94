// vorpelk-cli leak: the bit of every block that the public key and the ciphertext give away,
// whether m is a square modulo p, with the Legendre symbols it follows from; checked against the
// decryption where the key file holds a.
#include "lab/leak.h"
#include "cli/layout.h"
#include "cli/verbs.h"
#include "engine/ciphertext.h"

#include <gmp.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// What leak prints fits a terminal of 80 columns, whatever standard output is.
constexpr size_t LINE_WIDTH = 80;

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
    // a against beta first: the blocks alone cannot tell a wrong a of the right parity.
    out << wrapped(check.a_is_logarithm
                       ? "checked: alpha^|a| mod p = beta for the key file's a: |a| is beta's "
                         "logarithm"
                       : "checked: alpha^|a| mod p is not beta for the key file's a: |a| is not "
                         "beta's logarithm",
                   LINE_WIDTH, 2)
        << '\n';
    const size_t compared = check.compared;
    const std::string blocks_word = compared == 1 ? " block" : " blocks";
    std::string line;
    if (compared == 0)
        line = "checked: no decrypted m to compare: no block has a known bit";
    else if (check.disagree == 0)
        line = "checked: every decrypted m has the bit its pair gave away (" +
               std::to_string(compared) +
               (compared == pairs ? blocks_word : " of " + std::to_string(pairs) + " blocks") + ")";
    else
        line =
            "checked: " + std::to_string(check.disagree) + " of " + std::to_string(compared) +
            " decrypted" + blocks_word +
            (check.disagree == 1 ? " has another bit than its" : " have another bit than their") +
            " pair gave away, the first block " + std::to_string(check.first_disagree);
    out << wrapped(line, LINE_WIDTH, 2) << '\n';
    const std::vector<size_t> &left = check.left_out;
    if (!left.empty()) {
        // Runs of three or more blocks as "5 to 9", so that a ciphertext of zeros stays short.
        std::vector<std::string> runs;
        for (size_t i = 0, j; i < left.size(); i = j) {
            for (j = i + 1; j < left.size() && left[j] == left[j - 1] + 1;)
                ++j;
            if (j - i >= 3) {
                runs.push_back(std::to_string(left[i]) + " to " + std::to_string(left[j - 1]));
            } else {
                for (size_t k = i; k < j; ++k)
                    runs.push_back(std::to_string(left[k]));
            }
        }
        std::string names = left.size() == 1 ? "left out: block " : "left out: blocks ";
        for (size_t i = 0; i < runs.size(); ++i) {
            if (i > 0)
                names += i + 1 == runs.size() ? " and " : ", ";
            names += runs[i];
        }
        names += left.size() == 1 ? ", whose c1 is 0: no encryption, its bit is unknown"
                                  : ", whose c1 is 0: no encryption, their bits are unknown";
        out << wrapped(names, LINE_WIDTH, 2) << '\n';
    }
    return check.a_is_logarithm && check.disagree == 0 ? 0 : 1;
}
