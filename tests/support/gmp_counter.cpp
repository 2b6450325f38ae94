// The counting allocator behind mp_set_memory_functions.
#include "tests/support/gmp_counter.h"

#include <gmp.h>

#include <atomic>
#include <cstdlib>

namespace {

// The searches allocate on several threads at once.
std::atomic<long> live_blocks{0};

void *count_alloc(size_t size) {
    void *block = malloc(size);
    if (!block)
        abort();
    ++live_blocks;
    return block;
}

void *count_realloc(void *block, size_t, size_t size) {
    void *moved = realloc(block, size);
    if (!moved)
        abort();
    return moved;
}

void count_free(void *block, size_t) {
    --live_blocks;
    free(block);
}

} // namespace

void install_gmp_counter() { mp_set_memory_functions(count_alloc, count_realloc, count_free); }

long gmp_live_blocks() { return live_blocks; }
