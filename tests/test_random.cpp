// Tests of the random word source: the generator's stream, word assembly and the clock.
#include "engine/random_source.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/leak_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class RandomSource : public LeakCheckedTest {};

// Values of the C library's generator, pinned so that a build without it (Windows) can check
// itself; seeds from 2^31 on start the seeding recurrence from a negative word.
struct PinnedStream {
    uint32_t seed;
    uint32_t first[4];
};
const PinnedStream PINNED[] = {
    {0, {1804289383u, 846930886u, 1681692777u, 1714636915u}},
    {1, {1804289383u, 846930886u, 1681692777u, 1714636915u}},
    {42, {71876166u, 708592740u, 1483128881u, 907283241u}},
    {1766369000u, {454378820u, 1949464457u, 1828391755u, 1511408839u}},
    {2147483648u, {1336741213u, 1210407648u, 1447044896u, 337392383u}},
    {4294967295u, {254925627u, 1205188300u, 366127624u, 1401405153u}},
};

TEST_F(RandomSource, PinnedValuesForSeeds) {
    for (const PinnedStream &pinned : PINNED) {
        seed_random(pinned.seed);
        for (uint32_t expected : pinned.first)
            EXPECT_EQ(next_random(), expected) << "seed " << pinned.seed;
    }
}

#ifdef __GLIBC__
TEST_F(RandomSource, StreamEqualsTheCLibraryForManySeeds) {
    std::vector<uint32_t> seeds = {0,           1,           2,           3,           127773,
                                   2147483646u, 2147483647u, 2147483648u, 2147483649u, 4294967295u};
    for (uint32_t s = 12345; seeds.size() < 2000; s = s * 2654435761u + 97)
        seeds.push_back(s);
    for (uint32_t seed : seeds) {
        srandom(seed);
        seed_random(seed);
        // Long enough to wrap the 31-word state many times over.
        for (int i = 0; i < 400; ++i) {
            uint32_t expected = static_cast<uint32_t>(random());
            ASSERT_EQ(next_random(), expected) << "seed " << seed << " value " << i;
        }
    }
}
#endif

TEST_F(RandomSource, WordCount) {
    struct Case {
        const char *hex;
        size_t words;
    };
    const Case cases[] = {{"0", 0},
                          {"1", 1},
                          {"ffffffff", 1},
                          {"100000000", 2},
                          {"-100000000", 2},
                          {"fffff", 1},
                          {"ffffffffffffffffffffffffffffffffffffffffffffffffff", 7}};
    for (const Case &c : cases) {
        mpz_t x;
        mpz_init_set_str(x, c.hex, 16);
        EXPECT_EQ(word_count(x), c.words) << c.hex;
        mpz_clear(x);
    }
}

TEST_F(RandomSource, WordsAreBuiltFromTwoValuesLeastSignificantFirst) {
    const size_t counts[] = {0, 1, 2, 3, 7, 9, 64, 65, 130};
    for (size_t n : counts) {
        seed_random(7);
        std::vector<uint32_t> values(2 * n + 1);
        for (uint32_t &v : values)
            v = next_random();

        seed_random(7);
        mpz_t x, expected, word;
        mpz_inits(x, expected, word, nullptr);
        random_limbs(x, n);
        for (size_t i = n; i-- > 0;) {
            mpz_mul_2exp(expected, expected, 32);
            mpz_add_ui(expected, expected, values[2 * i] ^ (values[2 * i + 1] << 1));
        }
        EXPECT_EQ(mpz_cmp(x, expected), 0) << "n = " << n;
        // The draw took exactly two values per word and no more.
        EXPECT_EQ(next_random(), values[2 * n]) << "n = " << n;
        mpz_clears(x, expected, word, nullptr);
    }
}

TEST_F(RandomSource, ReseedReadsTheClockInWholeSecondsTruncatedTo32Bits) {
    mpz_t x, y;
    mpz_inits(x, y, nullptr);
    freeze_clock(1766369000);
    reseed_random();
    random_limbs(x, 3);
    reseed_random();
    random_limbs(y, 3);
    EXPECT_EQ(mpz_cmp(x, y), 0) << "the same second gives the same stream";

    freeze_clock(1766369001);
    reseed_random();
    random_limbs(y, 3);
    EXPECT_NE(mpz_cmp(x, y), 0) << "another second gives another stream";

    // Only the low 32 bits of the clock count (a 64-bit time_t past 2106 wraps).
    if (sizeof(time_t) > 4) {
        freeze_clock(static_cast<time_t>((static_cast<uint64_t>(1) << 32) + 1766369000u));
        reseed_random();
        random_limbs(y, 3);
        EXPECT_EQ(mpz_cmp(x, y), 0);
    }
    mpz_clears(x, y, nullptr);
}

} // namespace
