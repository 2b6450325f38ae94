// Block encryption and decryption over the integers modulo |p|, with one reseed of the random
// source per encryption. For odd moduli of up to 256 bits the powers come from Montgomery
// arithmetic: encryption reads alpha^k and beta^k from tables of powers of the two fixed bases,
// decryption raises the c1 values to |a| four at a time where the processor allows and inverts
// a whole run of them with a single inversion. Every other modulus takes the plain path, one
// power at a time; both give the same numbers.
#include "engine/cipher.h"

#include "engine/montgomery.h"
#include "engine/random_source.h"

#include <cstdint>
#include <cstring>

namespace {

// The exponent draw of one block: random words of |p|'s word count, cut to |p|'s bit length,
// drawn again while above |p| - 2.
struct ExponentDraw {
    mpz_t bound, mask;
    size_t words;
};

void draw_setup(ExponentDraw &draw, const mpz_t modulus) {
    mpz_init(draw.bound);
    mpz_init_set_ui(draw.mask, 1);
    mpz_sub_ui(draw.bound, modulus, 2);
    mpz_mul_2exp(draw.mask, draw.mask, mpz_sizeinbase(modulus, 2));
    mpz_sub_ui(draw.mask, draw.mask, 1);
    draw.words = word_count(modulus);
}

// Returns the number of draws it took.
size_t draw_exponent(mpz_t k, const ExponentDraw &draw) {
    size_t draws = 0;
    do {
        random_limbs(k, draw.words);
        mpz_and(k, k, draw.mask);
        ++draws;
    } while (mpz_cmp(k, draw.bound) > 0);
    return draws;
}

void draw_clear(ExponentDraw &draw) {
    mpz_clears(draw.bound, draw.mask, nullptr);
}

// x mod modulus (non-negative) in Montgomery form, or as plain words; scratch is working space.
void residue_form(MontWord *r, const mpz_t x, const mpz_t modulus, const Montgomery &m,
                  mpz_t scratch) {
    mpz_mod(scratch, x, modulus);
    montgomery_from_number(r, scratch, m);
}

void residue_words(MontWord *r, const mpz_t x, const mpz_t modulus, const Montgomery &m,
                   mpz_t scratch) {
    memset(r, 0, MONT_MAX_WORDS * sizeof(MontWord));
    if (mpz_sgn(x) >= 0 && mpz_cmp(x, modulus) < 0) {
        montgomery_plain_words(r, x, m);
        return;
    }
    mpz_mod(scratch, x, modulus);
    montgomery_plain_words(r, scratch, m);
}

// The table window for n exponents of `bits` bits that needs the fewest products, building the
// two tables included; 0 when plain powers (no table) need fewer. The tables stay within 16 bytes
// a block (64 KiB at least), so that memory grows with the text no faster than its pairs do, and
// within 1 MiB, beyond which lookups miss the processor's caches and cost more than they save.
unsigned choose_window(size_t n, size_t bits, const Montgomery &m) {
    // About 1.2 products a bit for one power by sliding windows.
    double best = 1.2 * static_cast<double>(bits) * static_cast<double>(n);
    unsigned best_window = 0;
    double budget = 16.0 * static_cast<double>(n);
    budget = budget < 65536.0 ? 65536.0 : budget > 1048576.0 ? 1048576.0 : budget;
    for (unsigned w = 1; w <= 16; ++w) {
        double digits = static_cast<double>((bits + w - 1) / w);
        double entries = digits * static_cast<double>((1u << w) - 1);
        double bytes = 2 * entries * static_cast<double>(m.words * sizeof(MontWord));
        if (bytes > budget)
            break;
        // One product per nonzero digit after the first.
        double cost = entries + static_cast<double>(n) * (digits - 1) * (1 - 1.0 / (1u << w));
        if (cost < best) {
            best = cost;
            best_window = w;
        }
    }
    return best_window;
}

// Encryption one power at a time, as for any modulus; a trace sees every block.
void encrypt_plain(NumberArray &pairs, const NumberArray &blocks, const mpz_t modulus,
                   const mpz_t alpha, const mpz_t beta, BlockStepSink sink = nullptr,
                   void *context = nullptr, uint32_t *second = nullptr) {
    mpz_t k, beta_k;
    mpz_inits(k, beta_k, nullptr);
    ExponentDraw draw;
    draw_setup(draw, modulus);
    uint32_t seed = reseed_random();
    if (second)
        *second = seed;
    for (size_t i = 0; i < blocks.size(); ++i) {
        size_t draws = draw_exponent(k, draw);
        mpz_ptr c1 = pairs[2 * i];
        mpz_ptr c2 = pairs[2 * i + 1];
        mpz_powm(c1, alpha, k, modulus);
        mpz_powm(beta_k, beta, k, modulus);
        mpz_mul(c2, beta_k, blocks[i]);
        mpz_mod(c2, c2, modulus);
        if (sink)
            sink(context, BlockStep{i, draws, blocks[i], k, c1, beta_k, c2});
    }
    draw_clear(draw);
    mpz_clears(k, beta_k, nullptr);
}

// Encryption for an odd modulus of up to 256 bits; false when the tables' memory cannot be
// obtained.
bool encrypt_montgomery(NumberArray &pairs, const NumberArray &blocks, const mpz_t modulus,
                        const mpz_t alpha, const mpz_t beta, const Montgomery &m) {
    const size_t n = blocks.size();
    const size_t bits = mpz_sizeinbase(modulus, 2);
    mpz_t k, scratch;
    mpz_inits(k, scratch, nullptr);
    MontWord alpha_form[MONT_MAX_WORDS], beta_form[MONT_MAX_WORDS];
    residue_form(alpha_form, alpha, modulus, m, scratch);
    residue_form(beta_form, beta, modulus, m, scratch);

    const unsigned window = choose_window(n, bits, m);
    FixedBaseTable alpha_table = {}, beta_table = {};
    if (window == 0 && !MONT_OWN_POWERS) {
        // Too few blocks for tables, and here the library's power is the faster one.
        mpz_clears(k, scratch, nullptr);
        encrypt_plain(pairs, blocks, modulus, alpha, beta);
        return true;
    }
    if (window != 0 && (!fixed_base_setup(alpha_table, alpha_form, bits, window, m) ||
                        !fixed_base_setup(beta_table, beta_form, bits, window, m))) {
        fixed_base_release(alpha_table);
        mpz_clears(k, scratch, nullptr);
        return false;
    }

    ExponentDraw draw;
    draw_setup(draw, modulus);
    reseed_random();
    WindowedExponent *exponent = nullptr;
    static WindowedExponent plain_exponent; // one power at a time: recoded per block
    if (window == 0)
        exponent = &plain_exponent;
    MontWord k_words[MONT_MAX_WORDS], c1[MONT_MAX_WORDS], c2[MONT_MAX_WORDS];
    MontWord block[MONT_MAX_WORDS];
    for (size_t i = 0; i < n; ++i) {
        draw_exponent(k, draw);
        if (window != 0) {
            memset(k_words, 0, sizeof(k_words));
            mpz_export(k_words, nullptr, -1, sizeof(MontWord), 0, 0, k);
            fixed_base_pow(c1, alpha_table, k_words, m);
            fixed_base_pow(c2, beta_table, k_words, m);
        } else {
            windowed_exponent_setup(*exponent, k);
            montgomery_pow(c1, alpha_form, *exponent, m);
            montgomery_pow(c2, beta_form, *exponent, m);
        }
        montgomery_to_number(pairs[2 * i], c1, m);
        // The block as plain words turns beta^k * block straight into a plain number.
        residue_words(block, blocks[i], modulus, m, scratch);
        montgomery_mul(c2, c2, block, m);
        montgomery_plain_to_number(pairs[2 * i + 1], c2, m);
    }
    draw_clear(draw);
    fixed_base_release(alpha_table);
    fixed_base_release(beta_table);
    mpz_clears(k, scratch, nullptr);
    return true;
}

// One block of the plain decryption: c2 * (c1^exponent)^-1 mod modulus, or 0 without inverse.
void decrypt_one(mpz_t m, const mpz_t c1, const mpz_t c2, const mpz_t exponent,
                 const mpz_t modulus) {
    mpz_powm(m, c1, exponent, modulus);
    // No inverse (c1 shares a factor with a p that is not prime, or is a multiple of p): the
    // block is 0, and the other pairs still decrypt.
    if (mpz_invert(m, m, modulus) == 0) {
        mpz_set_ui(m, 0);
        return;
    }
    mpz_mul(m, m, c2);
    mpz_mod(m, m, modulus);
}

// decrypt_one with its power and inverse kept for a trace; power and inverse are scratch space.
void decrypt_one_traced(mpz_t m, mpz_t power, mpz_t inverse, size_t index, const mpz_t c1,
                        const mpz_t c2, const mpz_t exponent, const mpz_t modulus,
                        PairStepSink sink, void *context) {
    mpz_powm(power, c1, exponent, modulus);
    bool invertible = mpz_invert(inverse, power, modulus) != 0;
    if (invertible) {
        mpz_mul(m, inverse, c2);
        mpz_mod(m, m, modulus);
    } else {
        mpz_set_ui(inverse, 0);
        mpz_set_ui(m, 0);
    }
    sink(context, PairStep{index, invertible, c1, c2, power, inverse, m});
}

// Pairs decrypted together: their powers are inverted with a single inversion.
constexpr size_t RUN = 64;
static_assert(RUN % MONT_LANES == 0, "a run holds whole groups of lanes");

// The powers x[i] = c1^exponent (Montgomery form) of the pairs first .. first + count - 1.
void run_powers(MontWord x[RUN][MONT_MAX_WORDS], const NumberArray &pairs, size_t first,
                size_t count, const mpz_t modulus, const mpz_t exponent, const Montgomery &m,
                const WindowedExponent &e, const MontgomeryLanes *lanes, mpz_t scratch) {
    if (!lanes) {
        for (size_t i = 0; i < count; ++i) {
            if constexpr (MONT_OWN_POWERS) {
                residue_form(x[i], pairs[2 * (first + i)], modulus, m, scratch);
                montgomery_pow(x[i], x[i], e, m);
            } else {
                // Here the library's own power is the faster one; the run still shares one
                // inversion.
                mpz_powm(scratch, pairs[2 * (first + i)], exponent, modulus);
                montgomery_from_number(x[i], scratch, m);
            }
        }
        return;
    }
    MontWord bases[MONT_LANES][MONT_MAX_WORDS], powers[MONT_LANES][MONT_MAX_WORDS];
    for (size_t group = 0; group < count; group += MONT_LANES) {
        // A short last group repeats its first base in the spare lanes.
        for (size_t lane = 0; lane < MONT_LANES; ++lane) {
            size_t i = group + (group + lane < count ? lane : 0);
            residue_words(bases[lane], pairs[2 * (first + i)], modulus, m, scratch);
        }
        montgomery_lanes_pow(powers, bases, e, *lanes);
        for (size_t lane = 0; lane < MONT_LANES && group + lane < count; ++lane)
            montgomery_mul(x[group + lane], powers[lane], m.r_squared, m);
    }
}

// Decrypts the pairs first .. first + count - 1 into blocks.
void decrypt_run(NumberArray &blocks, const NumberArray &pairs, size_t first, size_t count,
                 const mpz_t modulus, const mpz_t exponent, const Montgomery &m,
                 const WindowedExponent &e, const MontgomeryLanes *lanes, mpz_t scratch) {
    MontWord x[RUN][MONT_MAX_WORDS];
    MontWord prefix[RUN][MONT_MAX_WORDS]; // products of the nonzero powers up to each pair
    run_powers(x, pairs, first, count, modulus, exponent, m, e, lanes, scratch);

    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        bool zero = montgomery_is_zero(x[i], m);
        if (!any)
            memcpy(prefix[i], zero ? m.one : x[i], sizeof(prefix[i]));
        else if (zero)
            memcpy(prefix[i], prefix[i - 1], sizeof(prefix[i]));
        else
            montgomery_mul(prefix[i], prefix[i - 1], x[i], m);
        any = any || !zero;
    }
    if (!any) {
        // Every power is 0 modulo p: every block is 0.
        for (size_t i = 0; i < count; ++i)
            mpz_set_ui(blocks[first + i], 0);
        return;
    }
    montgomery_to_number(scratch, prefix[count - 1], m);
    if (mpz_invert(scratch, scratch, modulus) == 0) {
        // Some power shares a factor with a p that is not prime: each block as in the plain form.
        for (size_t i = 0; i < count; ++i)
            decrypt_one(blocks[first + i], pairs[2 * (first + i)], pairs[2 * (first + i) + 1],
                        exponent, modulus);
        return;
    }
    // inverse = (product of the nonzero powers up to i)^-1; walking back, the inverse of power
    // i is inverse times the product before it, and inverse times power i moves one pair back.
    MontWord inverse[MONT_MAX_WORDS], own[MONT_MAX_WORDS], c2[MONT_MAX_WORDS];
    montgomery_from_number(inverse, scratch, m);
    for (size_t i = count; i-- > 0;) {
        mpz_ptr block = blocks[first + i];
        if (montgomery_is_zero(x[i], m)) {
            mpz_set_ui(block, 0);
            continue;
        }
        if (i > 0) {
            montgomery_mul(own, inverse, prefix[i - 1], m);
            montgomery_mul(inverse, inverse, x[i], m);
        } else {
            memcpy(own, inverse, sizeof(own));
        }
        residue_words(c2, pairs[2 * (first + i) + 1], modulus, m, scratch);
        montgomery_mul(own, own, c2, m);
        montgomery_plain_to_number(block, own, m);
    }
}

} // namespace

