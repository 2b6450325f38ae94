// Message block packing: the text's bit stream cut into w-bit blocks, and blocks joined back into
// bytes, in one pass over the text whatever the width.
#include "engine/blocks.h"

#include "engine/memory.h"

#include <cstdint>
#include <cstring>

namespace {

// Widths up to this many bits go through a 64-bit accumulator: a pending remainder (under 8 or
// under w bits) plus one more byte or block always fits, and every block value fits the 32-bit
// unsigned long of the Windows build.
constexpr unsigned long ACCUMULATOR_WIDTH = 32;

void pack_narrow(NumberArray &blocks, const unsigned char *bytes, size_t length, unsigned long w) {
    const uint64_t low_bits = (uint64_t{1} << w) - 1;
    uint64_t pending = 0; // the stream bits read and not yet given to a block
    unsigned long pending_bits = 0;
    size_t j = 0;
    for (size_t q = 0; q < length; ++q) {
        pending = (pending << 8) | bytes[q];
        pending_bits += 8;
        while (pending_bits >= w) {
            pending_bits -= w;
            unsigned long value = static_cast<unsigned long>((pending >> pending_bits) & low_bits);
            // Blocks start at 0; setting one allocates, so zero blocks are left alone.
            if (value != 0)
                mpz_set_ui(blocks[j], value);
            ++j;
        }
        pending &= (uint64_t{1} << pending_bits) - 1;
    }
    if (pending_bits > 0) {
        unsigned long value = static_cast<unsigned long>(pending << (w - pending_bits));
        if (value != 0)
            mpz_set_ui(blocks[j], value);
    }
}

// Each block is read straight from the bytes that hold its bits: the bytes are imported as one
// number, the bits past the block's end shifted out (or the missing filling shifted in after the
// text's end), and the bits of the previous block in its first byte masked off.
void pack_wide(NumberArray &blocks, const unsigned char *bytes, size_t length, unsigned long w) {
    mpz_t mask;
    mpz_init_set_ui(mask, 1);
    mpz_mul_2exp(mask, mask, w);
    mpz_sub_ui(mask, mask, 1);
    for (size_t j = 0; j < blocks.size(); ++j) {
        uint64_t start = uint64_t{j} * w;
        uint64_t end = start + w;
        uint64_t first = start / 8;
        uint64_t stop = (end + 7) / 8; // one past the last byte that holds bits of the block
        if (stop > length)
            stop = length;
        mpz_ptr block = blocks[j];
        mpz_import(block, static_cast<size_t>(stop - first), 1, 1, 0, 0,
                   bytes + static_cast<size_t>(first));
        uint64_t imported_end = 8 * stop;
        if (imported_end > end)
            mpz_tdiv_q_2exp(block, block, static_cast<mp_bitcnt_t>(imported_end - end));
        else if (imported_end < end)
            mpz_mul_2exp(block, block, static_cast<mp_bitcnt_t>(end - imported_end));
        mpz_and(block, block, mask);
    }
    mpz_clear(mask);
}

void unpack_narrow(unsigned char *bytes, size_t m, const NumberArray &blocks, unsigned long w) {
    const uint64_t low_bits = (uint64_t{1} << w) - 1;
    uint64_t pending = 0;
    unsigned long pending_bits = 0;
    size_t i = 0;
    for (size_t j = 0; j < blocks.size() && i < m; ++j) {
        // mpz_get_ui gives the low bits of the magnitude, whatever the width of unsigned long.
        pending = (pending << w) | (mpz_get_ui(blocks[j]) & low_bits);
        pending_bits += w;
        while (pending_bits >= 8 && i < m) {
            pending_bits -= 8;
            bytes[i++] = static_cast<unsigned char>(pending >> pending_bits);
        }
        pending &= (uint64_t{1} << pending_bits) - 1;
    }
}

// The 8 bits of source (size bytes, most significant bit first) from bit offset, which may be
// negative; bits outside the source read as 0.
unsigned char source_byte(const unsigned char *source, size_t size, int64_t offset) {
    if (offset < 0)
        return static_cast<unsigned char>(source[0] >> -offset);
    uint64_t index = static_cast<uint64_t>(offset) / 8;
    unsigned shift = static_cast<unsigned>(offset % 8);
    if (index >= size)
        return 0;
    unsigned value = static_cast<unsigned>(source[index]) << shift;
    if (shift != 0 && index + 1 < size)
        value |= source[index + 1] >> (8 - shift);
    return static_cast<unsigned char>(value);
}

// Each block's low w bits are exported as bytes into scratch (ceil(w / 8) bytes, the value
// right-aligned), then ORed into the text at the block's bit offset; the text starts zero-filled
// and every bit belongs to one block only.
void unpack_wide(unsigned char *bytes, size_t m, const NumberArray &blocks, unsigned long w,
                 unsigned char *scratch) {
    const size_t size = w / 8 + (w % 8 != 0);
    const int64_t pad = static_cast<int64_t>(8 * uint64_t{size} - w);
    const uint64_t text_bits = 8 * uint64_t{m};
    mpz_t low;
    mpz_init(low);
    for (size_t j = 0; j < blocks.size(); ++j) {
        uint64_t start = uint64_t{j} * w;
        if (start >= text_bits)
            break;
        mpz_tdiv_r_2exp(low, blocks[j], w);
        size_t used = mpz_sgn(low) == 0 ? 0 : (mpz_sizeinbase(low, 2) + 7) / 8;
        memset(scratch, 0, size - used);
        mpz_export(scratch + (size - used), nullptr, 1, 1, 0, 0, low);

        uint64_t first = start / 8;
        uint64_t stop = (start + w + 7) / 8;
        if (stop > m)
            stop = m;
        // Text bit start + t is block bit pad + t of the scratch bytes.
        int64_t offset = pad - static_cast<int64_t>(start - 8 * first);
        for (uint64_t d = first; d < stop; ++d, offset += 8)
            bytes[static_cast<size_t>(d)] |= source_byte(scratch, size, offset);
    }
    mpz_clear(low);
}

// Blocks of 2^w or more come only from decrypting with a wrong key or a damaged ciphertext. The
// byte rules, wherever they hold (w >= 7, 4 and 6), take the byte that straddles into block k
// as (low bits of block k - 1) * 2^(8 - c) + the low 8 bits of (block k >> (c + w - 8)), modulo
// 256, with c the bits of block k - 1 in it: the bits of block k above w then add into that
// byte. The same garbage must come out as by those rules, so they are added here; for the other
// widths, where the rules do not hold, the low w bits alone count.
void add_upper_bits(unsigned char *bytes, size_t m, const NumberArray &blocks, unsigned long w) {
    if (!(w >= 7 || w == 4 || w == 6))
        return;
    mpz_t upper;
    mpz_init(upper);
    for (size_t k = 1; k < blocks.size(); ++k) {
        if (mpz_sizeinbase(blocks[k], 2) <= w)
            continue;
        uint64_t boundary = uint64_t{k} * w;
        uint64_t i = boundary / 8;
        unsigned c = static_cast<unsigned>(boundary % 8);
        if (c == 0 || i >= m)
            continue; // no byte straddles this boundary
        mpz_tdiv_q_2exp(upper, blocks[k], w);
        unsigned long high = mpz_get_ui(upper) & ((1ul << c) - 1);
        bytes[i] = static_cast<unsigned char>(bytes[i] + (high << (8 - c)));
    }
    mpz_clear(upper);
}

} // namespace

