// Message block packing: a byte string as a stream of w-bit blocks and back.
#pragma once

#include "engine/numbers.h"

#include <cstddef>

// Returns ceil(8 * length / w) blocks (w >= 1) of the text's bit stream: bytes most significant
// bit first, block j holding bits j*w to j*w + w - 1, the last block filled with zero bits.
// Nothing when the memory cannot be obtained; the caller releases the array.
NumberArray text_to_blocks(const char *text, size_t length, unsigned long w);

// Returns a new text (text_alloc) of floor(n * w / 8) bytes of the n = blocks.size() blocks'
// bit stream, plus a zero terminator; the empty text for n = 0. A block of 2^w or more adds its
// upper bits into the byte that straddles into it, as the byte-wise rules do where they hold
// (w >= 7, 4, 6); for other widths only its low w bits count. nullptr when the memory cannot be
// obtained; the caller releases it with text_free.
char *blocks_to_text(const NumberArray &blocks, unsigned long w);

// Sets *first and *last to the indexes of the first and the last of the length bytes that block
// j of width w (w >= 1) holds bits of; false, with both unchanged, when the block lies wholly in
// the filling after the text.
bool block_byte_range(size_t *first, size_t *last, size_t j, unsigned long w, size_t length);
