// Tests of the Montgomery arithmetic against GMP: products, powers, fixed-base tables and the
// four-lane powers, for moduli at every word boundary.
#include "engine/montgomery.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MontgomeryArithmetic : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        gmp_randinit_mt(state_);
        gmp_randseed_ui(state_, 20251222);
        mpz_inits(n_, x_, y_, e_, expected_, got_, nullptr);
    }
    void TearDown() override {
        mpz_clears(n_, x_, y_, e_, expected_, got_, nullptr);
        gmp_randclear(state_);
        LeakCheckedTest::TearDown();
    }

    // Some residues that need care (0, 1, n - 1) and random ones.
    void residue(mpz_t r, int i) {
        if (i == 0)
            mpz_set_ui(r, 0);
        else if (i == 1)
            mpz_set_ui(r, 1);
        else if (i == 2)
            mpz_sub_ui(r, n_, 1);
        else
            mpz_urandomm(r, state_, n_);
    }

    gmp_randstate_t state_;
    mpz_t n_, x_, y_, e_, expected_, got_;
};

// Odd moduli of every word count: both ends of each 32-bit and 64-bit word boundary, where the
// strict reduction (no spare top bits) and the lazy one (two spare bits) meet.
std::vector<std::string> odd_moduli() {
    std::vector<std::string> moduli = {"3", "5", "7", "65537", "4294967291", "4294967311"};
    for (unsigned bits : {31u,  32u,  33u,  62u,  63u,  64u,  65u,  96u,  126u, 127u, 128u, 160u,
                          190u, 191u, 192u, 200u, 221u, 222u, 223u, 224u, 254u, 255u, 256u}) {
        mpz_t top, low;
        mpz_inits(top, low, nullptr);
        mpz_set_ui(top, 1);
        mpz_mul_2exp(top, top, bits);
        mpz_sub_ui(top, top, 1); // 2^bits - 1: every bit set
        moduli.push_back(digits_of(top));
        mpz_set_ui(low, 1);
        mpz_mul_2exp(low, low, bits - 1);
        mpz_add_ui(low, low, 1); // 2^(bits - 1) + 1: only the ends set
        moduli.push_back(digits_of(low));
        mpz_clears(top, low, nullptr);
    }
    return moduli;
}