NumberArray text_to_blocks(const char *text, size_t length, unsigned long w) {
    NumberArray blocks;
    if (w == 0 || length > (UINT64_MAX - w) / 8)
        return blocks;
    uint64_t stream_bits = 8 * uint64_t{length};
    uint64_t n = stream_bits / w + (stream_bits % w != 0);
    if (n > SIZE_MAX || !blocks.obtain(static_cast<size_t>(n)))
        return blocks;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    if (w <= ACCUMULATOR_WIDTH)
        pack_narrow(blocks, bytes, length, w);
    else
        pack_wide(blocks, bytes, length, w);
    return blocks;
}

char *blocks_to_text(const NumberArray &blocks, unsigned long w) {
    uint64_t n = blocks.size();
    if (w != 0 && n > UINT64_MAX / w)
        return nullptr;
    uint64_t m = n * w / 8;
    if (m >= SIZE_MAX)
        return nullptr;
    char *text = text_alloc(static_cast<size_t>(m) + 1);
    if (!text || m == 0)
        return text;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(text);
    if (w <= ACCUMULATOR_WIDTH) {
        unpack_narrow(bytes, static_cast<size_t>(m), blocks, w);
    } else {
        unsigned char *scratch = static_cast<unsigned char *>(memory_alloc(w / 8 + (w % 8 != 0)));
        if (!scratch) {
            text_free(text);
            return nullptr;
        }
        unpack_wide(bytes, static_cast<size_t>(m), blocks, w, scratch);
        memory_free(scratch);
    }
    add_upper_bits(bytes, static_cast<size_t>(m), blocks, w);
    return text;
}

bool block_byte_range(size_t *first, size_t *last, size_t j, unsigned long w, size_t length) {
    // Bit j * w is the block's first, (j + 1) * w - 1 its last; byte i holds bits 8i to 8i + 7.
    uint64_t first_byte = static_cast<uint64_t>(j) * w / 8;
    if (first_byte >= length)
        return false;
    uint64_t last_byte = (static_cast<uint64_t>(j + 1) * w - 1) / 8;
    *first = static_cast<size_t>(first_byte);
    *last = static_cast<size_t>(last_byte < length ? last_byte : length - 1);
    return true;
}