namespace {

// encrypt_blocks; for a trace (a sink or a second asked for), one plain power at a time.
NumberArray encrypt_reporting(uint32_t *second, const NumberArray &blocks, const mpz_t p,
                              const mpz_t alpha, const mpz_t beta, BlockStepSink sink,
                              void *context) {
    NumberArray pairs;
    // Below 2 no exponent satisfies 0 <= k <= |p| - 2: refuse before drawing anything.
    if (mpz_cmpabs_ui(p, 2) < 0)
        return pairs;
    const size_t n = blocks.size();
    if (n > SIZE_MAX / 2 || !pairs.obtain(2 * n))
        return pairs;

    mpz_t modulus;
    mpz_init(modulus);
    mpz_abs(modulus, p);
    Montgomery m;
    if (sink || second || !montgomery_setup(m, modulus)) {
        encrypt_plain(pairs, blocks, modulus, alpha, beta, sink, context, second);
    } else if (!encrypt_montgomery(pairs, blocks, modulus, alpha, beta, m)) {
        pairs.release();
    }
    mpz_clear(modulus);
    return pairs;
}

} // namespace

NumberArray encrypt_blocks(const NumberArray &blocks, const mpz_t p, const mpz_t alpha,
                           const mpz_t beta) {
    return encrypt_reporting(nullptr, blocks, p, alpha, beta, nullptr, nullptr);
}