TEST_F(MontgomeryArithmetic, ProductsAndPowersEqualGmp) {
    for (const std::string &modulus : odd_moduli()) {
        SCOPED_TRACE("n = " + modulus);
        mpz_set_str(n_, modulus.c_str(), 10);
        Montgomery m;
        ASSERT_TRUE(montgomery_setup(m, n_));
        MontWord a[MONT_MAX_WORDS], b[MONT_MAX_WORDS], r[MONT_MAX_WORDS];
        for (int i = 0; i < 8; ++i) {
            residue(x_, i);
            residue(y_, 7 - i);
            montgomery_from_number(a, x_, m);
            montgomery_from_number(b, y_, m);
            montgomery_mul(r, a, b, m);
            montgomery_to_number(got_, r, m);
            mpz_mul(expected_, x_, y_);
            mpz_mod(expected_, expected_, n_);
            EXPECT_EQ(digits_of(got_), digits_of(expected_))
                << digits_of(x_) << " * " << digits_of(y_);

            // A Montgomery form times plain words is the plain product.
            montgomery_plain_words(b, y_, m);
            montgomery_mul(r, a, b, m);
            montgomery_plain_to_number(got_, r, m);
            EXPECT_EQ(digits_of(got_), digits_of(expected_));
        }
        // Long chains of squarings keep the lazily reduced values in range.
        residue(x_, 5);
        montgomery_from_number(a, x_, m);
        mpz_set(expected_, x_);
        for (int i = 0; i < 300; ++i) {
            montgomery_mul(a, a, a, m);
            mpz_mul(expected_, expected_, expected_);
            mpz_mod(expected_, expected_, n_);
        }
        montgomery_to_number(got_, a, m);
        EXPECT_EQ(digits_of(got_), digits_of(expected_)) << "after 300 squarings";

        const char *exponents[] = {"0",
                                   "1",
                                   "2",
                                   "3",
                                   "31",
                                   "32",
                                   "65535",
                                   "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                                   "8000000000000000000000000000000000000000000000000001"};
        for (const char *exponent : exponents) {
            mpz_set_str(e_, exponent, 16);
            WindowedExponent e;
            ASSERT_TRUE(windowed_exponent_setup(e, e_));
            for (int i = 0; i < 4; ++i) {
                residue(x_, i);
                montgomery_from_number(a, x_, m);
                montgomery_pow(r, a, e, m);
                montgomery_to_number(got_, r, m);
                mpz_powm(expected_, x_, e_, n_);
                EXPECT_EQ(digits_of(got_), digits_of(expected_))
                    << digits_of(x_) << " ^ 0x" << exponent;
            }
        }
    }
}

TEST_F(MontgomeryArithmetic, LongExponentsAreRecodedUpToTheLimit) {
    mpz_set_str(n_, "1149253074032494818337436620432038252106499462994408322214363", 10);
    Montgomery m;
    ASSERT_TRUE(montgomery_setup(m, n_));
    WindowedExponent e;
    for (size_t bits : {size_t{600}, size_t{601}, size_t{2000}, MONT_MAX_EXPONENT_BITS}) {
        mpz_urandomb(e_, state_, bits);
        mpz_setbit(e_, bits - 1);
        ASSERT_TRUE(windowed_exponent_setup(e, e_)) << bits;
        residue(x_, 4);
        MontWord a[MONT_MAX_WORDS];
        montgomery_from_number(a, x_, m);
        montgomery_pow(a, a, e, m);
        montgomery_to_number(got_, a, m);
        mpz_powm(expected_, x_, e_, n_);
        EXPECT_EQ(digits_of(got_), digits_of(expected_)) << bits << " bits";
    }
    mpz_setbit(e_, MONT_MAX_EXPONENT_BITS);
    EXPECT_FALSE(windowed_exponent_setup(e, e_));
}

TEST_F(MontgomeryArithmetic, OnlyOddModuliFromThreeToTheWidthAreSetUp) {
    Montgomery m;
    MontgomeryLanes lanes;
    for (const char *refused :
         {"0", "1", "2", "-7", "4294967296",
          "-115792089237316195423570985008687907853269984665640564039457584007913129639935",
          "115792089237316195423570985008687907853269984665640564039457584007913129639937"}) {
        mpz_set_str(n_, refused, 10);
        EXPECT_FALSE(montgomery_setup(m, n_)) << refused;
        EXPECT_FALSE(montgomery_lanes_setup(lanes, n_)) << refused;
    }
    // 2^256 - 1 is the widest modulus of the scalar arithmetic, 2^222 - 1 that of the lanes.
    mpz_set_ui(n_, 1);
    mpz_mul_2exp(n_, n_, 256);
    mpz_sub_ui(n_, n_, 1);
    EXPECT_TRUE(montgomery_setup(m, n_));
    mpz_tdiv_q_2exp(n_, n_, 256 - MONT_LANE_MAX_BITS - 1);
    EXPECT_FALSE(montgomery_lanes_setup(lanes, n_));
}

TEST_F(MontgomeryArithmetic, FixedBaseTablesGiveThePowersOfTheirBase) {
    for (const std::string &modulus : odd_moduli()) {
        SCOPED_TRACE("n = " + modulus);
        mpz_set_str(n_, modulus.c_str(), 10);
        Montgomery m;
        ASSERT_TRUE(montgomery_setup(m, n_));
        const size_t bits = mpz_sizeinbase(n_, 2);
        for (unsigned window : {1u, 2u, 3u, 5u, 8u, 11u}) {
            residue(x_, window % 4 == 0 ? 0 : 3);
            MontWord base[MONT_MAX_WORDS], r[MONT_MAX_WORDS];
            montgomery_from_number(base, x_, m);
            FixedBaseTable table;
            ASSERT_TRUE(fixed_base_setup(table, base, bits, window, m));
            for (int i = 0; i < 6; ++i) {
                // Exponents of the full length, with every bit set, 0, and random ones.
                if (i == 0)
                    mpz_set_ui(e_, 0);
                else if (i == 1) {
                    mpz_set_ui(e_, 1);
                    mpz_mul_2exp(e_, e_, bits);
                    mpz_sub_ui(e_, e_, 1);
                } else
                    mpz_urandomb(e_, state_, bits);
                MontWord k[MONT_MAX_WORDS] = {};
                mpz_export(k, nullptr, -1, sizeof(MontWord), 0, 0, e_);
                fixed_base_pow(r, table, k, m);
                montgomery_to_number(got_, r, m);
                mpz_powm(expected_, x_, e_, n_);
                EXPECT_EQ(digits_of(got_), digits_of(expected_))
                    << "window " << window << ", exponent " << digits_of(e_);
            }
            fixed_base_release(table);
        }
    }
}

TEST_F(MontgomeryArithmetic, FourLanesGiveFourPowers) {
    MontgomeryLanes lanes;
    mpz_set_ui(n_, 23);
    if (!montgomery_lanes_setup(lanes, n_))
        GTEST_SKIP() << "no four-lane arithmetic on this processor";
    mpz_t bases[MONT_LANES];
    for (mpz_t &b : bases)
        mpz_init(b);
    for (const std::string &modulus : odd_moduli()) {
        mpz_set_str(n_, modulus.c_str(), 10);
        if (mpz_sizeinbase(n_, 2) > MONT_LANE_MAX_BITS)
            continue;
        SCOPED_TRACE("n = " + modulus);
        Montgomery m;
        ASSERT_TRUE(montgomery_setup(m, n_));
        ASSERT_TRUE(montgomery_lanes_setup(lanes, n_));
        for (const char *exponent : {"0", "1", "2", "1f", "ffffffffffffffffffffffffffffffffff",
                                     "123456789abcdef0123456789abcdef0123456789abcdef012345"}) {
            mpz_set_str(e_, exponent, 16);
            WindowedExponent e;
            ASSERT_TRUE(windowed_exponent_setup(e, e_));
            MontWord in[MONT_LANES][MONT_MAX_WORDS] = {}, out[MONT_LANES][MONT_MAX_WORDS];
            for (size_t i = 0; i < MONT_LANES; ++i) {
                residue(bases[i], static_cast<int>(i));
                montgomery_plain_words(in[i], bases[i], m);
            }
            montgomery_lanes_pow(out, in, e, lanes);
            for (size_t i = 0; i < MONT_LANES; ++i) {
                // The words as they are: the results must be fully reduced.
                mpz_import(got_, MONT_MAX_WORDS, -1, sizeof(MontWord), 0, 0, out[i]);
                mpz_powm(expected_, bases[i], e_, n_);
                EXPECT_EQ(digits_of(got_), digits_of(expected_))
                    << "lane " << i << ": " << digits_of(bases[i]) << " ^ 0x" << exponent;
            }
        }
    }
    // Powers of 3 modulo a power of 3 reach 0 from a nonzero base, where a lazily reduced
    // residue can come out as n itself.
    for (unsigned power : {100u, 139u}) {
        mpz_ui_pow_ui(n_, 3, power);
        Montgomery m;
        ASSERT_TRUE(montgomery_setup(m, n_));
        ASSERT_TRUE(montgomery_lanes_setup(lanes, n_));
        mpz_set_ui(e_, 200);
        WindowedExponent e;
        ASSERT_TRUE(windowed_exponent_setup(e, e_));
        MontWord in[MONT_LANES][MONT_MAX_WORDS] = {}, out[MONT_LANES][MONT_MAX_WORDS];
        const unsigned long values[MONT_LANES] = {3, 9, 27, 6};
        for (size_t i = 0; i < MONT_LANES; ++i) {
            mpz_set_ui(bases[i], values[i]);
            montgomery_plain_words(in[i], bases[i], m);
        }
        montgomery_lanes_pow(out, in, e, lanes);
        for (size_t i = 0; i < MONT_LANES; ++i) {
            mpz_import(got_, MONT_MAX_WORDS, -1, sizeof(MontWord), 0, 0, out[i]);
            EXPECT_EQ(mpz_sgn(got_), 0) << values[i] << "^200 mod 3^" << power;
        }
    }
    for (mpz_t &b : bases)
        mpz_clear(b);
}

// Powers of two, one modulus and one exponent per lane or a single one in words, for the
// base-2 tests of the prime search.
TEST_F(MontgomeryArithmetic, PowersOfTwoEqualGmp) {
    const char *exponents[] = {"0",
                               "1",
                               "2",
                               "1f",
                               "ffffffffffffffffffffffffffffffffff",
                               "123456789abcdef0123456789abcdef0123456789abcdef012345"};
    std::vector<std::string> moduli;
    for (const std::string &modulus : odd_moduli()) {
        mpz_set_str(n_, modulus.c_str(), 10);
        Montgomery m;
        ASSERT_TRUE(montgomery_setup(m, n_));
        MontWord r[MONT_MAX_WORDS];
        for (const char *exponent : exponents) {
            mpz_set_str(e_, exponent, 16);
            montgomery_pow2(r, e_, m);
            montgomery_to_number(got_, r, m);
            mpz_set_ui(x_, 2);
            mpz_powm(expected_, x_, e_, n_);
            EXPECT_EQ(digits_of(got_), digits_of(expected_))
                << "2 ^ 0x" << exponent << " mod " << modulus;
        }
        if (mpz_sizeinbase(n_, 2) <= MONT_LANE_POW2_MAX_BITS)
            moduli.push_back(modulus);
    }

    mpz_t n[MONT_POW2_GROUP], e[MONT_POW2_GROUP], y[MONT_POW2_GROUP];
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        mpz_inits(n[i], e[i], y[i], nullptr);
    mpz_srcptr ns[MONT_POW2_GROUP], es[MONT_POW2_GROUP];
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i) {
        ns[i] = n[i];
        es[i] = e[i];
    }
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        mpz_set_ui(n[i], 23);
    if (!montgomery_lanes_pow2(y, ns, es)) {
        for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
            mpz_clears(n[i], e[i], y[i], nullptr);
        GTEST_SKIP() << "no four-lane arithmetic on this processor";
    }
    // Neighbouring moduli and exponents of every length share the lanes.
    for (size_t first = 0; first < moduli.size(); ++first) {
        for (size_t i = 0; i < MONT_POW2_GROUP; ++i) {
            mpz_set_str(n[i], moduli[(first + i) % moduli.size()].c_str(), 10);
            mpz_set_str(e[i], exponents[(first + i) % 6], 16);
            if (i % 4 == 3)
                mpz_sub_ui(e[i], n[i], 1); // the Fermat exponent, as long as n
        }
        ASSERT_TRUE(montgomery_lanes_pow2(y, ns, es));
        for (size_t i = 0; i < MONT_POW2_GROUP; ++i) {
            mpz_set_ui(x_, 2);
            mpz_powm(expected_, x_, e[i], n[i]);
            EXPECT_EQ(digits_of(y[i]), digits_of(expected_))
                << "lane " << i << ": 2 ^ " << digits_of(e[i]) << " mod " << digits_of(n[i]);
        }
    }
    // Moduli the lanes do not take leave the results alone.
    mpz_set_ui(n[2], 24);
    EXPECT_FALSE(montgomery_lanes_pow2(y, ns, es));
    mpz_set_ui(n[2], 1);
    mpz_mul_2exp(n[2], n[2], MONT_LANE_POW2_MAX_BITS);
    mpz_add_ui(n[2], n[2], 1);
    EXPECT_FALSE(montgomery_lanes_pow2(y, ns, es));
    for (size_t i = 0; i < MONT_POW2_GROUP; ++i)
        mpz_clears(n[i], e[i], y[i], nullptr);
}

} // namespace
