// Tests of block encryption and decryption: the worked example, the draws of one reseed, round
// trips with real keys, and the moduli and pairs that need care.
#include "engine/blocks.h"
#include "engine/cipher.h"
#include "engine/keygen.h"
#include "engine/memory.h"
#include "engine/random_source.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

class Cipher : public LeakCheckedTest {};

constexpr time_t SECOND = 1766369006; // the first exponent drawn below 23 in this second is 3

struct Key {
    mpz_t p, alpha, beta, a;
    Key() { mpz_inits(p, alpha, beta, a, nullptr); }
    Key(const char *p_digits, const char *alpha_digits, const char *a_digits) : Key() {
        mpz_set_str(p, p_digits, 10);
        mpz_set_str(alpha, alpha_digits, 10);
        mpz_set_str(a, a_digits, 10);
        mpz_abs(beta, p);
        mpz_powm(beta, alpha, a, beta);
    }
    ~Key() { mpz_clears(p, alpha, beta, a, nullptr); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    void generate(unsigned bits) {
        mpz_t dec_p;
        mpz_init(dec_p);
        generate_key_pair(p, alpha, beta, dec_p, a, bits);
        mpz_clear(dec_p);
    }
};

std::vector<std::string> encrypted(const std::vector<std::string> &blocks, const mpz_t p,
                                   const mpz_t alpha, const mpz_t beta) {
    NumberArray pairs = encrypt_blocks(array_of(blocks), p, alpha, beta);
    EXPECT_TRUE(pairs.obtained());
    return digits_of(pairs);
}

std::vector<std::string> decrypted(const std::vector<std::string> &pairs, size_t n, const mpz_t p,
                                   const mpz_t a) {
    NumberArray blocks = decrypt_pairs(array_of(pairs), n, p, a);
    EXPECT_TRUE(blocks.obtained());
    return digits_of(blocks);
}

// The encryption's exponents straight from the generator: after seeding, each draw takes two
// values per 32-bit word of |p| (word = r1 XOR r2 << 1, least significant first), keeps the bits
// of |p|'s length, and is redrawn while above |p| - 2. Returns the pairs.
std::vector<std::string> pairs_from_the_stream(const std::vector<std::string> &blocks,
                                               const mpz_t p, const mpz_t alpha, const mpz_t beta,
                                               uint32_t seed) {
    mpz_t modulus, k, word, c, bound;
    mpz_inits(modulus, k, word, c, bound, nullptr);
    mpz_abs(modulus, p);
    mpz_sub_ui(bound, modulus, 2);
    size_t bits = mpz_sizeinbase(modulus, 2);
    size_t words = (bits + 31) / 32;
    seed_random(seed);
    std::vector<std::string> pairs;
    for (const std::string &block : blocks) {
        do {
            mpz_set_ui(k, 0);
            for (size_t i = 0; i < words; ++i) {
                uint32_t r1 = next_random();
                uint32_t r2 = next_random();
                mpz_set_ui(word, r1 ^ (r2 << 1));
                mpz_mul_2exp(word, word, 32 * i);
                mpz_add(k, k, word);
            }
            mpz_tdiv_r_2exp(k, k, bits);
        } while (mpz_cmp(k, bound) > 0);
        mpz_powm(c, alpha, k, modulus);
        pairs.push_back(digits_of(c));
        mpz_set_str(word, block.c_str(), 10);
        mpz_powm(c, beta, k, modulus);
        mpz_mul(c, c, word);
        mpz_mod(c, c, modulus);
        pairs.push_back(digits_of(c));
    }
    mpz_clears(modulus, k, word, c, bound, nullptr);
    return pairs;
}

std::vector<std::string> random_blocks(const mpz_t p, size_t n, unsigned seed) {
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, seed);
    mpz_t block, modulus;
    mpz_inits(block, modulus, nullptr);
    mpz_abs(modulus, p);
    std::vector<std::string> blocks;
    for (size_t i = 0; i < n; ++i) {
        mpz_urandomm(block, state, modulus);
        blocks.push_back(digits_of(block));
    }
    mpz_clears(block, modulus, nullptr);
    gmp_randclear(state);
    return blocks;
}

