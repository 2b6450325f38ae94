// Tests of block packing: exact blocks for known texts, the bit stream for every width, and
// unpacking back to the text.
#include "engine/blocks.h"
#include "engine/memory.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/leak_check.h"
#include "tests/support/number_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class Packing : public LeakCheckedTest {};

// The definition itself, one bit at a time: the text as a string of binary digits, cut every w
// digits, the last piece filled with zeros.
NumberArray stream_blocks(const std::string &text, unsigned long w) {
    std::string bits;
    for (unsigned char byte : text)
        for (int b = 7; b >= 0; --b)
            bits += (byte >> b & 1) ? '1' : '0';
    size_t n = (bits.size() + w - 1) / w;
    bits.resize(n * w, '0');
    NumberArray blocks;
    blocks.obtain(n);
    for (size_t j = 0; j < n; ++j)
        mpz_set_str(blocks[j], bits.substr(j * w, w).c_str(), 2);
    return blocks;
}

// The low w bits of every block joined, cut to floor(n * w / 8) whole bytes.
std::string stream_text(const NumberArray &blocks, unsigned long w) {
    std::string bits;
    mpz_t low;
    mpz_init(low);
    for (size_t j = 0; j < blocks.size(); ++j) {
        mpz_tdiv_r_2exp(low, blocks[j], w);
        std::string digits = digits_of(low, 2);
        bits += std::string(w - (digits == "0" ? 0 : digits.size()), '0');
        if (digits != "0")
            bits += digits;
    }
    mpz_clear(low);
    std::string text;
    for (size_t i = 0; i + 8 <= bits.size(); i += 8)
        text += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
    return text;
}

// The byte-wise packing rules, valid only while no byte reaches into a third block.
bool byte_rules_hold(unsigned long w) {
    return w >= 7 || w == 4 || w == 6;
}

NumberArray byte_rule_blocks(const std::string &text, unsigned long w) {
    size_t n = (8 * text.size() + w - 1) / w;
    NumberArray blocks;
    blocks.obtain(n);
    mpz_t part;
    mpz_init(part);
    for (size_t q = 0; q < text.size(); ++q) {
        unsigned long b = static_cast<unsigned char>(text[q]);
        size_t e = 8 * q / w;
        unsigned long d = w - (8 * q % w);
        if (d >= 8) {
            mpz_set_ui(part, b);
            mpz_mul_2exp(part, part, d - 8);
            mpz_add(blocks[e], blocks[e], part);
        } else {
            mpz_set_ui(part, b >> (8 - d));
            mpz_add(blocks[e], blocks[e], part);
            mpz_set_ui(part, b & ((1ul << (8 - d)) - 1));
            mpz_mul_2exp(part, part, d + w - 8);
            mpz_add(blocks[e + 1], blocks[e + 1], part);
        }
    }
    mpz_clear(part);
    return blocks;
}

std::string byte_rule_text(const NumberArray &blocks, unsigned long w) {
    size_t m = blocks.size() * w / 8;
    std::string text;
    mpz_t t;
    mpz_init(t);
    for (size_t i = 0; i < m; ++i) {
        size_t j = 8 * i / w;
        unsigned long c = w - (8 * i % w);
        unsigned long byte;
        if (c >= 8) {
            mpz_tdiv_q_2exp(t, blocks[j], c - 8);
            byte = mpz_get_ui(t) & 0xff;
        } else {
            mpz_tdiv_q_2exp(t, blocks[j + 1], c + w - 8);
            byte =
                ((mpz_get_ui(blocks[j]) & 0xff) * (1ul << (8 - c)) + (mpz_get_ui(t) & 0xff)) % 256;
        }
        text += static_cast<char>(byte);
    }
    mpz_clear(t);
    return text;
}

// blocks_to_text as a string of all its floor(n * w / 8) bytes, zero bytes included.
std::string unpacked(const NumberArray &blocks, unsigned long w) {
    char *text = blocks_to_text(blocks, w);
    EXPECT_NE(text, nullptr);
    if (!text)
        return std::string();
    size_t m = blocks.size() * w / 8;
    EXPECT_EQ(text[m], '\0') << "the terminator follows the m bytes";
    std::string bytes(text, m);
    text_free(text);
    return bytes;
}

// Texts of the bytes 1 to 255, line breaks among them, of lengths around every block boundary.
std::vector<std::string> random_texts() {
    std::mt19937 random(20251222);
    std::vector<std::string> texts;
    for (size_t length : {1, 2, 3, 5, 8, 13, 31, 32, 33, 64, 100, 257}) {
        std::string text;
        while (text.size() < length) {
            if (random() % 10 == 0 && text.size() + 2 <= length)
                text += "\r\n";
            else
                text += static_cast<char>(1 + random() % 255);
        }
        texts.push_back(text);
    }
    return texts;
}

TEST_F(Packing, KnownTextsGiveTheirExactBlocksAndComeBack) {
    struct Case {
        unsigned long w;
        std::string text;
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        {8, "AB", {"65", "66"}},
        {19, "AB", {"133648"}}, // 65 * 2^11 + 66 * 2^3
        {7, "A", {"32", "64"}},
        {4, "A", {"4", "1"}},
        {6, "AB", {"16", "20", "8"}},
        // Widths where a byte reaches into a third block.
        {1, "A", {"0", "1", "0", "0", "0", "0", "0", "1"}},
        {2, "\r\n", {"0", "0", "3", "1", "0", "0", "2", "2"}},
        {3, "A", {"2", "0", "2"}},
        {5, "AB", {"8", "5", "1", "0"}},
        // Zero bytes are bytes like any other; the unpacked text reads as the empty string.
        {9, std::string(3, '\0'), {"0", "0", "0"}},
        // Around the widths that fit a machine word.
        {32, "ABCDE", {"1094861636", "1157627904"}},
        {33, "ABCDE", {"2189723272", "4630511616"}},
        {40, "ABCDE", {"280284578885"}}, // a multiple of w: no filling
        {100, "Vorpelk", {"428007072539769873388917489664"}},
        {19, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "w = " << c.w << ", " << c.text.size() << " bytes");
        NumberArray blocks = text_to_blocks(c.text.data(), c.text.size(), c.w);
        ASSERT_TRUE(blocks.obtained());
        EXPECT_EQ(digits_of(blocks), c.blocks);
        // Unpacking gives the text, then the filling of the last block as zero bytes.
        std::string expected = c.text;
        expected.resize(blocks.size() * c.w / 8, '\0');
        EXPECT_EQ(unpacked(blocks, c.w), expected);
    }
}

