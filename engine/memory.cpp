// The program's own allocator: calloc behind a failure hook and a count of live buffers.
#include "engine/memory.h"

#include <atomic>
#include <cstdlib>

namespace {
// The searches' threads may ask for memory while another thread does.
std::atomic<unsigned long> fail_at{0};
std::atomic<unsigned long> requests{0};
std::atomic<long> live_blocks{0};
} // namespace

void *memory_alloc(size_t size) {
    ++requests;
    if (fail_at != 0 && --fail_at == 0)
        return nullptr;
    void *block = calloc(size == 0 ? 1 : size, 1);
    if (block)
        ++live_blocks;
    return block;
}

void memory_free(void *block) {
    if (!block)
        return;
    --live_blocks;
    free(block);
}

char *text_alloc(size_t size) { return static_cast<char *>(memory_alloc(size)); }

void text_free(char *text) { memory_free(text); }

void memory_fail_at(unsigned long n) { fail_at = n; }

unsigned long memory_request_count() { return requests; }

long memory_live_blocks() { return live_blocks; }