TEST_F(Cipher, WorkedExampleBothWays) {
    // The premise: in this second the first draw for p = 23 (one word, five bits) is 3.
    mpz_t k;
    mpz_init(k);
    seed_random(static_cast<uint32_t>(SECOND));
    random_limbs(k, 1);
    EXPECT_EQ(mpz_get_ui(k) & 31, 3u);
    mpz_clear(k);

    Key key("23", "5", "6");
    ASSERT_EQ(mpz_get_ui(key.beta), 8u);
    freeze_clock(SECOND);
    EXPECT_EQ(encrypted({"10"}, key.p, key.alpha, key.beta),
              (std::vector<std::string>{"10", "14"}));
    // A negative modulus acts as its magnitude, the bound of the draw included.
    mpz_t minus_p;
    mpz_init_set_si(minus_p, -23);
    EXPECT_EQ(encrypted({"10"}, minus_p, key.alpha, key.beta),
              (std::vector<std::string>{"10", "14"}));

    // 10^6 mod 23 = 6, whose inverse is 4, and 4 * 14 mod 23 = 10; the signs of p and a do not
    // count.
    mpz_t minus_a;
    mpz_init_set_si(minus_a, -6);
    const std::vector<std::string> ten = {"10"};
    EXPECT_EQ(decrypted({"10", "14"}, 1, key.p, key.a), ten);
    EXPECT_EQ(decrypted({"10", "14"}, 1, minus_p, key.a), ten);
    EXPECT_EQ(decrypted({"10", "14"}, 1, key.p, minus_a), ten);
    EXPECT_EQ(decrypted({"10", "14"}, 1, minus_p, minus_a), ten);
    mpz_clears(minus_p, minus_a, nullptr);
}

TEST_F(Cipher, ExponentsAreTheDrawsOfOneReseed) {
    struct Modulus {
        const char *p, *alpha, *a;
    };
    const Modulus moduli[] = {
        {"23", "5", "6"},
        {"-23", "5", "6"},
        {"2", "1", "0"},                // only k = 0 passes: three draws of four are redrawn
        {"4294967311", "3", "1234567"}, // two words, and a bound just above 2^32
        {"4294967291", "2", "99"},      // 32 bits, the largest one-word modulus here
        {"-340282366920938463463374607431768211507", "2", "17"}, // 129 bits, five words
    };
    for (const Modulus &m : moduli) {
        SCOPED_TRACE(m.p);
        Key key(m.p, m.alpha, m.a);
        std::vector<std::string> blocks = random_blocks(key.p, 12, 1);
        for (time_t second : {SECOND, SECOND + 1, time_t{2000000000}}) {
            freeze_clock(second);
            std::vector<std::string> pairs = encrypted(blocks, key.p, key.alpha, key.beta);
            // The whole call reseeds once and draws only the exponents: the stream goes on from
            // where the model stopped.
            uint32_t next = next_random();
            EXPECT_EQ(pairs, pairs_from_the_stream(blocks, key.p, key.alpha, key.beta,
                                                   static_cast<uint32_t>(second)));
            EXPECT_EQ(next, next_random()) << "second " << second;
        }
    }
}

TEST_F(Cipher, TheSameSecondGivesTheSamePairs) {
    Key key;
    freeze_clock(SECOND);
    key.generate(64);
    std::vector<std::string> blocks = random_blocks(key.p, 8, 2);
    std::vector<std::string> first = encrypted(blocks, key.p, key.alpha, key.beta);
    EXPECT_EQ(encrypted(blocks, key.p, key.alpha, key.beta), first);
    freeze_clock(SECOND + 1);
    EXPECT_NE(encrypted(blocks, key.p, key.alpha, key.beta), first);
}