TEST_F(Packing, EveryWidthPacksTheBitStreamAndUnpacksToTheText) {
    for (const std::string &text : random_texts()) {
        for (unsigned long w = 1; w <= 250; ++w) {
            SCOPED_TRACE(testing::Message() << "w = " << w << ", " << text.size() << " bytes");
            NumberArray blocks = text_to_blocks(text.data(), text.size(), w);
            ASSERT_TRUE(blocks.obtained());
            ASSERT_EQ(digits_of(blocks), digits_of(stream_blocks(text, w)));
            if (byte_rules_hold(w)) {
                ASSERT_EQ(digits_of(blocks), digits_of(byte_rule_blocks(text, w)));
            }

            std::string back = unpacked(blocks, w);
            if (byte_rules_hold(w)) {
                ASSERT_EQ(back, byte_rule_text(blocks, w));
            }
            ASSERT_GE(back.size(), text.size());
            ASSERT_LE(back.size() - text.size(), (w - 1) / 8);
            EXPECT_EQ(back.substr(0, text.size()), text);
            EXPECT_EQ(back.find_first_not_of('\0', text.size()), std::string::npos);
            EXPECT_EQ(strlen(back.c_str()), text.size()) << "read as a string, it is the text";
        }
    }
}

// Decrypting with a wrong key gives blocks up to p - 1, so above 2^w: where the byte rules hold,
// their upper bits reach the byte before the block exactly as those rules say; elsewhere only the
// low w bits count.
TEST_F(Packing, BlocksOfTwoToTheWOrMoreUnpackAsTheByteRulesSay) {
    std::mt19937 random(7);
    for (unsigned long w = 1; w <= 250; ++w) {
        SCOPED_TRACE(testing::Message() << "w = " << w);
        for (unsigned long extra : {1ul, 2ul, 9ul, 70ul}) {
            NumberArray blocks;
            ASSERT_TRUE(blocks.obtain(1 + random() % 9));
            for (size_t j = 0; j < blocks.size(); ++j) {
                std::string bits;
                for (unsigned long b = 0; b < w + 1 + random() % extra; ++b)
                    bits += random() % 3 ? '1' : '0'; // mostly ones, so that stray bits show
                mpz_set_str(blocks[j], bits.c_str(), 2);
            }
            EXPECT_EQ(unpacked(blocks, w),
                      byte_rules_hold(w) ? byte_rule_text(blocks, w) : stream_text(blocks, w));
        }
    }
}

TEST_F(Packing, EmptyResultsAreObtained) {
    NumberArray none = text_to_blocks("", 0, 7);
    EXPECT_TRUE(none.obtained());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(unpacked(none, 7), "");
    // Fewer bits than one byte unpack to the terminator alone.
    NumberArray one_block = array_of({"127"});
    EXPECT_EQ(unpacked(one_block, 7), "");
}

TEST_F(Packing, EveryFailedAllocationIsReported) {
    const std::string text = "Geheime Nachricht\r\nmit zwei Zeilen";
    for (unsigned long w : {5ul, 19ul, 199ul}) {
        SCOPED_TRACE(testing::Message() << "w = " << w);
        expect_every_allocation_failure_reported(
            [&] { return text_to_blocks(text.data(), text.size(), w).obtained(); });
        NumberArray blocks = text_to_blocks(text.data(), text.size(), w);
        expect_every_allocation_failure_reported([&] {
            char *back = blocks_to_text(blocks, w);
            bool obtained = back != nullptr;
            text_free(back);
            return obtained;
        });
    }
}

} // namespace

// Which bytes of the text a block holds bits of, for the traces.
TEST_F(Packing, BlockByteRanges) {
    struct Case {
        size_t j;
        unsigned long w;
        size_t length;
        bool inside;
        size_t first, last;
    };
    const Case cases[] = {
        {0, 8, 2, true, 0, 0},      {1, 8, 2, true, 1, 1},  {2, 8, 2, false, 0, 0},
        {0, 19, 3, true, 0, 2},     {1, 19, 3, true, 2, 2}, // bits 19-37: byte 2 and the filling
        {0, 7, 1, true, 0, 0},      {1, 7, 1, true, 0, 0},  // the byte's last bit opens block 1
        {2, 7, 2, true, 1, 1},      {3, 7, 2, false, 0, 0}, {0, 199, 30, true, 0, 24},
        {1, 199, 30, true, 24, 29}, {0, 1, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        size_t first = 0, last = 0;
        EXPECT_EQ(block_byte_range(&first, &last, c.j, c.w, c.length), c.inside)
            << "block " << c.j << " of width " << c.w;
        if (c.inside) {
            EXPECT_EQ(first, c.first) << "block " << c.j << " of width " << c.w;
            EXPECT_EQ(last, c.last) << "block " << c.j << " of width " << c.w;
        }
    }
}
