// Message block packing: a byte string as a stream of w-bit blocks and back.
#pragma once

#include "engine/numbers.h"

#include <cstddef>

// Returns ceil(8 * length / w) blocks (w >= 1) of the text's bit stream: bytes most significant
// bit first, block j holding bits j*w to j*w + w - 1, the last block filled with zero bits.
// Nothing when the memory cannot be obtained; the caller releases the array.
NumberArray text_to_blocks(const char *text, size_t length, unsigned long w);

// Returns a new text (text_alloc) of floor(n * w / 8) bytes of the n = blocks.size() blocks'
// bit stream (only the low w bits of each block count), plus a zero terminator; the empty text
// for n = 0. nullptr when the memory cannot be obtained; the caller releases it with text_free.
char *blocks_to_text(const NumberArray &blocks, unsigned long w);