// A text of the bytes 1 to 255 with line breaks, packed to the width of p, comes back whole.
void expect_round_trip(const Key &key, const std::string &text) {
    unsigned long w = static_cast<unsigned long>(mpz_sizeinbase(key.p, 2) - 1);
    NumberArray blocks = text_to_blocks(text.data(), text.size(), w);
    NumberArray pairs = encrypt_blocks(blocks, key.p, key.alpha, key.beta);
    ASSERT_TRUE(pairs.obtained());
    ASSERT_EQ(pairs.size(), 2 * blocks.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_GE(mpz_sgn(pairs[i]), 0);
        EXPECT_LT(mpz_cmpabs(pairs[i], key.p), 0);
    }
    NumberArray back = decrypt_pairs(pairs, blocks.size(), key.p, key.a);
    ASSERT_TRUE(back.obtained());
    EXPECT_EQ(digits_of(back), digits_of(blocks));
    char *plaintext = blocks_to_text(back, w);
    ASSERT_NE(plaintext, nullptr);
    EXPECT_EQ(std::string(plaintext), text);
    text_free(plaintext);
}

std::string test_text(unsigned seed, size_t length) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < length)
        text += random() % 8 == 0 ? std::string("\r\n") : std::string(1, 1 + random() % 255);
    return text;
}

TEST_F(Cipher, GeneratedKeysGiveEveryBlockBack) {
    for (unsigned bits : {20u, 21u, 32u, 33u, 64u, 65u, 127u, 200u}) {
        for (time_t second : {SECOND, SECOND + 60}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, second " << second);
            freeze_clock(second);
            Key key;
            key.generate(bits);
            expect_round_trip(key, test_text(bits, 300));
        }
    }
}

TEST_F(Cipher, ModuliOfTwoToSevenBitsEncryptAndDecrypt) {
    const char *keys[][3] = {{"2", "1", "0"},   {"3", "2", "1"},   {"5", "2", "3"},
                             {"7", "3", "4"},   {"11", "2", "7"},  {"23", "5", "6"},
                             {"47", "5", "20"}, {"83", "2", "50"}, {"107", "2", "101"}};
    std::string every_byte;
    for (int b = 1; b <= 255; ++b)
        every_byte += static_cast<char>(b);
    for (const auto &k : keys) {
        SCOPED_TRACE(k[0]);
        Key key(k[0], k[1], k[2]);
        freeze_clock(SECOND);
        expect_round_trip(key, every_byte + "\r\n" + every_byte);
    }
}

TEST_F(Cipher, ModulusBelowTwoIsRefusedWithoutDrawing) {
    Key key("23", "5", "6");
    NumberArray blocks = array_of({"1", "0"});
    seed_random(77);
    uint32_t first = next_random();
    for (long p : {1l, 0l, -1l}) {
        mpz_set_si(key.p, p);
        seed_random(77);
        freeze_clock(SECOND);
        NumberArray pairs = encrypt_blocks(blocks, key.p, key.alpha, key.beta);
        EXPECT_FALSE(pairs.obtained()) << "p = " << p;
        EXPECT_EQ(next_random(), first) << "p = " << p << ": the stream was touched";
    }
}