NumberArray decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a) {
    NumberArray blocks;
    // There are no residues modulo 0, and fewer than n pairs cannot give n blocks.
    if (mpz_sgn(p) == 0 || n > pairs.size() / 2 || !blocks.obtain(n))
        return blocks;

    mpz_t modulus, exponent, scratch;
    mpz_inits(modulus, exponent, scratch, nullptr);
    mpz_abs(modulus, p);
    mpz_abs(exponent, a);
    Montgomery m;
    // The recoded exponent is large, and the program runs on one thread.
    static WindowedExponent e;
    static MontgomeryLanes lanes;
    if (n == 0 || !montgomery_setup(m, modulus) || !windowed_exponent_setup(e, exponent)) {
        for (size_t i = 0; i < n; ++i)
            decrypt_one(blocks[i], pairs[2 * i], pairs[2 * i + 1], exponent, modulus);
    } else {
        const MontgomeryLanes *use_lanes =
            montgomery_lanes_setup(lanes, modulus) ? &lanes : nullptr;
        for (size_t first = 0; first < n; first += RUN) {
            size_t count = n - first < RUN ? n - first : RUN;
            decrypt_run(blocks, pairs, first, count, modulus, exponent, m, e, use_lanes, scratch);
        }
    }
    mpz_clears(modulus, exponent, scratch, nullptr);
    return blocks;
}

NumberArray trace_encrypt_blocks(uint32_t *second, const NumberArray &blocks, const mpz_t p,
                                 const mpz_t alpha, const mpz_t beta, BlockStepSink sink,
                                 void *context) {
    return encrypt_reporting(second, blocks, p, alpha, beta, sink, context);
}

NumberArray trace_decrypt_pairs(const NumberArray &pairs, size_t n, const mpz_t p, const mpz_t a,
                                PairStepSink sink, void *context) {
    NumberArray blocks;
    if (mpz_sgn(p) == 0 || n > pairs.size() / 2 || !blocks.obtain(n))
        return blocks;
    mpz_t modulus, exponent, power, inverse;
    mpz_inits(modulus, exponent, power, inverse, nullptr);
    mpz_abs(modulus, p);
    mpz_abs(exponent, a);
    for (size_t i = 0; i < n; ++i)
        decrypt_one_traced(blocks[i], power, inverse, i, pairs[2 * i], pairs[2 * i + 1], exponent,
                           modulus, sink, context);
    mpz_clears(modulus, exponent, power, inverse, nullptr);
    return blocks;
}