TEST_F(Cipher, PowersWithoutInverseDecryptToZeroAndDecryptionGoesOn) {
    struct Case {
        const char *p, *a;
        std::vector<std::string> pairs;
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        // c1 = 0 and the multiples of p have no inverse; the pairs after them still decrypt.
        {"23",
         "6",
         {"0", "5", "10", "14", "23", "7", "46", "1", "10", "14"},
         {"0", "10", "0", "0", "10"}},
        // Pairs read back from a text may hold negative numbers: they count modulo p.
        {"23", "6", {"-13", "14", "10", "-9"}, {"10", "10"}},
        // 15 is no prime: 3^3 = 27 shares the factor 3 with it, 2^3 = 8 has the inverse 2.
        {"15", "3", {"3", "4", "2", "4"}, {"0", "8"}},
        {"-15", "-3", {"3", "4", "2", "4"}, {"0", "8"}},
        // Only the first n pairs are decrypted; an odd last number belongs to none.
        {"23", "6", {"10", "14", "10"}, {"10"}},
        {"23", "6", {"10"}, {}},
        {"1", "5", {"3", "4"}, {"0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "p = " << c.p << ", " << c.pairs.size() << " numbers");
        NumberArray key = array_of({c.p, c.a});
        EXPECT_EQ(decrypted(c.pairs, c.pairs.size() / 2, key[0], key[1]), c.blocks);
    }
}

TEST_F(Cipher, NoBlocksGiveAnEmptyResultAndNoModulusGivesNothing) {
    Key key("23", "5", "6");
    NumberArray none;
    ASSERT_TRUE(none.obtain(0));
    NumberArray pairs = encrypt_blocks(none, key.p, key.alpha, key.beta);
    EXPECT_TRUE(pairs.obtained());
    EXPECT_EQ(pairs.size(), 0u);
    NumberArray blocks = decrypt_pairs(none, 0, key.p, key.a);
    EXPECT_TRUE(blocks.obtained());
    EXPECT_EQ(blocks.size(), 0u);

    mpz_set_ui(key.p, 0);
    EXPECT_FALSE(decrypt_pairs(array_of({"10", "14"}), 1, key.p, key.a).obtained());
}

TEST_F(Cipher, EveryFailedAllocationIsReported) {
    Key key("23", "5", "6");
    NumberArray blocks = array_of({"10", "3", "22"});
    NumberArray pairs = array_of({"10", "14", "5", "0", "1", "1"});
    freeze_clock(SECOND);
    expect_every_allocation_failure_reported(
        [&] { return encrypt_blocks(blocks, key.p, key.alpha, key.beta).obtained(); });
    expect_every_allocation_failure_reported(
        [&] { return decrypt_pairs(pairs, 3, key.p, key.a).obtained(); });
}

} // namespace

namespace {

struct TracedBlocks {
    mpz_srcptr modulus_source;
    std::vector<std::string> m, k, c1, beta_k, c2;
    std::vector<size_t> index;
};

void record_block(void *context, const BlockStep &step) {
    auto &t = *static_cast<TracedBlocks *>(context);
    t.index.push_back(step.index);
    t.m.push_back(digits_of(step.m));
    t.k.push_back(digits_of(step.k));
    t.c1.push_back(digits_of(step.c1));
    t.beta_k.push_back(digits_of(step.beta_k));
    t.c2.push_back(digits_of(step.c2));
}

struct TracedPairs {
    std::vector<bool> invertible;
    std::vector<std::string> power, inverse, m;
};

void record_pair(void *context, const PairStep &step) {
    auto &t = *static_cast<TracedPairs *>(context);
    EXPECT_EQ(step.index, t.m.size());
    t.invertible.push_back(step.invertible);
    t.power.push_back(digits_of(step.power));
    t.inverse.push_back(digits_of(step.inverse));
    t.m.push_back(digits_of(step.m));
}

// x^e mod |p| (e taken as |e|), and x * y mod |p|, as decimal texts.
std::string power_text(const std::string &x, const std::string &e, mpz_srcptr p) {
    NumberArray n = array_of({x, e});
    mpz_t modulus;
    mpz_init(modulus);
    mpz_abs(modulus, p);
    mpz_abs(n[1], n[1]);
    mpz_powm(n[0], n[0], n[1], modulus);
    mpz_clear(modulus);
    return digits_of(n[0]);
}

std::string product_text(const std::string &x, const std::string &y, mpz_srcptr p) {
    NumberArray n = array_of({x, y});
    mpz_mul(n[0], n[0], n[1]);
    mpz_t modulus;
    mpz_init(modulus);
    mpz_abs(modulus, p);
    mpz_mod(n[0], n[0], modulus);
    mpz_clear(modulus);
    return digits_of(n[0]);
}

} // namespace

// A trace shows the very pairs and blocks of the program's own encryption and decryption, and
// each step's numbers hang together as the formulas say.
TEST_F(Cipher, TracesGiveTheProgramsOwnPairsAndBlocks) {
    struct Case {
        unsigned bits; // a key generated at the second, or 0 for the key given
        const char *p, *alpha, *a;
        size_t n;
    };
    const Case cases[] = {
        {0, "23", "5", "6", 3},
        {0, "-23", "5", "6", 2},
        {20, nullptr, nullptr, nullptr, 5},
        {64, nullptr, nullptr, nullptr, 70},
        {200, nullptr, nullptr, nullptr, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.n << " blocks");
        freeze_clock(SECOND);
        Key key(c.p ? c.p : "23", c.alpha ? c.alpha : "5", c.a ? c.a : "6");
        if (c.bits)
            key.generate(c.bits);
        std::vector<std::string> blocks = random_blocks(key.p, c.n, 7);
        std::vector<std::string> fast = encrypted(blocks, key.p, key.alpha, key.beta);

        TracedBlocks steps;
        uint32_t second = 0;
        NumberArray traced = trace_encrypt_blocks(&second, array_of(blocks), key.p, key.alpha,
                                                  key.beta, record_block, &steps);
        EXPECT_EQ(second, static_cast<uint32_t>(SECOND));
        EXPECT_EQ(digits_of(traced), fast);
        ASSERT_EQ(steps.m.size(), c.n);
        for (size_t i = 0; i < c.n; ++i) {
            EXPECT_EQ(steps.index[i], i);
            EXPECT_EQ(steps.m[i], blocks[i]);
            EXPECT_EQ(steps.c1[i], fast[2 * i]);
            EXPECT_EQ(steps.c2[i], fast[2 * i + 1]);
            EXPECT_EQ(steps.c1[i], power_text(digits_of(key.alpha), steps.k[i], key.p));
            EXPECT_EQ(steps.beta_k[i], power_text(digits_of(key.beta), steps.k[i], key.p));
            EXPECT_EQ(steps.c2[i], product_text(steps.m[i], steps.beta_k[i], key.p));
        }

        TracedPairs pairs;
        NumberArray back = trace_decrypt_pairs(traced, c.n, key.p, key.a, record_pair, &pairs);
        EXPECT_EQ(digits_of(back), blocks);
        ASSERT_EQ(pairs.m.size(), c.n);
        for (size_t i = 0; i < c.n; ++i) {
            EXPECT_TRUE(pairs.invertible[i]);
            EXPECT_EQ(pairs.power[i], power_text(fast[2 * i], digits_of(key.a), key.p));
            EXPECT_EQ(product_text(pairs.power[i], pairs.inverse[i], key.p), "1");
            EXPECT_EQ(pairs.m[i], product_text(fast[2 * i + 1], pairs.inverse[i], key.p));
        }
    }
}

TEST_F(Cipher, TracedDecryptionOfPowersWithoutInverse) {
    // 15 is no prime: 3^3 = 27 shares the factor 3 with it, 2^3 = 8 has the inverse 2; c1 = 0
    // and the multiples of p have no inverse either.
    NumberArray key = array_of({"15", "3"});
    TracedPairs pairs;
    NumberArray blocks = trace_decrypt_pairs(array_of({"3", "4", "2", "4", "30", "1"}), 3, key[0],
                                             key[1], record_pair, &pairs);
    EXPECT_EQ(digits_of(blocks), (std::vector<std::string>{"0", "8", "0"}));
    EXPECT_EQ(pairs.invertible, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(pairs.inverse, (std::vector<std::string>{"0", "2", "0"}));
    EXPECT_EQ(decrypted({"3", "4", "2", "4", "30", "1"}, 3, key[0], key[1]), digits_of(blocks));
    // No modulus: nothing, as decrypt_pairs gives.
    mpz_set_ui(key[0], 0);
    EXPECT_FALSE(trace_decrypt_pairs(array_of({"3", "4"}), 1, key[0], key[1], record_pair, &pairs)
                     .obtained());
}
